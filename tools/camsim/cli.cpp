/*
 * Keeps a list of command-line switches, each with a setter, and drives both argument parsing and
 * the help text from that list. option and flag append entries in the order they are registered.
 * parse checks every argument against the entries and passes the value to the matching setter,
 * stopping at the first unknown switch, missing value or rejected value. help prints the entries
 * in the same order.
 */
#include "cli.h"

#include <cstdio>

#include "base/option_value.h"

namespace camsim {

void Cli::option(std::string name, std::string valueName, std::string help,
                 std::function<bool(const std::string&)> set)
{
    m_entries.push_back({std::move(name), std::move(valueName), std::move(help), std::move(set), true});
}

void Cli::flag(std::string name, std::string help, std::function<void()> set)
{
    // A flag is stored as a setter that ignores its value and always succeeds; takesValue false
    // keeps parse from reading a value for it.
    m_entries.push_back({std::move(name), "", std::move(help),
                         [set = std::move(set)](const std::string&) {
                             set();
                             return true;
                         },
                         false});
}

bool Cli::parse(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        // The switch name is everything before the first '=', so "--lens=1,0" is looked up as
        // "--lens".
        const std::string arg = args[i].substr(0, args[i].find('='));
        const Entry* found = nullptr;
        // If two entries share a name, the one registered last wins.
        for (const Entry& e : m_entries)
            if ("--" + e.name == arg)
                found = &e;
        if (!found) {
            std::fprintf(stderr, "unknown option %s (see --help)\n", arg.c_str());
            return false;
        }
        // A switch without a value takes none from the next argument; "--flag=x" is the switch.
        std::string value;
        bool missing = false;
        if (found->takesValue)
            lv::TakeOptionValue(args, i, arg, value, missing);
        if (missing) {
            std::fprintf(stderr, "option %s needs a value\n", arg.c_str());
            return false;
        }
        if (!found->set(value)) {
            std::fprintf(stderr, "bad value for %s: %s\n", arg.c_str(), value.c_str());
            return false;
        }
    }
    return true;
}

std::string Cli::help(const std::string& program) const
{
    std::string out = "Usage: " + program + " [options]\n\nOptions:\n";
    for (const Entry& e : m_entries) {
        std::string left = "  --" + e.name + (e.takesValue ? "=" + e.valueName : "");
        // Pads the left column to 34 characters so the help texts line up: "  --control-port=PORT"
        // is 21 characters long and gets 13 spaces. A longer left column puts the help on the next
        // line, indented by 34 spaces.
        if (left.size() < 34)
            left.resize(34, ' ');
        else
            left += "\n" + std::string(34, ' ');
        out += left + e.help + "\n";
    }
    return out;
}

}  // namespace camsim
