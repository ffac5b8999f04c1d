/*
 * Maps the identity codes of the stream hello to rows of three fixed-width name tables, and a
 * camera type row to its capability flags. Each Index function returns a row number, and 0,
 * "Unknown", for any code its switch does not list.
 */
#include "stream/name_tables.h"

namespace lv {

// Row order matters because KernelIndex returns positions in this table, and each name must fit
// the 64-byte width with its terminating zero.
const char g_szKernelName[kKernelRows][64] = {
    "Unknown",
    "DM355 Old release version",
    "DM355 Old debug version",
    "DM355 New release version",
    "DM355 New debug version",
    "DM365 release version",
    "DM365 debug version",
    "WDR release version",
    "WDR debug version",
    "ONVIF",
};

const char g_szSensorName[kSensorRows][32] = {
    "Unknown", "MT9M033", "MT9M034", "OV9715", "OV2715", "MT9M021", "MT9M0130", "AR0331",
};

const char g_szCamTypeName[kCamTypeRows][32] = {
    "Unknown",
    "Box or dome camera",
    "High speed dome",
    "IR bullet or dome",
    "Box camera with IR-cut",
    "10xGPIO",
    "18xGPIO",
    "10xPWM",
    "18xPWM",
    "Constant speed dome 18xPWM",
    "All-in-one camera",
    "IR high speed dome",
};

// Release and debug codes differ by 100. For example, 6 gives row 1, "DM355 Old release version",
// and 106 gives row 2, its debug name.
uint16_t KernelIndex(uint8_t kernelCode)
{
    switch (kernelCode) {
    case 6: return 1;
    case 106: return 2;
    case 7: return 3;
    case 107: return 4;
    case 8: return 5;
    case 108: return 6;
    case 9: return 7;
    case 109: return 8;
    // Every ONVIF firmware build reports one of these.
    case 81: case 181: case 71: case 171: case 86: return 9;
    default: return 0;
    }
}

uint16_t SensorIndex(uint8_t sensorCode)
{
    switch (sensorCode) {
    case 3: return 1;
    case 4: return 2;
    case 97: return 3;
    case 27: return 4;
    case 21: return 5;
    case 40: return 6;
    case 2: return 7;
    default: return 0;
    }
}

uint16_t CamTypeIndex(uint8_t typeCode)
{
    switch (typeCode) {
    case 2: return 1;
    case 3: return 2;
    // Codes 4 and 43 share row 3, so the row alone does not tell which code was sent.
    case 4: case 43: return 3;
    case 21: return 4;
    case 31: return 5;
    case 32: return 6;
    case 33: return 7;
    case 34: return 8;
    case 35: return 9;
    case 36: return 10;
    case 39: return 11;
    default: return 0;
    }
}

CamTypeCapabilities CamTypeFlags(uint16_t camTypeIndex)
{
    //                                           IR-cut IR LED  head
    static constexpr CamTypeCapabilities kRows[kCamTypeRows] = {
        {false, false, false},   // Unknown
        {false, false, false},   // Box or dome camera
        {true, false, true},     // High speed dome
        {true, true, false},     // IR bullet or dome
        {true, false, false},    // Box camera with IR-cut
        {true, false, true},     // 10xGPIO
        {true, false, true},     // 18xGPIO
        {true, false, true},     // 10xPWM
        {true, false, true},     // 18xPWM
        {true, false, true},     // Constant speed dome 18xPWM
        {true, false, true},     // All-in-one camera
        {true, true, true},      // IR high speed dome
    };
    // An index of 12 or more gets all three flags false instead of reading past kRows.
    return camTypeIndex < kCamTypeRows ? kRows[camTypeIndex] : CamTypeCapabilities{};
}

}  // namespace lv
