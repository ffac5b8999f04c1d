#pragma once
// The window's lines of the station record ("lumivane"): one per operation that changed the
// current camera, with its address and identity as the stream told them. The record is the
// line's shared store when ipcamera.ini names one (STORE=), else this station's file. The unit is
// the MAC the found-camera list has at the camera's address, where it has one.

#include <string>

#include "store/station_entry.h"

namespace lv {

struct AppContext;

// The camera a line is about, taken on the UI thread when the operation starts: the current
// session and the found-camera list are the UI thread's, and the line is written on a job's.
struct StationSubject {
    std::string address;
    std::string cameraVersion;
    std::string cameraDescription;
    std::string unitMac;   // as the last search found it at the address, before any Change mac
};

// UI thread.
StationSubject CurrentStationSubject(AppContext& context);

// Any thread. With a shared store the connect may take up to 5 s: call it from a job. A record
// that cannot be written is traced; the operation's outcome stands.
void RecordWindowChange(const StationSubject& subject, const std::string& op, bool ok, store::Json details);

}  // namespace lv
