// lumivane-cli discover: the window's "Search camera ip" without the window. Probes every
// adapter once, prints each camera as it answers (address, MAC, the adapter that heard it) and
// ends after the wait. Raw capture needs root or the capabilities cap_net_raw,cap_net_admin.

#include <memory>

#include <nlohmann/json.hpp>

#include "base/dispatcher.h"
#include "cli/cli_run.h"
#include "cli/verbs.h"
#include "discovery/camera_search.h"

namespace lv::cli {

namespace {

// Hands each found camera to the main thread, which prints it.
class PrintingObserver : public DiscoveryObserver {
public:
    PrintingObserver(Dispatcher& main, bool json, std::FILE* out) : m_main(main), m_json(json), m_out(out) {}
    void OnCameraFound(const CameraFoundEvent& event) override
    {
        m_main.post([this, event] { Print(event); });
    }
    void OnDiscoveryStarted(DiscoveryStatus) override {}

private:
    void Print(const CameraFoundEvent& e) const
    {
        if (m_json) {
            nlohmann::ordered_json line = {{"address", e.ip}, {"mac", e.mac}, {"adapter", e.adapter}};
            std::fprintf(m_out, "%s\n", line.dump().c_str());
        } else {
            std::fprintf(m_out, "%s: mac=%s adapter=%s\n", e.ip.c_str(), e.mac.c_str(), e.adapter.c_str());
        }
        std::fflush(m_out);
    }

    Dispatcher& m_main;
    const bool m_json;
    std::FILE* const m_out;   // written on the main thread only
};

std::string CheckDiscover(const CliOptions& options)
{
    return options.arguments.empty() ? std::string() : "discover takes no addresses or arguments";
}

int Discover(const CliOptions& options, std::FILE* out, std::FILE* err)
{
    BlockingDispatcher main;
    auto observer = std::make_shared<PrintingObserver>(main, options.json, out);
    CIPCameraSearch search(observer);
    const DiscoveryStatus status = search.Start();
    if (status != DiscoveryStatus::kRunning) {
        std::fprintf(err, "lumivane-cli: %s\n", DiscoveryStatusText(status));
        return kExitCameraFailed;
    }
    search.SendProbes();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.waitMs);
    main.runUntil([] { return false; }, until);
    // The observer posts to `main`, which outlives the threads: what arrived before they were
    // joined is printed too.
    search.Stop();
    main.drain();
    return kExitOk;
}

constexpr std::string_view kDiscoverOptions[] = {"--wait"};

const VerbSpec kDiscoveryVerbs[] = {
    {.name = "discover",
     .usage = "discover [--wait SECONDS]",
     .summary = "finds the cameras on every adapter's segment, whatever their addresses",
     .needs = Needs::kStream,
     .check = CheckDiscover,
     .run = nullptr,
     .options = kDiscoverOptions,
     .runAlone = Discover},
};

}  // namespace

std::span<const VerbSpec> DiscoveryVerbs() { return kDiscoveryVerbs; }

}  // namespace lv::cli
