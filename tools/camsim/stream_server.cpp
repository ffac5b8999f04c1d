/*
 * Runs the stream port on one thread. Bind creates and binds the socket and listens unless refusal
 * is asked for. Run then polls for a client, serves it to the end through a StreamSession and only
 * then accepts the next, so clients never overlap. Each session gets a stop test that also trips
 * when the camera's reboot generation changes. The chunk-fault indexes advance over the whole run
 * rather than per connection, so each listed count strikes once.
 */
#include "stream_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "stream_session.h"

namespace camsim {

// Keeps references only, so the options, video library and camera state must outlive the server.
StreamServer::StreamServer(const StreamOptions& options, const VideoLibrary& video, CameraState& state)
    : m_options(options), m_video(video), m_state(state)
{
}

StreamServer::~StreamServer()
{
    // m_listen stays set when a later step of Bind fails, so the socket is closed here.
    if (m_listen >= 0)
        ::close(m_listen);
}

bool StreamServer::Bind(std::string* error)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_options.streamPort);
    // Only a numeric IPv4 address is accepted; a host name fails here.
    if (::inet_pton(AF_INET, m_options.bindAddress.c_str(), &addr.sin_addr) != 1) {
        *error = "bad bind address " + m_options.bindAddress;
        return false;
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *error = "cannot bind the stream port " + m_options.bindAddress + ":" + std::to_string(m_options.streamPort) + ": " +
                 std::strerror(errno);
        return false;
    }
    // Reads the port back for port(); it is the kernel's choice when streamPort is 0.
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // A refusing camera stops after bind: connecting is refused, yet the port stays taken. Run
    // starts listening later, or never with --refuse-stream.
    if (!m_options.faults.refuse && m_options.faults.refuseSeconds <= 0 && !StartListening()) {
        *error = std::string("listen: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool StreamServer::StartListening() { return ::listen(m_listen, 4) == 0; }

bool StreamServer::ChunkDropDue()
{
    const std::vector<uint64_t>& at = m_options.faults.dropAtChunks;
    const uint64_t received = m_state.firmwareChunks.load();
    // One index over the ascending list: with at {100, 200} and 250 chunks received, two calls
    // return true in turn, then false for good.
    if (m_chunkDropsDone >= at.size() || received < at[m_chunkDropsDone])
        return false;
    ++m_chunkDropsDone;
    if (m_log)
        m_log->event("stream-drop", {{"firmware_chunks", received}});
    return true;
}

std::chrono::microseconds StreamServer::ChunkSilenceDue()
{
    const auto& at = m_options.faults.silenceAtChunks;
    const uint64_t received = m_state.firmwareChunks.load();
    if (m_chunkSilencesDone >= at.size() || received < at[m_chunkSilencesDone].chunk)
        return std::chrono::microseconds::zero();
    const double seconds = at[m_chunkSilencesDone++].seconds;
    if (m_log)
        m_log->event("stream-silence", {{"firmware_chunks", received}, {"seconds", seconds}});
    // Truncates to whole microseconds, so 6 seconds becomes 6000000.
    return std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
}

void StreamServer::Run(const std::atomic<bool>& stop)
{
    // Opened only when a chunk fault, an aimed fault or frame logging needs it; otherwise m_log
    // stays empty and every log call below is skipped.
    if (!m_options.faults.dropAtChunks.empty() || !m_options.faults.silenceAtChunks.empty() ||
        m_options.faults.strikeOn || m_options.logFrames)
        m_log = JsonLog::Open(m_options.logPath);
    using Clock = std::chrono::steady_clock;
    const StreamFaults& f = m_options.faults;
    const auto listenAt = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(f.refuseSeconds * 1e6));
    bool listening = !f.refuse && f.refuseSeconds <= 0;

    while (!stop.load()) {
        if (!listening) {
            // A failed listen is retried after the 50 ms pause; with --refuse-stream this branch
            // only sleeps until stop.
            if (!f.refuse && Clock::now() >= listenAt && StartListening())
                listening = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        pollfd pfd{m_listen, POLLIN, 0};
        // The 100 ms timeout keeps stop checked between clients; during a session only the
        // session's own stop test sees it.
        if (::poll(&pfd, 1, 100) != 1)
            continue;
        int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (m_state.rebooting()) {
            // A rebooting camera has no stream to give.
            ::close(client);
            continue;
        }
        // A reboot after this point changes the generation, which ends the session through the
        // test below.
        const uint32_t generation = m_state.rebootGeneration.load();
        StreamSession session(client, m_options, m_video, m_state,
                              [&] { return stop.load() || m_state.rebootGeneration.load() != generation; });
        if (!m_options.faults.dropAtChunks.empty())
            session.DropWhen([this] { return ChunkDropDue(); });
        if (!m_options.faults.silenceAtChunks.empty())
            session.SilenceWhen([this] { return ChunkSilenceDue(); });
        if (m_options.logFrames && m_log) {
            // What was sent, frame by frame, to count against what the client showed.
            session.OnFrameSent([this, number = m_served.load()](const StreamSession::SentFrame& f) {
                m_log->event("frame", {{"client", number}, {"kind", f.video ? "video" : "speech"}, {"key", f.key},
                                       {"ms", f.timeMs}});
            });
        }
        if (m_log)
            session.OnAimedStrike([this](const char* kind) { m_log->event("stream-fault", {{"kind", kind}}); });
        // Blocks until the session ends, so the next client is accepted only after this one is
        // closed and counted.
        session.Run();
        ::close(client);
        ++m_served;
    }
}

}  // namespace camsim
