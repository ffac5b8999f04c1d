/*
 * Two recording links, one for a stream connection and one for a control connection, each
 * overriding its link's callbacks. Reports that carry data are appended to vectors under one mutex
 * per class, and the getters return copies taken under that lock, so a test can read them while
 * the connection still reports. Bare events only increment atomic counters. The connection's
 * questions are answered from atomic flags that the test may set at any time.
 */
#pragma once
// Stand-ins for a camera session where a test or a fuzz target drives one connection object
// alone: they record what the connection reports and answer its questions as told.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "control/control_link.h"
#include "stream/stream_link.h"

namespace lv::test {

class RecordingStreamLink : public StreamLink {
public:
    // The identity and the hello are appended under one lock, so the two vectors grow together and
    // the same index in each belongs to the same report.
    void OnIdentity(const CameraIdentity& identity, const StreamHello& hello) override
    {
        std::lock_guard lock(m_mutex);
        identities.push_back(identity);
        hellos.push_back(hello);
    }
    void OnHandshakeDone() override { ++handshakes; }
    // Each end is kept as a pair of wasConnected and reason, in the order the connection reported
    // them.
    void OnConnectionEnded(bool wasConnected, const std::string& reason) override
    {
        std::lock_guard lock(m_mutex);
        ends.push_back({wasConnected, reason});
    }
    bool KeepSilentConnection() const override { return keepSilent.load(); }
    void OnSnapshot(int, int) override { ++snapshots; }

    std::vector<CameraIdentity> Identities() const
    {
        std::lock_guard lock(m_mutex);
        return identities;
    }
    std::vector<StreamHello> Hellos() const
    {
        std::lock_guard lock(m_mutex);
        return hellos;
    }
    std::vector<std::pair<bool, std::string>> Ends() const
    {
        std::lock_guard lock(m_mutex);
        return ends;
    }

    // KeepSilentConnection reads this flag, so the test can flip it while the connection runs.
    std::atomic<bool> keepSilent{false};
    std::atomic<int> handshakes{0};
    std::atomic<int> snapshots{0};

private:
    mutable std::mutex m_mutex;
    std::vector<CameraIdentity> identities;
    std::vector<StreamHello> hellos;
    std::vector<std::pair<bool, std::string>> ends;
};

class RecordingControlLink : public ControlLink {
public:
    bool StreamReady() const override { return streamReady.load(); }
    bool CameraHasHead() const override { return hasHead.load(); }
    void OnControlConnected() override { ++connects; }
    void OnControlLost() override { ++losses; }
    void OnHeadVersion(const std::string& version) override
    {
        std::lock_guard lock(m_mutex);
        versions.push_back(version);
    }
    void OnDpcQuery(const DpcQueryOutcome& outcome) override
    {
        std::lock_guard lock(m_mutex);
        dpcQueries.push_back(outcome);
    }
    std::vector<std::string> Versions() const
    {
        std::lock_guard lock(m_mutex);
        return versions;
    }
    std::vector<DpcQueryOutcome> DpcQueries() const
    {
        std::lock_guard lock(m_mutex);
        return dpcQueries;
    }

    // By default the stream is ready and the camera has no head, until the test changes these
    // flags.
    std::atomic<bool> streamReady{true};
    std::atomic<bool> hasHead{false};
    std::atomic<int> connects{0};
    std::atomic<int> losses{0};

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> versions;
    std::vector<DpcQueryOutcome> dpcQueries;
};

}  // namespace lv::test
