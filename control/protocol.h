#pragma once
// The camera's control protocol on TCP port 9000: an 8-byte header of four little-endian
// 16-bit fields, optionally followed by a payload. Commands are written class:code.
// These builders are shared by the client and the simulated camera.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/bytes.h"

namespace lv {

struct ControlHeader {
    uint16_t msgClass = 0;   // 0 pan/tilt/zoom head, 1 camera, 2 network
    uint16_t cmd = 0;
    uint16_t param = 0;
    uint16_t len = 0;        // whole message, header included
    bool operator==(const ControlHeader&) const = default;
};

inline constexpr size_t kControlHeaderSize = 8;
inline constexpr size_t kYTDataSize = 30;            // body of the preset and cruise commands
inline constexpr size_t kFirmwareChunkMax = 1016;    // bytes of image per data message
inline constexpr uint16_t kFirmwareCloseParam = 0xFFFF;

enum CommandClass : uint16_t { kClassHead = 0, kClassCamera = 1, kClassNetwork = 2 };

// A command of the protocol, class:code. The client's commands are named in
// ops/camera_commands.h.
struct CameraCommand {
    uint16_t msgClass = 0;
    uint16_t code = 0;
    bool operator==(const CameraCommand&) const = default;
};

// "class:code", as the command-line tool and the trace write a command.
std::string CommandText(CameraCommand command);

// One message in a zeroed buffer large enough for the largest one (a firmware chunk).
struct ControlMessage {
    std::array<uint8_t, kControlHeaderSize + kFirmwareChunkMax> bytes{};
    size_t size = 0;
    std::span<const uint8_t> view() const { return {bytes.data(), size}; }
};


void EncodeControlHeader(uint8_t* out, const ControlHeader& h);
// Needs at least 8 bytes.
std::optional<ControlHeader> DecodeControlHeader(std::span<const uint8_t> bytes);

// Header only: {cls, code, param, 8}.
ControlMessage BuildBare(uint16_t cls, uint16_t code, uint16_t param = 0);
ControlMessage BuildBare(CameraCommand command, uint16_t param = 0);
// Header {cls, code, 0, 12} and a signed 32-bit argument.
ControlMessage BuildValue(uint16_t cls, uint16_t code, int32_t value);
ControlMessage BuildValue(CameraCommand command, int32_t value);
// 1:34: one byte, 3 for "P" (flag 0) and 0 for "N" (flag 1), then three zero bytes.
ControlMessage BuildVideoFormat(int flag);
// {0, code, 0, 38} and the 30-byte block.
ControlMessage BuildYTData(uint16_t code, std::span<const uint8_t, kYTDataSize> block);
// 2:0: the four address bytes, first octet first.
ControlMessage BuildSetIP(const std::array<uint8_t, 4>& octets);
// 2:5: the MAC as displayed (b0 first) goes out last byte first.
ControlMessage BuildSetMAC(const std::array<uint8_t, 6>& displayed);
// A firmware data message {cls, code, seq, n + 8}; n is at most 1016.
ControlMessage BuildFirmwareChunk(uint16_t cls, uint16_t code, uint16_t seq,
                                  std::span<const uint8_t> chunk);
// The closing message of an image {cls, code, 65535, 12} with its checksum.
ControlMessage BuildFirmwareClose(uint16_t cls, uint16_t code, uint32_t checksum);

// Adds one chunk to a firmware checksum: the chunk read as little-endian 32-bit words, the final
// partial word completed with zero bytes, summed with wrap-around.
uint32_t AddChunkToChecksum(uint32_t sum, std::span<const uint8_t> chunk);

}  // namespace lv
