#pragma once
// Receives one firmware image (1:43, 1:45 or the head's 0:102): data messages with sequence
// numbers 0, 1, 2, ... of 1016 bytes each but the last, then a closing message (param 65535)
// with the image's checksum. The receiver checks the order, the chunk sizes and the checksum,
// and reports the outcome when the closing message arrives or the transfer is cut off.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "control/protocol.h"

namespace camsim {

struct FirmwareOutcome {
    uint16_t msgClass = 0;
    uint16_t code = 0;
    uint64_t bytes = 0;          // image bytes received
    uint32_t chunks = 0;         // data messages received
    uint32_t checksum = 0;       // the checksum the closing message carried
    uint32_t computed = 0;       // the checksum of the bytes received
    bool ok = false;
    std::string error;           // why not ok: "sequence", "short chunk", "checksum", ...

    std::string image() const { return std::to_string(msgClass) + ":" + std::to_string(code); }
};

class FirmwareReceiver {
public:
    FirmwareReceiver(uint16_t msgClass, uint16_t code) : m_class(msgClass), m_code(code) {}

    // One message of this image. Returns the outcome when the message closed the image; the
    // receiver is then ready for the next transfer.
    std::optional<FirmwareOutcome> take(const lv::ControlHeader& header, std::span<const uint8_t> payload);

    // The connection ended: an image begun but not closed is reported as cut off.
    std::optional<FirmwareOutcome> abandon();

    bool inProgress() const { return m_chunks > 0 || !m_error.empty(); }

private:
    void fail(const std::string& why);

    uint16_t m_class, m_code;
    uint64_t m_bytes = 0;
    uint32_t m_chunks = 0;
    uint32_t m_sum = 0;
    bool m_lastWasShort = false;   // a chunk under 1016 bytes must be the image's last
    std::string m_error;           // the first fault seen in this image
};

}  // namespace camsim
