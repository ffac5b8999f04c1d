#pragma once
// The camera identity tables: which texts and capabilities the identity bytes of the stream
// hello stand for. Rows are fixed-width zero-terminated texts, as the network panel shows them.

#include <cstdint>

namespace lv {

inline constexpr int kKernelRows = 10;
inline constexpr int kSensorRows = 8;
inline constexpr int kCamTypeRows = 12;

extern const char g_szKernelName[kKernelRows][64];
extern const char g_szSensorName[kSensorRows][32];
extern const char g_szCamTypeName[kCamTypeRows][32];

// Row of each table for a code; codes no row lists map to row 0, "Unknown".
uint16_t KernelIndex(uint8_t kernelCode);
uint16_t SensorIndex(uint8_t sensorCode);
uint16_t CamTypeIndex(uint8_t typeCode);

// What a camera type row says the camera has.
struct CamTypeCapabilities {
    bool irCut = false;   // IR-cut filter
    bool irLed = false;   // IR LEDs and lights
    bool ptz = false;     // pan/tilt head (a dome)
};
CamTypeCapabilities CamTypeFlags(uint16_t camTypeIndex);

}  // namespace lv
