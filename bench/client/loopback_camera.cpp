/*
 * Forks a camera process that turns each stream's clip into wire frames, listens on a loopback TCP
 * port and serves clients on command, talking to the parent over two pipes. The parent reads one
 * ReadyMessage with ready(), then sends a ServeCommand with serve() and reads that client's
 * FinishedMessage with finished(); every message is a raw struct on a pipe, so these calls must
 * stay in this order. Send times go into an anonymous MAP_SHARED array made before the fork, so
 * the child's writes are visible to the parent. Closing the command pipe makes the camera exit.
 */
#include "loopback_camera.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "net/socket.h"

namespace lv::bench {

namespace {

// Sent as raw bytes between two processes of the same program, so both sides share one layout; ok
// stays 0 on every failure path, and entries past the loaded streams stay 0.
struct ReadyMessage {
    int32_t ok = 0;
    uint16_t port = 0;
    int32_t frames[LoopbackCamera::kMaxStreams] = {};
};

struct ServeCommand {
    int32_t stream = 0;
    int32_t paced = 0;
};

// Stays 0 when the stream index is out of range or no client connects.
struct FinishedMessage {
    int32_t sent = 0;
};

constexpr int kAcceptTimeoutMs = 20000;
constexpr int kClientCloseTimeoutMs = 30000;
// At the 25 frames per second the header describes, this is 40 000 000 ns.
constexpr int64_t kFrameIntervalNs = 1000000000LL / kFramesPerSecond;
// The client makes its decoder and sizes the renderer after the hello; the first frame waits
// for that, as a camera's first frame would follow its hello by a moment.
constexpr int64_t kFirstFrameDelayNs = 50000000LL;

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Sleeps to an absolute CLOCK_MONOTONIC time, so a late wake-up does not push back the deadlines
// of later frames.
void SleepUntilNs(int64_t at)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(at / 1000000000LL);
    ts.tv_nsec = static_cast<long>(at % 1000000000LL);
    // clock_nanosleep returns the error number rather than setting errno; on EINTR it sleeps again
    // to the same absolute time.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Loops over partial writes and EINTR; false on an error or a write of zero bytes.
bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes; false on end of file, error or time-out (negative: wait for ever).
bool ReadAll(int fd, void* data, size_t size, int timeoutMs)
{
    auto* p = static_cast<uint8_t*>(data);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The time left is worked out again on each pass, so timeoutMs bounds the whole read;
            // with 1000 ms and half the bytes in after 600 ms, the next poll waits about 400 ms.
            if (left.count() <= 0)
                return false;
            wait = static_cast<int>(left.count());
        }
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file also ends the read, and any part of a message read so far is dropped.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// sin_port stays 0, so the kernel picks a free port, which getsockname reads back into `port`; -1
// on a bad address or a failed bind or listen.
int ListenOn(const std::string& ip, uint16_t& port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 4) != 0) {
        ::close(s);
        return -1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return s;
}

// -1 when no client comes within 20 s or accept4 fails.
int AcceptClient(int listenSock)
{
    pollfd pfd{listenSock, POLLIN, 0};
    if (::poll(&pfd, 1, kAcceptTimeoutMs) != 1)
        return -1;
    return ::accept4(listenSock, nullptr, nullptr, SOCK_CLOEXEC);
}

// The client never speaks on the stream connection; its end of file says it has gone.
void WaitForClientClose(int sock)
{
    uint8_t sink[256];
    for (;;) {
        pollfd pfd{sock, POLLIN, 0};
        if (::poll(&pfd, 1, kClientCloseTimeoutMs) != 1)
            return;
        // Anything the client sends is thrown away; 30 s of silence, end of file or an error all
        // end the wait.
        if (::recv(sock, sink, sizeof sink, 0) <= 0)
            return;
    }
}

// One client: hello, frames, then hold the connection open until the client leaves.
int ServeClient(int sock, const std::vector<test::Bytes>& frames, bool h264, bool paced, int64_t* sentNs)
{
    const auto hello = BenchHello(h264);
    if (!SendAll(sock, hello.data(), hello.size()))
        return 0;
    // Frame i is due at start + i * kFrameIntervalNs; at 25 fps frame 3 goes out 50 + 120 = 170 ms
    // after the hello.
    const int64_t start = MonotonicNs() + kFirstFrameDelayNs;
    int sent = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (paced)
            SleepUntilNs(start + static_cast<int64_t>(i) * kFrameIntervalNs);
        if (!SendAll(sock, frames[i].data(), frames[i].size()))
            break;
        // Taken once SendAll returns for the frame; i stays below maxFrames because each stream
        // holds at most that many frames.
        sentNs[i] = MonotonicNs();
        ++sent;
    }
    // The finished answer therefore comes only after the client has closed, not when the last
    // frame is out.
    WaitForClientClose(sock);
    return sent;
}

// Runs in the child and ends with _exit, so the parent state copied by fork is never torn down
// here.
[[noreturn]] void RunCamera(const std::string& ip, const std::filesystem::path& folder,
                            const std::vector<StreamRecipe>& streams, size_t maxFrames, int commands, int replies,
                            int64_t* sentNs)
{
    ReadyMessage ready;
    std::vector<std::vector<test::Bytes>> wire(streams.size());
    try {
        std::filesystem::create_directories(folder);
        // Streams past kMaxStreams get no frames; serving one of them sends the hello alone.
        for (size_t s = 0; s < streams.size() && s < LoopbackCamera::kMaxStreams; ++s) {
            test::Clip clip = test::MakeClip(folder, streams[s].clip, false);
            // Capped at maxFrames so every stamp fits the shared array.
            const size_t count = std::min(clip.frames.size(), maxFrames);
            for (size_t i = 0; i < count; ++i)
                wire[s].push_back(WireFrame(clip.frames[i], streams[s].h264));
            ready.frames[s] = static_cast<int32_t>(count);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camera: %s\n", e.what());
        WriteAll(replies, &ready, sizeof ready);
        ::_exit(1);
    }
    const int listenSock = ListenOn(ip, ready.port);
    ready.ok = listenSock >= 0 ? 1 : 0;
    WriteAll(replies, &ready, sizeof ready);
    if (listenSock < 0)
        ::_exit(1);

    ServeCommand command;
    // Blocks with no time-out; end of file on the command pipe, from the parent's close, ends the
    // loop.
    while (ReadAll(commands, &command, sizeof command, -1)) {
        FinishedMessage finished;
        const auto s = static_cast<size_t>(command.stream);
        if (s < wire.size()) {
            // Stamps are zeroed first, so a frame that was not sent reads 0.
            std::fill(sentNs, sentNs + maxFrames, 0);
            const int client = AcceptClient(listenSock);
            if (client >= 0) {
                finished.sent = ServeClient(client, wire[s], streams[s].h264, command.paced != 0, sentNs);
                ::close(client);
            }
        }
        // One answer per command even when nothing was served keeps the reply pipe in step with
        // finished().
        WriteAll(replies, &finished, sizeof finished);
    }
    ::close(listenSock);
    ::_exit(0);
}

}  // namespace

// maxFrames is raised to at least 1 so the mapping never has zero size.
LoopbackCamera::LoopbackCamera(std::string ip, std::filesystem::path folder, std::vector<StreamRecipe> streams,
                               int maxFrames)
    : m_ip(std::move(ip)), m_stampCount(static_cast<size_t>(std::max(maxFrames, 1)))
{
    void* shared = ::mmap(nullptr, m_stampCount * sizeof(int64_t), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // Any early return leaves m_replies at -1, so ready() and finished() then fail.
    if (shared == MAP_FAILED)
        return;
    m_sentNs = static_cast<int64_t*>(shared);
    int commands[2], replies[2];
    if (::pipe2(commands, O_CLOEXEC) != 0)
        return;
    if (::pipe2(replies, O_CLOEXEC) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        return;
    }
    std::fflush(nullptr);   // nothing buffered here may be written twice
    m_pid = ::fork();
    // The child closes the ends it does not use; with its own write end of the command pipe open
    // it would never see end of file.
    if (m_pid == 0) {
        ::close(commands[1]);
        ::close(replies[0]);
        RunCamera(m_ip, folder, streams, m_stampCount, commands[0], replies[1], m_sentNs);
    }
    ::close(commands[0]);
    ::close(replies[1]);
    if (m_pid < 0) {
        ::close(commands[1]);
        ::close(replies[0]);
        return;
    }
    m_commands = commands[1];
    m_replies = replies[0];
}

// Closing the command pipe gives the child end of file; it then gets 300 polls of 10 ms (about 3
// s) to exit before SIGKILL, for example while it waits up to 30 s for a client to close.
LoopbackCamera::~LoopbackCamera()
{
    if (m_commands >= 0)
        ::close(m_commands);   // the camera's command read ends: it leaves
    if (m_pid > 0) {
        int status = 0;
        bool gone = false;
        for (int i = 0; i < 300 && !gone; ++i) {
            gone = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!gone) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    // Closed only after the child has been reaped.
    if (m_replies >= 0)
        ::close(m_replies);
    if (m_sentNs)
        ::munmap(m_sentNs, m_stampCount * sizeof(int64_t));
}

// Reads the first message on the reply pipe, so it must be called once, before any finished();
// m_frames always gets kMaxStreams entries.
bool LoopbackCamera::ready(int timeoutMs)
{
    if (m_replies < 0)
        return false;
    ReadyMessage message;
    if (!ReadAll(m_replies, &message, sizeof message, timeoutMs) || !message.ok)
        return false;
    m_port = message.port;
    m_frames.assign(std::begin(message.frames), std::end(message.frames));
    return true;
}

bool LoopbackCamera::serve(size_t index, bool paced)
{
    const ServeCommand command{static_cast<int32_t>(index), paced ? 1 : 0};
    return m_commands >= 0 && WriteAll(m_commands, &command, sizeof command);
}

// -1 on time-out or when the camera has closed its end.
int LoopbackCamera::finished(int timeoutMs)
{
    FinishedMessage message;
    if (m_replies < 0 || !ReadAll(m_replies, &message, sizeof message, timeoutMs))
        return -1;
    return message.sent;
}

// 0 for an index out of range or when the mapping failed.
int64_t LoopbackCamera::sentAtNs(int i) const
{
    if (!m_sentNs || i < 0 || static_cast<size_t>(i) >= m_stampCount)
        return 0;
    return m_sentNs[i];
}

}  // namespace lv::bench
