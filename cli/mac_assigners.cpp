/*
 * Picks the run's MAC assigner. With no store URL it is an IniMacAssigner over ipcamera.ini's
 * counter; otherwise it is the store's PgMacAssigner, opened with the step resolved now.
 * IniMacAssigner passes the counter taken from each MAC's last four bytes to the caller's `send`,
 * then turns RunMacCounter's outcome into a MacGrant.
 */
#include "cli/mac_assigners.h"

#include "base/ini_file.h"
#include "cli/station_options.h"
#include "cli/verbs.h"
#include "ops/mac_counter.h"
#include "ops/settings.h"
#include "store/postgres/pg_mac_assigner.h"

namespace lv::cli {

namespace {

// The counter of ipcamera.ini, shared with the window under the settings file's lock: the run's
// one counter (RunMacCounter), with the window's policy.
class IniMacAssigner final : public store::MacAssigner {
public:
    explicit IniMacAssigner(MacStep step) : m_step(step) {}

    store::MacGrant Assign(const std::string&, const store::MacSend& send) override
    {
        store::MacGrant grant;
        const MacAssignment assigned = RunMacCounter().Assign(m_step, [&](const std::array<uint8_t, 6>& mac) {
            // Bytes 2 to 5, high byte first: for 00-00-12-34-56-78 the counter is 0x12345678,
            // which is 305419896. A byte 2 of 0x80 or more gives a negative int32.
            const int32_t counter = static_cast<int32_t>(uint32_t{mac[2]} << 24 | uint32_t{mac[3]} << 16 |
                                                         uint32_t{mac[4]} << 8 | uint32_t{mac[5]});
            return send(counter);
        });
        grant.counter = assigned.counter;
        // Checked in order: no lock, then an unreadable settings file; `sent` is copied only when
        // neither happened.
        if (!assigned.locked) {
            grant.refused = "the MAC counter's lock beside " + SettingsPath().string() + " could not be had";
        } else if (!assigned.unreadable.empty()) {
            grant.refused = SettingsUnreadableText(assigned.unreadable) + ": the MAC counter is unknown";
        } else {
            grant.sent = assigned.sent;
            // A MAC that was sent but not saved still counts as sent; `unsaved` only warns.
            if (assigned.sent && !assigned.saved)
                grant.unsaved = SettingsPath().string() + " could not be written: the counter is not saved";
        }
        return grant;
    }

private:
    const MacStep m_step;
};

}  // namespace

int32_t MacStepFor(const CliOptions& options)
{
    // A MACSTEP missing from the file reads as 1.
    return options.macStep ? *options.macStep : IniFile(SettingsPath()).readInt("NET", "MACSTEP", 1);
}

std::unique_ptr<store::MacAssigner> OpenMacAssigner(const CliOptions& options, std::string& why)
{
    const std::string url = StoreUrlFor(options);
    if (url.empty())
        return std::make_unique<IniMacAssigner>(options.macStep ? MacStep::Given(*options.macStep) : MacStep::Stored());
    return store::PgMacAssigner::Open(url, MacStepFor(options), why);
}

}  // namespace lv::cli
