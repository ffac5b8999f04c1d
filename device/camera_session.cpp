/*
 * Runs one camera's stream and control connections as a session. Create builds both connection
 * objects. Start launches each object's Run on the owner's ThreadKeeper, and each thread ends by
 * clearing its own pointer in ThreadEnded; the last of the two publishes kEnded. The connection
 * objects call back through the StreamLink and ControlLink interfaces, and the session relays what
 * they report to its observer as SessionEvents. m_connectionsMutex guards only the two connection
 * pointers, which callers copy out and use without the lock. m_dpcMutex guards the control holds,
 * the drop flag and the last dead-pixel result, so a stream drop during a hold leaves the control
 * connection alone until ReleaseControl settles it.
 */
#include "device/camera_session.h"

#include <chrono>
#include <utility>

namespace lv {

namespace {
// Shared by every session in the process: ids start at 1 and each constructed session takes the
// next one.
std::atomic<uint64_t> g_nextSessionId{1};
}  // namespace

std::shared_ptr<CameraSession> CameraSession::Create(CameraEndpoint endpoint, std::shared_ptr<SessionObserver> observer,
                                                     Sinks sinks)
{
    // The constructor is private, so std::make_shared cannot reach it. The session must be owned
    // by a shared_ptr, because Start and LaunchAside call shared_from_this.
    return std::shared_ptr<CameraSession>(new CameraSession(std::move(endpoint), std::move(observer), sinks));
}

// The connection objects are built after m_endpoint because of declaration order, so reading its
// address, ports and timeouts here is valid.
CameraSession::CameraSession(CameraEndpoint endpoint, std::shared_ptr<SessionObserver> observer, Sinks sinks)
    : m_id(g_nextSessionId.fetch_add(1)),
      m_endpoint(std::move(endpoint)),
      m_observer(std::move(observer)),
      m_pCameraStream(std::make_shared<CIPCameraStream>(m_endpoint.ip, m_endpoint.streamPort, m_endpoint.udpPort,
                                                        static_cast<StreamLink&>(*this), sinks)),
      m_pCameraControl(std::make_shared<CIPCameraControl>(m_endpoint.ip, m_endpoint.controlPort,
                                                          static_cast<ControlLink&>(*this),
                                                          m_endpoint.controlTimeouts))
{
}

CameraSession::~CameraSession() = default;

bool CameraSession::Start(ThreadKeeper& keeper)
{
    // Only the first caller sees false and goes on, even across threads. A Start that failed still
    // counts, so it cannot be retried.
    if (m_started.exchange(true))
        return false;
    m_keeper.store(&keeper);
    // The thread bodies capture this strong pointer, which keeps the session alive until
    // ThreadEnded. The stop callback holds only a weak pointer, so it neither extends the
    // session's life nor acts once the session is gone.
    const std::shared_ptr<CameraSession> self = shared_from_this();
    const std::weak_ptr<CameraSession> weak = self;
    auto stopper = [weak] {
        if (auto session = weak.lock())
            session->Stop();
    };
    std::shared_ptr<CIPCameraStream> stream = this->stream();
    std::shared_ptr<CIPCameraControl> control = this->control();
    // Stream first: the control connection waits for its handshake anyway.
    m_threadsLeft.store(1);
    if (!keeper.Launch("stream " + m_endpoint.ip,
                       [self, stream]() mutable {
                           stream->Run();
                           // Dropping the thread's own copy first lets ThreadEnded's reset be the
                           // one that destroys the object, unless a user still holds a copy.
                           stream.reset();
                           self->ThreadEnded(true);
                       },
                       stopper)) {
        // Nothing was launched, so the count goes back to 0 and no kEnded will follow.
        m_threadsLeft.store(0);
        return false;
    }
    m_threadsLeft.store(2);
    if (!keeper.Launch("control " + m_endpoint.ip,
                       [self, control]() mutable {
                           control->Run();
                           control.reset();
                           self->ThreadEnded(false);
                       },
                       stopper)) {
        // Without its control worker the session cannot work; its stream thread is told to end.
        std::lock_guard lock(m_connectionsMutex);
        // No control thread will ever clear this pointer, so it is cleared here.
        m_pCameraControl.reset();
        // Example: the count goes from 2 to 1 here; when the stopped stream thread ends,
        // ThreadEnded takes it from 1 to 0 and publishes kEnded.
        m_threadsLeft.fetch_sub(1);
        // The stream thread may already have ended and cleared its pointer.
        if (m_pCameraStream)
            m_pCameraStream->Stop();
        return false;
    }
    return true;
}

void CameraSession::Stop()
{
    // Set first, so that LaunchAside refuses new work and running aside routines see their test
    // turn false.
    m_stopRequested.store(true);
    if (const std::shared_ptr<CIPCameraControl> control = this->control())
        control->Stop();
    if (const std::shared_ptr<CIPCameraStream> stream = this->stream())
        stream->Stop();
}

std::shared_ptr<CIPCameraStream> CameraSession::stream() const
{
    // The copy is taken under the lock, so the object stays alive for the caller even if its
    // thread clears the member right after.
    std::lock_guard lock(m_connectionsMutex);
    return m_pCameraStream;
}

std::shared_ptr<CIPCameraControl> CameraSession::control() const
{
    std::lock_guard lock(m_connectionsMutex);
    return m_pCameraControl;
}

void CameraSession::ThreadEnded(bool streamThread)
{
    // A shared_ptr<void> can hold either object, and it still runs the right destructor through
    // the deleter it took over.
    std::shared_ptr<void> last;
    {
        std::lock_guard lock(m_connectionsMutex);
        // Let go outside the lock: the object's destructor closes its socket and writes its
        // trace line, and users that loaded the pointer keep their copy until they are done.
        if (streamThread)
            last = std::move(m_pCameraStream);
        else
            last = std::move(m_pCameraControl);
    }
    last.reset();
    // fetch_sub returns the value before the decrement, so only the thread that takes the count
    // from 1 to 0 publishes kEnded.
    if (m_threadsLeft.fetch_sub(1) == 1)
        Publish(StatusEvent{SessionStatus::kEnded, {}, false});
}

void CameraSession::Publish(SessionEventData what)
{
    // With no observer, events are dropped.
    if (m_observer)
        m_observer->OnSessionEvent(SessionEvent{m_id, std::move(what)});
}

bool CameraSession::LaunchAside(std::string name, std::function<void(const KeepGoing&)> routine)
{
    ThreadKeeper* keeper = m_keeper.load();
    // The keeper is null before Start. After Stop, no new aside thread is started.
    if (!keeper || m_stopRequested.load())
        return false;
    // Each routine gets its own flag, set by the keeper's stop callback, so the keeper can end one
    // routine without Stop.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<CameraSession> self = shared_from_this();
    return keeper->Launch(
        std::move(name),
        [self, stopped, routine = std::move(routine)] {
            // The test stays true until either the keeper stops this thread or the session is told
            // to stop.
            routine([&] { return !stopped->load() && !self->m_stopRequested.load(); });
        },
        [stopped] { stopped->store(true); });
}

bool CameraSession::WaitForSnapshot(int delayMs, int pollMs, const KeepGoing& keepGoing, int limitMs)
{
    if (!SleepWhile(delayMs, keepGoing))
        return false;
    const std::shared_ptr<CIPCameraStream> stream = this->stream();
    if (!stream)
        return false;
    stream->RequestSnapshot();
    // The deadline is computed even for a negative limit, but it is only checked when limitMs is
    // at least 0. Example: with limitMs 500 and pollMs 50, about ten polls fit before it returns
    // false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (stream->SnapshotPending()) {
        if (limitMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        // It also gives up when the stream's run flag has dropped, since no picture will come.
        if (!SleepWhile(pollMs, keepGoing) || !stream->m_bRun)
            return false;
    }
    return true;
}

void CameraSession::OnIdentity(const CameraIdentity& identity, const StreamHello& hello)
{
    Publish(IdentityEvent{identity, hello.width, hello.height, hello.isH264()});
}

void CameraSession::OnHandshakeDone()
{
    // The control worker connects at its next 40 ms pass.
    if (const std::shared_ptr<CIPCameraControl> control = this->control())
        control->m_nTick = CIPCameraControl::kConnectTick;
    Publish(StatusEvent{SessionStatus::kStreamUp, {}, false});
}

void CameraSession::OnConnectionEnded(bool wasConnected, const std::string& reason)
{
    bool held = false;
    {
        std::lock_guard lock(m_dpcMutex);
        // While any hold exists, only the flag is set; ReleaseControl acts on it when the last
        // hold goes.
        if (m_controlHolds > 0) {
            // A wait reads the control socket: it stays, and the hold's end settles what the
            // drop means for it.
            m_streamDroppedWhileHeld = true;
            held = true;
        } else if (const std::shared_ptr<CIPCameraControl> control = this->control(); control && control->m_bConnected) {
            // The control connection opens again after the next handshake.
            control->m_bConnected = 0;
        }
    }
    // The held flag tells the observer that the control connection stays open through this drop.
    Publish(StatusEvent{SessionStatus::kStreamDown, reason, wasConnected, held});
}

void CameraSession::ReopenControl()
{
    std::lock_guard lock(m_dpcMutex);
    // During a hold the request is dropped outright; unlike a stream drop, nothing is recorded for
    // the release.
    if (m_controlHolds == 0)
        MarkControlDown();
}

void CameraSession::MarkControlDown()
{
    if (const std::shared_ptr<CIPCameraControl> control = this->control()) {
        control->m_bConnected = 0;
        // If the stream is not up, the tick is left alone and OnHandshakeDone sets it after the
        // next handshake.
        if (StreamReady())
            control->m_nTick = CIPCameraControl::kConnectTick;
    }
}

void CameraSession::OnSnapshot(int width, int height) { Publish(SnapshotEvent{width, height}); }

bool CameraSession::StreamReady() const
{
    const std::shared_ptr<CIPCameraStream> stream = this->stream();
    return stream && stream->m_bConnected;
}

bool CameraSession::CameraHasHead() const
{
    const std::shared_ptr<CIPCameraStream> stream = this->stream();
    return stream && stream->m_bPTZ;
}

void CameraSession::OnControlConnected() { Publish(StatusEvent{SessionStatus::kControlUp, {}, false}); }

void CameraSession::OnControlLost()
{
    Publish(StatusEvent{SessionStatus::kControlDown, "control port " + std::to_string(m_endpoint.controlPort) +
                                                         " closed by the camera", true});
}

void CameraSession::OnHeadVersion(const std::string& version) { Publish(HeadVersionEvent{version}); }

void CameraSession::OnDpcQuery(const DpcQueryOutcome& outcome)
{
    // The kAsking event only announces the query, so only finished queries advance the count.
    // Example: the first finished query stores number 1.
    if (outcome.stage != DpcQueryOutcome::Stage::kAsking) {
        std::lock_guard lock(m_dpcMutex);
        m_lastDpcState = {m_lastDpcState.number + 1, outcome};
    }
    Publish(DpcStateEvent{outcome});
}

CameraSession::DpcStateRecord CameraSession::LastDpcState() const
{
    std::lock_guard lock(m_dpcMutex);
    return m_lastDpcState;
}

CameraSession::ControlHold::ControlHold(CameraSession& session) : m_session(&session)
{
    std::lock_guard lock(session.m_dpcMutex);
    // m_controlHoldsTaken never goes down, so a caller comparing it before and after its work sees
    // any hold taken in between.
    ++session.m_controlHolds;
    ++session.m_controlHoldsTaken;
}

uint64_t CameraSession::ControlHoldsTaken() const
{
    std::lock_guard lock(m_dpcMutex);
    return m_controlHoldsTaken;
}

CameraSession::ControlHold::~ControlHold() { Release(false); }

void CameraSession::ControlHold::Release(bool answered)
{
    // The exchange makes Release one-shot: an explicit Release followed by the destructor releases
    // only once.
    if (CameraSession* session = std::exchange(m_session, nullptr))
        session->ReleaseControl(answered);
}

void CameraSession::ReleaseControl(bool answered)
{
    std::lock_guard lock(m_dpcMutex);
    // Example: two holds, and the stream drops. The first release leaves the count at 1 and
    // returns with the flag kept. The second release, with answered false, takes the count to 0,
    // clears the flag and marks the control connection down. With answered true the flag is still
    // cleared, but the connection is kept.
    if (--m_controlHolds > 0 || !std::exchange(m_streamDroppedWhileHeld, false) || answered)
        return;
    // The drop is taken as it came: the control connection is down, and opens again at the
    // worker's next pass if the stream is back already, else after the next handshake.
    MarkControlDown();
}

}  // namespace lv
