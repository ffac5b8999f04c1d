#pragma once
// Reads a command-line tool's --json output: one JSON object per line.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lv::test {

inline std::vector<nlohmann::json> JsonLines(const std::string& text)
{
    std::vector<nlohmann::json> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(nlohmann::json::parse(text.substr(at, end - at)));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace lv::test
