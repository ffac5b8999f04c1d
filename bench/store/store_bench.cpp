// MAC assignments per second on the line's shared store (PostgreSQL, a durable cluster of the
// benchmark's own on loopback) with 1, 4 and 16 stations at once, against this station's own
// counter in ipcamera.ini in the same run. Each station is a thread with its own connection, as
// each station of a line has; the send is a no-op, so the figures are the counters' own cost.
// The goal: 16 stations are never slowed by the store, more than 100 assignments/s in total.
// A plain program that prints a table; not a ctest.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "ops/mac_counter.h"
#include "base/trace.h"
#include "pg_cluster.h"
#include "store/postgres/pg_mac_assigner.h"

namespace {

constexpr double kSecondsPerRun = 3.0;

// Runs `stations` threads of `assign` for kSecondsPerRun; assignments per second in total.
template <class MakeStation>
double Rate(int stations, MakeStation make)
{
    std::atomic<bool> go{false}, stop{false};
    std::atomic<long> done{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < stations; ++s)
        threads.emplace_back([&] {
            auto assign = make();
            while (!go)
                std::this_thread::yield();
            long mine = 0;
            while (!stop) {
                if (!assign())
                    std::abort();
                ++mine;
            }
            done += mine;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // every connection made
    const auto start = std::chrono::steady_clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(kSecondsPerRun));
    stop = true;
    for (auto& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(done) / seconds;
}

}  // namespace

int main()
{
    lv::SetTraceStream(nullptr);
    char tmpl[] = "/tmp/lumivane-store-bench-XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    ::setenv("XDG_CONFIG_HOME", tmpl, 1);
    lv::test::PgCluster cluster(250, /*durable=*/true);
    if (!cluster.missing().empty()) {
        std::fprintf(stderr, "bench_store: %s\n", cluster.missing().c_str());
        return 1;
    }
    std::printf("%-9s %14s %14s %8s\n", "stations", "local file/s", "store/s", "ratio");
    for (const int stations : {1, 4, 16}) {
        const double local = Rate(stations, [] {
            return [] { return lv::AdvanceMacCounter(1, [](const std::array<uint8_t, 6>&) { return true; }).ok(); };
        });
        const std::string url = cluster.url();
        const double store = Rate(stations, [&url] {
            std::string why;
            std::shared_ptr<lv::store::PgMacAssigner> assigner = lv::store::PgMacAssigner::Open(url, 1, why);
            if (!assigner) {
                std::fprintf(stderr, "bench_store: %s\n", why.c_str());
                std::abort();
            }
            return [assigner] { return assigner->Assign("127.0.0.1", [](int32_t) { return true; }).sent; };
        });
        std::printf("%-9d %14.0f %14.0f %8.2f%s\n", stations, local, store, store / local,
                    stations == 16 ? (store > 100 ? "  (goal > 100/s: met)" : "  (goal > 100/s: MISSED)") : "");
    }
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return 0;
}
