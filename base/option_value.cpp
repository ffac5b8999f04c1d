/*
 * Recognises an option in either the separate or the "=" form. "--port 80" consumes the next
 * argument and "--port=80" does not, while "--portx" matches neither, since only the exact name or
 * the name followed by "=" is accepted.
 */
#include "base/option_value.h"

namespace lv {

bool TakeOptionValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value,
                     bool& missing)
{
    const std::string& arg = args[i];
    missing = false;
    value.clear();
    if (arg == name) {
        if (i + 1 >= args.size()) {
            missing = true;
            return true;
        }
        value = args[++i];
        return true;
    }
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

}  // namespace lv
