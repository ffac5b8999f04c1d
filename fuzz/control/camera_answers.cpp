#include "camera_answers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/trace.h"
#include "control/camera_control.h"

namespace lv::fuzz {

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_control_replies: %s\n", what);
        std::abort();
    }
}

class QuietLink : public ControlLink {
public:
    bool StreamReady() const override { return true; }
    bool CameraHasHead() const override { return true; }
    void OnControlConnected() override {}
    void OnControlLost() override {}
    void OnHeadVersion(const std::string&) override {}
    void OnDpcQuery(const DpcQueryOutcome&) override {}
};

// One listening socket for the whole run; each input gets a connection of its own.
class Listener {
public:
    Listener()
    {
        m_sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        Check(m_sock >= 0 && ::bind(m_sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                  ::listen(m_sock, 4) == 0 &&
                  ::getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0,
              "no listening socket on 127.0.0.1");
        m_port = ntohs(addr.sin_port);
    }
    uint16_t port() const { return m_port; }
    // The connection the client has just completed: it waits in the backlog already.
    int Accept() const { return ::accept4(m_sock, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }

private:
    int m_sock = -1;
    uint16_t m_port = 0;
};

uint32_t Le32(std::span<const uint8_t> b) { return b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24; }

enum class Query { kHeadVersion, kLens, kProgress, kPtzRecord, kDpcState };
constexpr int kQueries = 5;

// Asks one query. The first one of an input reads from the start of the peer's bytes, so its
// reply is checked against those bytes by their layout.
void Ask(CIPCameraControl& control, Query query, std::span<const uint8_t> sent, bool first)
{
    switch (query) {
    case Query::kHeadVersion: {
        const QueryResult<std::string> version = control.GetYTVersion();
        if (first && sent.size() >= 10) {
            char text[16];
            std::snprintf(text, sizeof text, "%d.%d", static_cast<int8_t>(sent[8]), static_cast<int8_t>(sent[9]));
            Check(version && version.value() == text, "head version other than bytes 8 and 9");
        }
        break;
    }
    case Query::kLens: {
        const QueryResult<LensCorrection> lens = control.AdjustZoom();
        if (lens && !lens->complete)
            Check(lens->value == 0 && lens->state == 0, "lens values from a short reply");
        if (first && !sent.empty())
            Check(lens && lens->complete == (sent.size() >= 8), "lens reply completeness");
        if (first && sent.size() >= 8)
            Check(static_cast<uint32_t>(lens->value) == Le32(sent) &&
                      static_cast<uint32_t>(lens->state) == Le32(sent.subspan(4)),
                  "lens value and state other than the two words");
        break;
    }
    case Query::kProgress:
        (void)control.GetYTUpgradeProgress();
        break;
    case Query::kPtzRecord: {
        const auto record = control.GetPTZInfo();
        if (first)
            Check(static_cast<bool>(record) == (sent.size() >= kPtzRecordSize), "PTZ record taken short");
        break;
    }
    case Query::kDpcState:
        (void)control.DpcProcess();
        break;
    }
}

}  // namespace

void AskCamera(std::span<const uint8_t> input)
{
    static const bool quiet = [] {
        SetTraceStream(nullptr);   // a trace line for every reply, of no use to anyone here
        return true;
    }();
    (void)quiet;
    static const Listener listener;
    static QuietLink link;
    if (input.empty())
        return;
    const unsigned pick = input[0];
    const std::span<const uint8_t> sent = input.subspan(1);

    // The peer's bytes and its end are queued before the first request goes out, so a reply
    // that stops short ends at once where the camera's would end in a time-out; the time-outs
    // below are only a bound should that ever not hold.
    ControlTimeouts timeouts;
    timeouts.recvMs = timeouts.lensMs = timeouts.dpcSearchMs = 5000;
    CIPCameraControl control("127.0.0.1", listener.port(), link, timeouts);
    Check(control.OpenSocket() == 0, "no connection to 127.0.0.1");
    const int peer = listener.Accept();
    Check(peer >= 0, "connection not accepted");
    size_t at = 0;
    while (at < sent.size()) {
        const long n = ::send(peer, sent.data() + at, sent.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            break;   // the client's buffer is full: the rest is never sent
        at += static_cast<size_t>(n);
    }
    ::shutdown(peer, SHUT_WR);

    Ask(control, static_cast<Query>(pick % kQueries), sent.first(at), true);
    Ask(control, static_cast<Query>(pick / kQueries % kQueries), sent.first(at), false);
    Ask(control, static_cast<Query>(pick / (kQueries * kQueries) % kQueries), sent.first(at), false);

    // Ended with a reset, so that neither end lingers in TIME_WAIT: a run opens many thousands
    // of connections. Where a query has shut the connection already (a receive that failed),
    // the peer's end waits out TIME_WAIT; that holds the listening port's tuples, never a port
    // a client needs.
    const linger hard{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(peer);
}

}  // namespace lv::fuzz
