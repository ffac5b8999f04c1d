#pragma once
// The simulated camera's message log: one JSON object per line, flushed as it is written, so a
// test can read the file while the camera still runs. Every control message received becomes
// {"t":12.345,"class":1,"code":84,"param":0,"len":12,"payload":"01000000"}; what came of it
// (a connection, a firmware image, a reboot) becomes an event line {"t":..,"event":"reboot",...};
// with --log-frames every media frame sent on the stream port does too
// {"t":..,"event":"frame","client":0,"kind":"video","key":true,"ms":40}.
// The control server and the discovery responder write to the same file from their own threads.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "control/protocol.h"

namespace camsim {

class JsonLog {
public:
    // The one log of this path in the process (opened and emptied on first use), or null when
    // the path is empty or cannot be opened.
    static std::shared_ptr<JsonLog> Open(const std::string& path);

    explicit JsonLog(std::FILE* file);
    ~JsonLog();
    JsonLog(const JsonLog&) = delete;
    JsonLog& operator=(const JsonLog&) = delete;

    void message(const lv::ControlHeader& header, std::span<const uint8_t> payload);
    // `fields` is an object; "t" and "event" are put in front of its members.
    void event(const std::string& name, const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());

    // Seconds since the log was opened, to the millisecond.
    double now() const;

private:
    void write(const nlohmann::ordered_json& line);

    std::FILE* m_file;                                  // written under m_mutex
    std::mutex m_mutex;                                 // serialises lines from every thread
    const std::chrono::steady_clock::time_point m_start;   // set at construction, read by all
};

std::string HexBytes(std::span<const uint8_t> bytes);

}  // namespace camsim
