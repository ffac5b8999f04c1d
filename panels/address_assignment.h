#pragma once
// Address assignment on the network panel: "Change ip" (1168) gives the connected camera the
// address in the IP field, or the next one; "Change mac" (1171) hands out the next MAC address
// from the counter in ipcamera.ini. The factory auto-setup starts with ChangeMac. UI thread.

namespace lv {

void ChangeIp();
// 0 when the camera was sent its new MAC address, -1 otherwise (the message has been shown).
int ChangeMac();

}  // namespace lv
