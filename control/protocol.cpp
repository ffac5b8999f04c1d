/*
 * Builds and parses control messages. Every builder goes through Start, which writes the header
 * with len set to the whole message size and leaves the payload in the zeroed buffer for the
 * builder to fill, so any byte a builder does not set goes out as zero. AddChunkToChecksum
 * accumulates the sum that BuildFirmwareClose sends after the last chunk.
 */
#include "control/protocol.h"

#include <algorithm>
#include <cstring>

#include "ops/camera_commands.h"

namespace lv {

void EncodeControlHeader(uint8_t* out, const ControlHeader& h)
{
    PutU16(out + 0, h.msgClass);
    PutU16(out + 2, h.cmd);
    PutU16(out + 4, h.param);
    PutU16(out + 6, h.len);
}

std::optional<ControlHeader> DecodeControlHeader(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kControlHeaderSize)
        return std::nullopt;
    const uint8_t* p = bytes.data();
    // Bytes past the eighth are ignored; the fields are read in wire order: class, cmd, param,
    // len.
    return ControlHeader{GetU16(p), GetU16(p + 2), GetU16(p + 4), GetU16(p + 6)};
}

namespace {
ControlMessage Start(uint16_t cls, uint16_t code, uint16_t param, size_t payload)
{
    ControlMessage m;
    m.size = kControlHeaderSize + payload;
    // The size is at most 8 + 1016 = 1024, so the cast to 16 bits never cuts it.
    EncodeControlHeader(m.bytes.data(), {cls, code, param, static_cast<uint16_t>(m.size)});
    return m;
}
ControlMessage Start(CameraCommand command, size_t payload) { return Start(command.msgClass, command.code, 0, payload); }
}  // namespace

ControlMessage BuildBare(uint16_t cls, uint16_t code, uint16_t param)
{
    return Start(cls, code, param, 0);
}

ControlMessage BuildBare(CameraCommand command, uint16_t param) { return BuildBare(command.msgClass, command.code, param); }

ControlMessage BuildValue(uint16_t cls, uint16_t code, int32_t value)
{
    ControlMessage m = Start(cls, code, 0, 4);
    // A negative value goes out in two's complement: -1 becomes FF FF FF FF.
    PutU32(m.bytes.data() + kControlHeaderSize, static_cast<uint32_t>(value));
    return m;
}

ControlMessage BuildValue(CameraCommand command, int32_t value) { return BuildValue(command.msgClass, command.code, value); }

std::string CommandText(CameraCommand command)
{
    return std::to_string(command.msgClass) + ":" + std::to_string(command.code);
}

ControlMessage BuildVideoFormat(int flag)
{
    ControlMessage m = Start(cmd::kVideoFormat, 4);
    // Any nonzero flag, not only 1, sends 0.
    m.bytes[kControlHeaderSize] = flag == 0 ? 3 : 0;
    return m;
}

ControlMessage BuildYTData(uint16_t code, std::span<const uint8_t, kYTDataSize> block)
{
    ControlMessage m = Start(kClassHead, code, 0, kYTDataSize);
    std::memcpy(m.bytes.data() + kControlHeaderSize, block.data(), kYTDataSize);
    return m;
}

ControlMessage BuildSetIP(const std::array<uint8_t, 4>& octets)
{
    ControlMessage m = Start(cmd::kSetIp, 4);
    std::copy(octets.begin(), octets.end(), m.bytes.begin() + kControlHeaderSize);
    return m;
}

ControlMessage BuildSetMAC(const std::array<uint8_t, 6>& displayed)
{
    ControlMessage m = Start(cmd::kSetMac, 6);
    // Displayed 00:11:22:33:44:55 goes out as 55 44 33 22 11 00.
    std::reverse_copy(displayed.begin(), displayed.end(), m.bytes.begin() + kControlHeaderSize);
    return m;
}

ControlMessage BuildFirmwareChunk(uint16_t cls, uint16_t code, uint16_t seq,
                                  std::span<const uint8_t> chunk)
{
    // A longer chunk is cut to 1016 bytes, and this message carries none of the rest.
    const size_t n = std::min(chunk.size(), kFirmwareChunkMax);
    ControlMessage m = Start(cls, code, seq, n);
    std::memcpy(m.bytes.data() + kControlHeaderSize, chunk.data(), n);
    return m;
}

ControlMessage BuildFirmwareClose(uint16_t cls, uint16_t code, uint32_t checksum)
{
    ControlMessage m = Start(cls, code, kFirmwareCloseParam, 4);
    PutU32(m.bytes.data() + kControlHeaderSize, checksum);
    return m;
}

uint32_t AddChunkToChecksum(uint32_t sum, std::span<const uint8_t> chunk)
{
    size_t i = 0;
    // Fed chunk by chunk, the sum equals that of the whole image when every chunk but the last has
    // a length divisible by four, as 1016 is.
    for (; i + 4 <= chunk.size(); i += 4)
        sum += GetU32(chunk.data() + i);
    if (i < chunk.size()) {
        uint8_t tail[4] = {0, 0, 0, 0};
        // For a 6-byte chunk, this adds bytes 4 and 5 as the low half of a word whose high half is
        // zero.
        std::memcpy(tail, chunk.data() + i, chunk.size() - i);
        sum += GetU32(tail);
    }
    return sum;
}

}  // namespace lv
