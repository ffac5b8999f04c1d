#pragma once
// lumivane-cli from its arguments to its exit status: one camera session per address, all run
// in parallel on the tool's threads, their events handled on the calling (main) thread, one
// report per camera in the order the addresses were given.

#include <cstdio>
#include <string>
#include <vector>

namespace lv::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitCameraFailed = 1;
inline constexpr int kExitUsage = 2;

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace lv::cli
