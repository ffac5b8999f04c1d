#pragma once
// What the four identity bytes of the stream hello tell about the camera: the table rows, the
// capability flags, the version text "k.s.t.n" and the description label
// "kernel.sensor.camera type" that the network panel shows.

#include <array>
#include <cstdint>
#include <string>

#include "stream/name_tables.h"

namespace lv {

struct CameraIdentity {
    std::array<uint8_t, 4> bytes{};   // kernel, sensor, camera type, fourth number
    uint16_t kernel = 0;              // row of g_szKernelName
    uint16_t sensor = 0;              // row of g_szSensorName
    uint16_t camType = 0;             // row of g_szCamTypeName
    CamTypeCapabilities caps;
    std::string version;              // "%d.%d.%d.%d"
    std::string description;          // kernel name "." sensor name "." camera type name
};

CameraIdentity DescribeCamera(const std::array<uint8_t, 4>& identityBytes);

// The picture width's resolution index for the image panel: 1920 gives 0, 1280 gives 1, 960
// gives 2; -1 for any other width, which leaves the index as it was.
int ResolutionIndexForWidth(uint16_t width);

}  // namespace lv
