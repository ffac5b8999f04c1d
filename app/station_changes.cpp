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
#define LV_VERSION "unknown"
#endif

namespace lv {

namespace {

// The unit as the last search found it at this address: the MAC it answered with, which is the
// one it had before any Change mac since (the list keeps what the search heard).
std::string FoundUnitMac(const std::string& address)
{
    if (!g_cameraFinder || address.empty())
        return {};
    for (const FoundCamera& camera : g_cameraFinder->Cameras())
        if (IpText(camera.ip) == address)
            return MacText(camera.mac);
    return {};
}

}  // namespace

void RecordWindowChange(const std::string& op, bool ok, store::Json details)
{
    store::StationEntry e = store::NewStationEntry("lumivane", LV_VERSION);
    if (const std::shared_ptr<CIPCameraStream> stream = CurrentStream()) {
        e.address = stream->ip();
        e.cameraVersion = stream->Version();
        e.cameraDescription = stream->CamDesc();
    }
    e.unitMac = FoundUnitMac(e.address);
    e.op = op;
    e.outcome = ok ? "ok" : "failed";
    e.details = std::move(details);
    std::string note;
    const auto record = store::OpenStationRecordFor(SettingsStoreUrl(), IniFile(SettingsPath()).readInt("NET", "MACSTEP", 1), note);
    if (!note.empty())
        Trace("station record: %s\n", note.c_str());
    if (const std::string why = record->Append(e); !why.empty())
        Trace("station record: %s\n", why.c_str());
}

}  // namespace lv
