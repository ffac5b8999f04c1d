#include "discovery/found_camera_list.h"

#include <algorithm>

#include "base/trace.h"
#include "discovery/discovery_events.h"

namespace lv {

bool FoundCameraList::InsertList(const Ipv4Address& ip, const MacAddress& mac, const std::string& adapter)
{
    CameraFoundEvent row;
    {
        std::lock_guard lock(m_listLock);
        if (m_nCameras >= kMaxCameras)
            return false;
        const bool known = std::any_of(m_cameras.begin(), m_cameras.end(),
                                       [&mac](const FoundCamera& c) { return c.mac == mac; });
        if (known)
            return false;
        m_cameras.push_back({ip, mac});
        row = {m_search.load(), m_nCameras, IpText(ip), MacText(mac), adapter};
        // Reported under the lock, so rows reach the observer in the order of their indexes.
        if (m_observer)
            m_observer->OnCameraFound(row);
        ++m_nCameras;
    }
    // Outside the lock: a slow standard output must not hold up "Search camera ip".
    Trace("m_nCameras = %d szItem = %s\n", row.row, row.ip.c_str());
    Trace("InsertList ip = %s id = %d\n", row.ip.c_str(), row.row);
    return true;
}

void FoundCameraList::ClearList()
{
    std::lock_guard lock(m_listLock);
    m_cameras.clear();
    m_nCameras = 0;
    m_search.fetch_add(1);
}

std::vector<FoundCamera> FoundCameraList::Cameras() const
{
    std::lock_guard lock(m_listLock);
    return m_cameras;
}

int FoundCameraList::Count() const
{
    std::lock_guard lock(m_listLock);
    return m_nCameras;
}

}  // namespace lv
