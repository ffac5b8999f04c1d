/*
 * Builds the subject of a line from the current stream and the found-camera list. It then appends
 * that entry to the station record, which is opened anew on every call.
 */
#include "app/station_changes.h"

#include "app/context.h"
#include "app/current_session.h"
#include "discovery/camera_search.h"
#include "ops/settings.h"
#include "base/ini_file.h"
#include "base/trace.h"
#include "store/postgres/station_record_for.h"
#include "stream/camera_stream.h"

#ifndef LV_VERSION
// Used when the build does not supply a version.
#define LV_VERSION "unknown"
#endif

namespace lv {

namespace {

// Returns the MAC of the first found camera whose IP text equals the address. It returns empty
// when there is no finder, no address or no match.
std::string FoundUnitMac(const CIPCameraSearch* finder, const std::string& address)
{
    if (!finder || address.empty())
        return {};
    for (const FoundCamera& camera : finder->Cameras())
        if (IpText(camera.ip) == address)
            return MacText(camera.mac);
    return {};
}

}  // namespace

StationSubject CurrentStationSubject(AppContext& context)
{
    StationSubject subject;
    // With no current stream the fields stay empty, so the MAC lookup below also comes back empty.
    if (const std::shared_ptr<CIPCameraStream> stream = CurrentStream(context)) {
        subject.address = stream->ip();
        subject.cameraVersion = stream->Version();
        subject.cameraDescription = stream->CamDesc();
    }
    subject.unitMac = FoundUnitMac(context.g_cameraFinder, subject.address);
    return subject;
}

void RecordWindowChange(const StationSubject& subject, const std::string& op, bool ok, store::Json details)
{
    store::StationEntry e = store::NewStationEntry("lumivane", LV_VERSION);
    e.address = subject.address;
    e.cameraVersion = subject.cameraVersion;
    e.cameraDescription = subject.cameraDescription;
    e.unitMac = subject.unitMac;
    e.op = op;
    e.outcome = ok ? "ok" : "failed";
    e.details = std::move(details);
    std::string note;
    // MACSTEP is read from the settings file each time, with 1 when it is absent. Anything noted
    // while opening is traced, not returned.
    const auto record = store::OpenStationRecordFor(SettingsStoreUrl(), IniFile(SettingsPath()).readInt("NET", "MACSTEP", 1), note);
    if (!note.empty())
        Trace("station record: %s\n", note.c_str());
    // A failed append is only traced, so the caller's operation outcome is left as it was.
    if (const std::string why = record->Append(e); !why.empty())
        Trace("station record: %s\n", why.c_str());
}

}  // namespace lv
