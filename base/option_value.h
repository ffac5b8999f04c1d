#pragma once
// The one way both programs' command lines take an option's value.

#include <string>
#include <vector>

namespace lv {

// "--name=value" or "--name value": true when args[i] is the option `name`, and then `i` is
// advanced past a separate value. `missing` is set (and `value` left empty) when a separate
// value should follow but the arguments end.
bool TakeOptionValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value,
                     bool& missing);

}  // namespace lv
