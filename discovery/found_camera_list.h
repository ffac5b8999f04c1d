#pragma once
// The found-camera list: one entry per camera that answered a probe, by MAC address, in the
// order they were first heard, at most 254. The capture threads insert; "Search camera ip"
// empties it on the UI thread. Each new entry is reported to the observer as a row.
//
// "Search camera ip" empties the list view and then the list; rows of the earlier search may
// still be on their way to the UI thread then. Every clear starts a new search number, each row
// carries the number it was made under, and the view takes only rows of the current search.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/frames.h"

namespace lv {

class DiscoveryObserver;

struct FoundCamera {
    Ipv4Address ip{};    // as the reply carried it
    MacAddress mac{};
};

class FoundCameraList {
public:
    static constexpr int kMaxCameras = 254;

    // The observer may be null; it outlives the list.
    explicit FoundCameraList(DiscoveryObserver* observer) : m_observer(observer) {}

    // Any thread. Adds the camera unless its MAC is listed already (the first reply wins, also
    // over a later one with another address) or the list is full; true when it was added.
    bool InsertList(const Ipv4Address& ip, const MacAddress& mac, const std::string& adapter);
    // Any thread: forgets every camera and starts a new search.
    void ClearList();

    std::vector<FoundCamera> Cameras() const;
    int Count() const;
    // The number of the search that rows are made under now; changes with every ClearList.
    uint64_t CurrentSearch() const { return m_search.load(); }

private:
    DiscoveryObserver* const m_observer;
    mutable std::mutex m_listLock;          // guards the three fields below and the order of reports
    std::vector<FoundCamera> m_cameras;     // in the order first heard
    int m_nCameras = 0;                     // entries, 0 to 254
    std::atomic<uint64_t> m_search{1};      // changed under m_listLock by ClearList; read anywhere
};

}  // namespace lv
