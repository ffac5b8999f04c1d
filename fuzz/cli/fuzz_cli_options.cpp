// lumivane-cli's arguments as hostile input: the input is cut into arguments at each zero byte.
// Every argument list is either run with what it says or refused with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args(size ? 1 : 0);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    const lv::cli::CliOptions options = lv::cli::ParseCliOptions(args);
    const bool refused = options.action == lv::cli::CliOptions::Action::kUsageError;
    if (refused == options.error.empty())
        std::abort();
    if (options.action == lv::cli::CliOptions::Action::kRun) {
        for (const std::string& address : options.addresses)
            if (!lv::cli::IsCameraAddress(address))
                std::abort();
        if (options.timeoutMs <= 0 || options.waitMs <= 0)
            std::abort();
    }
    return 0;
}
