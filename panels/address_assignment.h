#pragma once
// Address assignment on the network panel: "Change ip" (1168) gives the connected camera the
// address in the IP field, or the next one; "Change mac" (1171) hands out the next MAC address
// from the counter in ipcamera.ini. The factory auto-setup starts with ChangeMac. UI thread.

namespace lv {

// Sends the address, then (500 ms later, as a job, so the window stays live) shows it in the
// IP field and disconnects: the camera answers at its new address only.
void ChangeIp();
// 0 when the camera was sent its new MAC address and the counter saved, -1 otherwise (the
// message has been shown).
int ChangeMac();

}  // namespace lv
