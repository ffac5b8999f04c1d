// A program of its own that hands out MAC addresses from ipcamera.ini's counter through the real
// code path, for tests that kill it mid-write or run two of it at once. Each address it hands
// out is written to standard output as its counter in decimal, one line each, before the counter
// reaches the file; the line goes out unbuffered, so a parent reading after a SIGKILL has every
// address the child sent. The settings file is the one of XDG_CONFIG_HOME; trace lines go to
// standard error.
//
//   lv_mac_counter_child COUNT [PAUSE_US]
//
// advances the counter COUNT times (0: until killed), pausing PAUSE_US microseconds after each
// advance as a station does between two cameras (and letting another program have the lock).
//
// Exit status 0 when every advance sent and saved its address, 1 when one did not, 2 for usage.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ops/mac_counter.h"
#include "base/trace.h"
#include "base/write_all.h"

namespace {

// A decimal number, or -1.
long Number(const char* text)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text && *end == '\0' ? n : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const long count = argc >= 2 ? Number(argv[1]) : -1;
    const long pauseUs = argc >= 3 ? Number(argv[2]) : 0;
    if (argc < 2 || argc > 3 || count < 0 || pauseUs < 0) {
        std::fprintf(stderr, "usage: %s COUNT [PAUSE_US]\n", argv[0]);
        return 2;
    }
    lv::SetTraceStream(stderr);
    for (long i = 0; count == 0 || i < count; ++i) {
        const lv::MacAssignment a = lv::AdvanceMacCounter(1, [](const std::array<uint8_t, 6>& mac) {
            const uint32_t counter = uint32_t{mac[2]} << 24 | uint32_t{mac[3]} << 16 | uint32_t{mac[4]} << 8 | mac[5];
            return lv::WriteAll(STDOUT_FILENO, std::to_string(static_cast<int32_t>(counter)) + "\n");
        });
        if (!a.ok()) {
            std::fprintf(stderr, "advance %ld: locked=%d sent=%d saved=%d\n", i, a.locked, a.sent, a.saved);
            return 1;
        }
        if (pauseUs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    }
    return 0;
}
