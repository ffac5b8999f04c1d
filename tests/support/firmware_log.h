#pragma once
// What the simulated camera received of a firmware transfer, read back from its message log
// (--log): every data message's payload in the order it arrived, the closing messages'
// checksums, and the events of the run (connects, firmware outcomes, stream drops). The images
// are put together from the log alone, so a test compares them with the file it sent, not with
// anything the client computed.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "firmware_checksum.h"

namespace lv::test {

class CameraLog {
public:
    explicit CameraLog(const std::string& path)
    {
        std::ifstream in(path);
        for (std::string text; std::getline(in, text);) {
            nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
            if (!j.is_discarded() && j.is_object())
                m_lines.push_back(std::move(j));
        }
    }

    const std::vector<nlohmann::json>& lines() const { return m_lines; }

    std::vector<nlohmann::json> events(const std::string& name) const
    {
        std::vector<nlohmann::json> out;
        for (const nlohmann::json& j : m_lines)
            if (j.value("event", "") == name)
                out.push_back(j);
        return out;
    }
    // Messages of class:code (param -1: any), in the order they arrived.
    std::vector<nlohmann::json> messages(int cls, int code, int param = -1) const
    {
        std::vector<nlohmann::json> out;
        for (const nlohmann::json& j : m_lines)
            if (!j.contains("event") && j.value("class", -1) == cls && j.value("code", -1) == code &&
                (param < 0 || j.value("param", -1) == param))
                out.push_back(j);
        return out;
    }
    // The image bytes of class:code's data messages (every param but 65535), in arrival order.
    std::vector<uint8_t> image(int cls, int code) const
    {
        std::vector<uint8_t> bytes;
        for (const nlohmann::json& m : messages(cls, code))
            if (m.value("param", -1) != 0xFFFF)
                AppendHex(bytes, m.value("payload", ""));
        return bytes;
    }
    // The log in order: control messages as "class:code payload" with the payload in hex
    // ("2:5 000100000000"), events as "event NAME".
    std::vector<std::string> timeline() const
    {
        std::vector<std::string> out;
        for (const nlohmann::json& j : m_lines) {
            if (j.contains("event"))
                out.push_back("event " + j.value("event", ""));
            else if (j.contains("class") && j.contains("code") && j.contains("payload"))
                out.push_back(std::to_string(j.value("class", -1)) + ":" + std::to_string(j.value("code", -1)) + " " +
                              j.value("payload", ""));
        }
        return out;
    }
    // The control messages of the timeline alone.
    std::vector<std::string> messagesWithPayload() const
    {
        std::vector<std::string> out;
        for (std::string& entry : timeline())
            if (!entry.starts_with("event "))
                out.push_back(std::move(entry));
        return out;
    }

    // The time (log seconds) of the first line matching `what`, or -1.
    template <class Pred>
    double firstTime(Pred what) const
    {
        for (const nlohmann::json& j : m_lines)
            if (what(j))
                return j.value("t", -1.0);
        return -1;
    }

private:
    static int Nibble(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
    static void AppendHex(std::vector<uint8_t>& out, const std::string& hex)
    {
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back(static_cast<uint8_t>(Nibble(hex[i]) << 4 | Nibble(hex[i + 1])));
    }

    std::vector<nlohmann::json> m_lines;
};

// The checksum a closing message carried, from its logged payload (4 bytes, little-endian).
inline uint32_t LoggedChecksum(const nlohmann::json& closing)
{
    const std::string hex = closing.value("payload", "");
    uint32_t sum = 0;
    for (size_t k = 0; k < 4 && 2 * k + 1 < hex.size(); ++k)
        sum |= static_cast<uint32_t>(std::stoul(hex.substr(2 * k, 2), nullptr, 16)) << (8 * k);
    return sum;
}

}  // namespace lv::test
