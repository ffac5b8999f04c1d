#pragma once
// CameraSession: one camera, as the client holds it. It owns the camera's stream connection
// (CIPCameraStream, TCP 9001) and control connection (CIPCameraControl, TCP 9000) and runs
// their two threads; it ties them together (the control connection opens only after each
// stream handshake and is marked down when the stream drops) and reports what happens to its
// observer as typed events. Several sessions can live in one process, each with its own
// sockets, decoder and state.
//
// Lifetime: made with Create and held by shared pointers. Its threads hold it too, so it lives
// until its owner let go and both threads have ended; the threads themselves belong to a
// ThreadKeeper of the owner, which joins them. After Stop the threads end within about 50 ms,
// and the session reports kEnded as the last thing it does.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/stoppable_wait.h"
#include "base/thread_keeper.h"
#include "control/camera_control.h"
#include "control/control_link.h"
#include "device/session_events.h"
#include "stream/camera_stream.h"
#include "stream/stream_link.h"

namespace lv {

struct CameraEndpoint {
    std::string ip;                                  // dotted IPv4
    uint16_t streamPort = CIPCameraStream::kPort;    // 9001
    uint16_t controlPort = CIPCameraControl::kPort;  // 9000
    uint16_t udpPort = CIPCameraStream::kUdpPort;    // 9093, bound locally
    ControlTimeouts controlTimeouts{};               // how long replies are waited for
};

class CameraSession : public std::enable_shared_from_this<CameraSession>,
                      private StreamLink,
                      private ControlLink {
public:
    using Sinks = CIPCameraStream::Sinks;

    // Both connection objects are made now; nothing connects before Start. The observer and
    // the sinks may be null.
    static std::shared_ptr<CameraSession> Create(CameraEndpoint endpoint, std::shared_ptr<SessionObserver> observer,
                                                 Sinks sinks = {});
    ~CameraSession() override;
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    uint64_t id() const { return m_id; }
    const CameraEndpoint& endpoint() const { return m_endpoint; }

    // Starts the stream thread, then the control worker, on `keeper`. False when they could not
    // be started or were started before.
    bool Start(ThreadKeeper& keeper);
    // The connection part of Disconnect: both threads end within about 50 ms; kEnded follows.
    void Stop();
    // Stop has been called: what the session still reports is the end of its work.
    bool StopRequested() const { return m_stopRequested.load(); }
    // Both threads have ended (kEnded has been reported).
    bool Ended() const { return m_threadsLeft.load() == 0 && m_started.load(); }

    // The connections, as the panels and jobs use them: loaded once per use and never kept,
    // null once their thread has ended ("g_pCameraStream", "g_pCameraControl").
    std::shared_ptr<CIPCameraStream> stream() const;
    std::shared_ptr<CIPCameraControl> control() const;

    // While set, a silent stream connection is kept: the camera works on its dead pixels.
    void SetDpcActive(bool active) { m_dpcActive.store(active); }
    bool DpcActive() const { return m_dpcActive.load(); }

    // The dead-pixel state the latest connect read: how many such queries have ended so far
    // (0 before the first) and what the last one found.
    struct DpcStateRecord {
        uint64_t number = 0;
        DpcQueryOutcome outcome;
    };
    DpcStateRecord LastDpcState() const;

    // A wait for the camera's answer on the control connection (a dead-pixel search: up to five
    // minutes), a firmware transfer and the head's progress watch hold the connection. While it
    // is held, a stream connection that drops and comes back leaves the control connection as it
    // is, so that no new control socket replaces the one the wait reads. When the last hold goes
    // and the stream did drop meanwhile, the control connection is opened again, as the drop
    // would have done, unless the wait got its answer: an answer on the socket shows the camera
    // did not restart.
    class ControlHold {
    public:
        explicit ControlHold(CameraSession& session);
        ~ControlHold();   // Release(false) unless released
        ControlHold(const ControlHold&) = delete;
        ControlHold& operator=(const ControlHold&) = delete;
        void Release(bool answered);

    private:
        CameraSession* m_session;   // null once released
    };

    // Any thread: how many holds were ever taken on this session. A caller compares it before and
    // after its work began, to tell whether that work held the connection at some point.
    uint64_t ControlHoldsTaken() const;

    // Any thread: a control connection that a failed query ended is opened again at the
    // worker's next pass, with its after-connect steps, as after a stream drop (once the stream
    // is up). Nothing happens while a wait holds the connection.
    void ReopenControl();

    // Sleeps `delayMs`, asks the stream for its next decoded picture, then looks every `pollMs`
    // until the copy is made. True when the snapshot is ready (read it with stream()->Snapshot());
    // false when keepGoing turned false, the stream is gone, or `limitMs` (if >= 0) passed after
    // the request.
    bool WaitForSnapshot(int delayMs, int pollMs, const KeepGoing& keepGoing, int limitMs = -1);

    // Reports an event to the observer, from any thread.
    void Publish(SessionEventData what);

    // Any thread: runs `routine` on a thread of the keeper the session was started on, beside
    // its connection threads, for work that acts on the session until it ends (the head
    // upgrade's progress watcher). The routine's test turns false once the session is told to
    // stop or the keeper stops its threads. False when the session has not started, is
    // stopping, or the thread could not be made.
    bool LaunchAside(std::string name, std::function<void(const KeepGoing& keepGoing)> routine);

private:
    CameraSession(CameraEndpoint endpoint, std::shared_ptr<SessionObserver> observer, Sinks sinks);

    // StreamLink, on the stream thread.
    void OnIdentity(const CameraIdentity& identity, const StreamHello& hello) override;
    void OnHandshakeDone() override;
    void OnConnectionEnded(bool wasConnected, const std::string& reason) override;
    bool KeepSilentConnection() const override { return m_dpcActive.load(); }
    void OnSnapshot(int width, int height) override;
    // ControlLink, on the control worker or a query's thread.
    bool StreamReady() const override;
    bool CameraHasHead() const override;
    void OnControlConnected() override;
    void OnControlLost() override;
    void OnHeadVersion(const std::string& version) override;
    void OnDpcQuery(const DpcQueryOutcome& outcome) override;

    void ReleaseControl(bool answered);
    // With m_dpcMutex held: the control connection is down, and opens again at the worker's next
    // pass once the stream is up.
    void MarkControlDown();

    // Each thread's last step: lets go of its connection object and, for the last of the two,
    // reports kEnded.
    void ThreadEnded(bool streamThread);

    const uint64_t m_id;
    const CameraEndpoint m_endpoint;
    const std::shared_ptr<SessionObserver> m_observer;

    mutable std::mutex m_connectionsMutex;        // guards the two pointers below
    std::shared_ptr<CIPCameraStream> m_pCameraStream;    // cleared by the stream thread as it ends
    std::shared_ptr<CIPCameraControl> m_pCameraControl;  // cleared by the control worker as it ends

    std::atomic<bool> m_started{false};   // Start ran (owner)
    std::atomic<ThreadKeeper*> m_keeper{nullptr};   // written by Start; outlives the session
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_threadsLeft{0};    // threads started and not yet ended
    std::atomic<bool> m_dpcActive{false}; // written by the dead-pixel procedure and Disconnect

    // Guards the four below: the stream thread (a drop), the control worker (a state query)
    // and the thread of a wait (its hold) meet here.
    mutable std::mutex m_dpcMutex;
    int m_controlHolds = 0;               // waits holding the control connection
    uint64_t m_controlHoldsTaken = 0;     // holds ever taken
    bool m_streamDroppedWhileHeld = false;
    DpcStateRecord m_lastDpcState;
};

}  // namespace lv
