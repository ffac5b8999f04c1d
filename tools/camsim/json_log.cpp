/*
 * Keeps one log object per path in a process-wide registry of weak pointers, so every thread
 * asking for the same path writes through one FILE and one mutex. Each message or event is built
 * as an ordered JSON object, stamped with seconds since opening and written as one flushed line.
 */
#include "json_log.h"

#include <map>

namespace camsim {

namespace {
std::mutex g_logsMutex;                                     // guards g_logs
std::map<std::string, std::weak_ptr<JsonLog>> g_logs;      // every open log by path
}  // namespace

std::shared_ptr<JsonLog> JsonLog::Open(const std::string& path)
{
    if (path.empty())
        return nullptr;
    std::lock_guard lock(g_logsMutex);
    // A dead weak_ptr, left when every holder has released the log and its file is closed, falls
    // through, and the path is opened again and truncated by "w".
    if (auto log = g_logs[path].lock())
        return log;
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "camsim: cannot open log %s\n", path.c_str());
        return nullptr;
    }
    auto log = std::make_shared<JsonLog>(file);
    g_logs[path] = log;
    return log;
}

JsonLog::JsonLog(std::FILE* file) : m_file(file), m_start(std::chrono::steady_clock::now()) {}

JsonLog::~JsonLog() { std::fclose(m_file); }

double JsonLog::now() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    // Truncated to whole milliseconds before dividing: 12345 ms gives 12.345.
    return static_cast<double>(ms.count()) / 1000.0;
}

void JsonLog::message(const lv::ControlHeader& header, std::span<const uint8_t> payload)
{
    nlohmann::ordered_json line;
    line["t"] = now();
    line["class"] = header.msgClass;
    line["code"] = header.cmd;
    line["param"] = header.param;
    line["len"] = header.len;
    line["payload"] = HexBytes(payload);
    write(line);
}

void JsonLog::event(const std::string& name, const nlohmann::ordered_json& fields)
{
    nlohmann::ordered_json line;
    line["t"] = now();
    line["event"] = name;
    // Fields named "t" or "event" overwrite the ones set above.
    if (fields.is_object())
        for (const auto& [key, value] : fields.items())
            line[key] = value;
    write(line);
}

void JsonLog::write(const nlohmann::ordered_json& line)
{
    // Names and payloads that came off the wire may hold any bytes; replace, never throw.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // The dump happens outside the lock; only the write and the flush are serialised.
    std::lock_guard lock(m_mutex);
    std::fputs(text.c_str(), m_file);
    std::fflush(m_file);
}

std::string HexBytes(std::span<const uint8_t> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

}  // namespace camsim
