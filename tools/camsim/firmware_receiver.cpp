/*
 * Accumulates one image's data messages (byte count, chunk count, running sum and first fault)
 * until a closing message or abandon turns the totals into an outcome and resets the receiver for
 * the next image.
 */
#include "firmware_receiver.h"

#include "firmware_sum.h"

namespace camsim {

void FirmwareReceiver::fail(const std::string& why)
{
    if (m_error.empty())
        m_error = why;
}

std::optional<FirmwareOutcome> FirmwareReceiver::take(const lv::ControlHeader& header,
                                                      std::span<const uint8_t> payload)
{
    if (header.param == lv::kFirmwareCloseParam) {
        FirmwareOutcome out{m_class, m_code, m_bytes, m_chunks, 0, m_sum, false, m_error};
        if (payload.size() != 4)
            out.error = out.error.empty() ? "closing message without checksum" : out.error;
        else
            out.checksum = lv::GetU32(payload.data());
        if (out.error.empty() && out.checksum != out.computed)
            out.error = "checksum";
        out.ok = out.error.empty();
        *this = FirmwareReceiver(m_class, m_code);
        return out;
    }

    if (payload.empty())
        fail("empty chunk");
    if (header.param != static_cast<uint16_t>(m_chunks))
        fail("sequence");
    // A short chunk followed by any further data message fails the image: sizes 1016, 500, 1016
    // trip here on the third.
    if (m_lastWasShort)
        fail("short chunk");
    m_lastWasShort = payload.size() < lv::kFirmwareChunkMax;
    m_sum = AddToImageSum(m_sum, payload);
    m_bytes += payload.size();
    ++m_chunks;
    return std::nullopt;
}

std::optional<FirmwareOutcome> FirmwareReceiver::abandon()
{
    if (!inProgress())
        return std::nullopt;
    FirmwareOutcome out{m_class, m_code, m_bytes, m_chunks, 0, m_sum, false, "cut off"};
    *this = FirmwareReceiver(m_class, m_code);
    return out;
}

}  // namespace camsim
