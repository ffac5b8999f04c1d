#pragma once
// Address assignment on the network panel: "Change ip" (1168) gives the connected camera the
// address in the IP field, or the next one; "Change mac" (1171) hands out the next MAC address
// from the counter in ipcamera.ini. The factory auto-setup starts with the same assignment.
// Both buttons run on the UI thread and leave their waits to a job.

#include <cstdint>
#include <memory>
#include <string>

#include "app/station_changes.h"

namespace lv {

struct AppContext;

class CIPCameraControl;

// What one MAC assignment did, as its job found it.
struct MacChange {
    int32_t counter = 0;    // g_mac after the attempt (advanced also when the send failed)
    int32_t step = 0;       // g_macStep, from the step box
    bool sent = false;      // the camera was sent its address: the MAC box shows it
    bool ok = false;        // and the file remembers the counter
    // ipcamera.ini is there but cannot be read: nothing was sent and nothing changed.
    bool refused = false;
    std::string message;    // for the operator; empty when all went well
};

// The step box's text as Change mac reads it (at most 15 characters). UI thread.
std::string MacStepText(const AppContext& context);
// Any thread (a job): saves the step text, then advances the counter from `current` and sends
// the camera its address. Waits up to 5 s for the settings file's lock. With STORE= in [NET] the
// counter is the line's shared store's instead (connecting may take up to 5 s). The station
// record's line is about `subject`, taken on the UI thread.
MacChange AssignNextMac(const std::shared_ptr<CIPCameraControl>& control, const std::string& stepText,
                        int32_t current, const StationSubject& subject = {});
// UI thread: the settings mirror, the MAC box and the message of an assignment. 0 when the
// camera has its address and the file remembers it, else -1.
int ShowMacChange(AppContext& context, const MacChange& change);

// Sends the address, then (500 ms later, as a job, so the window stays live) shows it in the
// IP field and disconnects: the camera answers at its new address only.
void ChangeIp(AppContext& context);
// Without a control connection says so at once; otherwise assigns the next MAC address as a job
// (the panel's input off meanwhile) and shows the outcome when it is done. Without a job runner
// it all happens at once.
void ChangeMac(AppContext& context);

}  // namespace lv
