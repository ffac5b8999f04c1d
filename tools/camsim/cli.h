#pragma once
// A small command-line registry: each side of the simulated camera registers its own options,
// so --help documents every one of them.

#include <functional>
#include <string>
#include <vector>

namespace camsim {

class Cli {
public:
    // A switch with a value ("--name=VALUE" or "--name VALUE").
    void option(std::string name, std::string valueName, std::string help,
                std::function<bool(const std::string&)> set);
    // A switch without a value.
    void flag(std::string name, std::string help, std::function<void()> set);

    // Parses argv; on an unknown option or a bad value prints the problem and returns false.
    bool parse(int argc, char** argv);
    std::string help(const std::string& program) const;

private:
    struct Entry {
        std::string name, valueName, help;
        std::function<bool(const std::string&)> set;
        bool takesValue;
    };
    std::vector<Entry> m_entries;
};

}  // namespace camsim
