#pragma once
// The window's lines of the station record ("lumivane"): one per operation that changed the
// current camera, with its address and identity as the stream told them. The record is the
// line's shared store when ipcamera.ini names one (STORE=), else this station's file. The unit is
// the MAC the found-camera list has at the camera's address, where it has one.

#include <string>

#include "store/station_entry.h"

namespace lv {

// Any thread while g_cameraFinder stands (start-up sets it before the runners take a job, and
// clears it once they have stopped). With a shared store the connect may take up to 5 s: call it from a job. A record
// that cannot be written is traced; the operation's outcome stands.
void RecordWindowChange(const std::string& op, bool ok, store::Json details);

}  // namespace lv
