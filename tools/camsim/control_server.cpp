/*
 * Serves the control port. It listens, polls the listener and one client every 50 ms, and passes
 * each message framed by ControlFramer to the ControlResponder. Replies go out through SendReply
 * with the faults AimedFaults picks. A new connection replaces the current one, and connections
 * are refused while the refuse fault is set or the camera is rebooting. Each connection keeps the
 * reboot generation it began in, and the loop closes it once the state's generation differs, so a
 * reboot from either port drops it.
 */
#include "control_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "net/socket.h"
#include "control_faults.h"
#include "control_framing.h"
#include "control_responder.h"
#include "control_service.h"

namespace camsim {

namespace {

// The poll timeout also bounds how long a set stop flag or a new reboot generation waits to be
// noticed.
constexpr int kPollMs = 50;
// A client that stops reading must not wedge the camera: a reply that cannot be sent within
// this time ends the connection.
constexpr int kSendTimeoutMs = 5000;

// Port 0 lets the kernel choose, and getsockname reports the real port through boundPort. An
// unparsable address or any failed call gives -1, and a socket already opened is closed first.
int Listen(const std::string& address, uint16_t port, uint16_t& boundPort)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        return -1;
    int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    int one = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t len = sizeof addr;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(sock, 8) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(sock);
        return -1;
    }
    boundPort = ntohs(addr.sin_port);
    return sock;
}

std::string PeerText(const sockaddr_in& peer)
{
    // "?" stays if inet_ntop fails; the result reads as ip:port.
    char ip[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(peer.sin_port));
}

// The one client being served, and what the server knows of it.
// What the aimed faults have left to do in this run: they outlive the connections, as a fault
// that struck once (a power cut) is not struck again by the client's next connect.
class AimedFaults {
public:
    explicit AimedFaults(const ControlFaults& faults) : m_faults(faults), m_sparesLeft(faults.spare) {}

    // The faults that apply to the reply to `query`: none while spares are left for it.
    const ControlFaults& forReply(const lv::ControlHeader& query)
    {
        // A message is aimed when its class and command appear in only, withheld or rebootOn. The
        // first `spare` aimed messages get the default ControlFaults instead: with spare 2, the
        // third aimed query is the first to get faults. A message that is not aimed gets the full
        // set and uses no spare.
        const std::pair<int, int> key{query.msgClass, query.cmd};
        const bool aimed = m_faults.only.contains(key) || m_faults.withheld.contains(key) ||
                           m_faults.rebootOn.contains(key);
        m_spared = aimed && m_sparesLeft > 0;
        if (m_spared)
            --m_sparesLeft;
        return m_spared ? m_none : m_faults;
    }
    // Whether this message, last passed to forReply, makes the camera reboot instead.
    bool rebootsOn(const lv::ControlHeader& query)
    {
        // Reads m_spared, so it must follow forReply for the same message. A spared message never
        // reboots, and a reboot happens at most once per run.
        if (m_spared || m_rebooted || !m_faults.rebootOn.contains({query.msgClass, query.cmd}))
            return false;
        m_rebooted = true;
        return true;
    }

private:
    const ControlFaults& m_faults;
    const ControlFaults m_none;
    int m_sparesLeft;
    bool m_spared = false;
    bool m_rebooted = false;
};

class ClientConnection {
public:
    ClientConnection(JsonLog* log, ControlResponder& responder) : m_log(log), m_responder(responder) {}
    ~ClientConnection() { close("camera stopped"); }

    bool open() const { return m_sock >= 0; }
    int sock() const { return m_sock; }

    // The previous client is closed first, which logs it and abandons its images. The framer is
    // reset so leftover bytes do not join the new stream. A 5000 ms timeout becomes {5 s, 0 µs}.
    void take(int sock, const std::string& peer, uint32_t generation)
    {
        close("replaced by a new client");
        m_sock = sock;
        m_framer = ControlFramer();
        m_generation = generation;
        int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
        ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (m_log)
            m_log->event("connect", {{"peer", peer}});
    }

    void close(const char* reason)
    {
        // Closing twice does nothing more, and each real close tells the responder.
        if (m_sock < 0)
            return;
        lv::CloseSocket(m_sock);
        m_sock = -1;
        if (m_log)
            m_log->event("disconnect", {{"reason", reason}});
        m_responder.connectionEnded();
    }

    uint32_t generation() const { return m_generation; }

    // Reads what has arrived and acts on every whole message.
    void serve(AimedFaults& aimed, const std::atomic<bool>& stop, std::mt19937& random)
    {
        uint8_t buf[4096];
        // Reads at most 4096 bytes without blocking. The rest waits for the next poll round, while
        // EAGAIN and EINTR mean nothing arrived yet.
        const long got = ::recv(m_sock, buf, sizeof buf, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (got <= 0) {
            close(got == 0 ? "closed by client" : "receive failed");
            return;
        }
        std::vector<ReceivedMessage> messages;
        // One read may complete several messages and leave part of one in the framer. When the
        // bytes make no sense, the messages framed before them are still handled, and then the
        // connection is closed.
        const bool sane = m_framer.feed({buf, static_cast<size_t>(got)}, messages);
        for (const ReceivedMessage& m : messages) {
            const ControlFaults& faults = aimed.forReply(m.header);
            // forReply must run before rebootsOn, which reads what forReply decided.
            ControlAction action = aimed.rebootsOn(m.header) ? m_responder.rebootInsteadOf(m) : m_responder.handle(m);
            // If a reply cannot be sent, the connection closes and any later messages from this
            // read are dropped.
            if (action.reply &&
                SendReply(m_sock, std::move(*action.reply), m.header, faults, stop, m_log, random) ==
                    ReplyOutcome::ConnectionLost) {
                close("reply cut off");
                return;
            }
            if (action.dropConnection) {
                close("reboot");
                return;
            }
        }
        if (!sane) {
            if (m_log)
                m_log->event("nonsense", {{"bytes", HexBytes({buf, static_cast<size_t>(got)})}});
            close("nonsense header");
        }
    }

private:
    JsonLog* m_log;
    ControlResponder& m_responder;
    int m_sock = -1;
    ControlFramer m_framer;
    uint32_t m_generation = 0;   // the reboot generation the client connected in
};

}  // namespace

// The identity is applied before listening. onListening gets the bound port, which matters when
// port 0 was asked for.
int ServeControl(const ControlOptions& options, CameraState& state, const std::atomic<bool>& stop,
                 const std::function<void(uint16_t port)>& onListening)
{
    ApplyIdentity(options, state);
    std::shared_ptr<JsonLog> log = JsonLog::Open(options.logPath);
    uint16_t port = 0;
    const int listener = Listen(options.bindAddress, options.controlPort, port);
    if (listener < 0) {
        std::fprintf(stderr, "camsim: cannot listen on %s:%u for control\n", options.bindAddress.c_str(),
                     options.controlPort);
        return 1;
    }
    if (onListening)
        onListening(port);

    ControlResponder responder(options, state, log);
    // The fixed seed makes reply faults repeat from run to run.
    std::mt19937 random(0x1ab5);
    AimedFaults aimed(options.faults);
    {
        // The client lives in this block so its destructor closes it, and abandons its images,
        // before the listener closes.
        ClientConnection client(log.get(), responder);
        while (!stop) {
            // A reboot ordered anywhere (this port or the other) ends the connection.
            if (client.open() && client.generation() != state.rebootGeneration)
                client.close("reboot");

            pollfd fds[2] = {{listener, POLLIN, 0}, {client.sock(), POLLIN, 0}};
            // With no client, only the listener is polled. A timeout or a poll error goes back
            // round the loop to check stop again.
            if (::poll(fds, client.open() ? 2 : 1, kPollMs) <= 0)
                continue;

            if (fds[0].revents & POLLIN) {
                sockaddr_in peer{};
                socklen_t len = sizeof peer;
                const int sock = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
                if (sock >= 0) {
                    // A refused connection is accepted and closed at once, so the client sees it
                    // close rather than wait.
                    if (options.faults.refuse || state.rebooting()) {
                        if (log)
                            log->event("refused", {{"peer", PeerText(peer)},
                                                   {"reason", options.faults.refuse ? "refuse" : "rebooting"}});
                        lv::CloseSocket(sock);
                    } else {
                        client.take(sock, PeerText(peer), state.rebootGeneration);
                    }
                }
            }
            // POLLHUP and POLLERR also go to serve, where recv returns 0 or fails and the
            // connection closes.
            if (client.open() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                client.serve(aimed, stop, random);
        }
    }
    lv::CloseSocket(listener);
    return 0;
}

int RunControlServer(const ControlOptions& options, CameraState& state, const std::atomic<bool>& stop)
{
    // The same loop, with no listening hook.
    return ServeControl(options, state, stop, {});
}

}  // namespace camsim
