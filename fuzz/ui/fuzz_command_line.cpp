// The program's command line as hostile input: the input is cut into arguments at each zero
// byte. Every argument list is either run with what it says or refused with a reason.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args(size ? 1 : 0);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    const lv::CommandLine line = lv::ParseCommandLine(args);
    if ((line.action == lv::CommandLine::Action::Error) == line.error.empty())
        std::abort();
    if (line.action == lv::CommandLine::Action::Run) {
        in_addr address{};
        if (!line.connectAddress.empty() && inet_pton(AF_INET, line.connectAddress.c_str(), &address) != 1)
            std::abort();
        if (line.startTab < 0 || line.startTab > 2)
            std::abort();
    }
    return 0;
}
