/*
 * Turns the four identity bytes into table rows through KernelIndex, SensorIndex and CamTypeIndex,
 * and into the camera type's flags. It also builds a dotted version of the raw bytes and a dotted
 * description from the three table names.
 */
#include "stream/camera_identity.h"

#include <cstdio>

namespace lv {

CameraIdentity DescribeCamera(const std::array<uint8_t, 4>& identityBytes)
{
    CameraIdentity id;
    id.bytes = identityBytes;
    id.kernel = KernelIndex(identityBytes[0]);
    id.sensor = SensorIndex(identityBytes[1]);
    id.camType = CamTypeIndex(identityBytes[2]);
    id.caps = CamTypeFlags(id.camType);

    char version[24];
    std::snprintf(version, sizeof version, "%d.%d.%d.%d", identityBytes[0], identityBytes[1],
                  identityBytes[2], identityBytes[3]);
    id.version = version;

    // The indices, not the raw bytes, select the names, so each row comes from the index functions
    // rather than straight from the stream.
    id.description = g_szKernelName[id.kernel];
    id.description += '.';
    id.description += g_szSensorName[id.sensor];
    id.description += '.';
    id.description += g_szCamTypeName[id.camType];
    return id;
}

int ResolutionIndexForWidth(uint16_t width)
{
    switch (width) {
    case 1920: return 0;
    case 1280: return 1;
    case 960: return 2;
    default: return -1;
    }
}

}  // namespace lv
