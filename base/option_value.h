#pragma once
// The one way the three programs' command lines (the window, lumivane-cli, the simulated
// camera) take an option's value and read a number from it.

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lv {

// "--name=value" or "--name value": true when args[i] is the option `name`, and then `i` is
// advanced past a separate value. `missing` is set (and `value` left empty) when a separate
// value should follow but the arguments end.
bool TakeOptionValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value,
                     bool& missing);

// An option's number: the whole text, decimal ("12", "-3", "2.5" for a floating type), and a
// finite one; none for a blank, trailing text or a number the type cannot hold.
template <class T>
std::optional<T> ParseOptionNumber(std::string_view text)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
            return std::nullopt;
    return value;
}

// The same, within [low, high].
template <class T>
std::optional<T> ParseOptionNumber(std::string_view text, T low, T high)
{
    const std::optional<T> value = ParseOptionNumber<T>(text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

}  // namespace lv
