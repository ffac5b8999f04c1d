/*
 * Sends one control reply through whatever faults the options ask for, and provides a sleep that
 * gives way to the stop flag. SendReply checks the faults in a fixed order. A reply outside a
 * non-empty only set goes out untouched, and silence or a withheld query sends nothing. After that
 * come the delay, the garbage overwrite, the half send and the split send, so garbage can combine
 * with either of the last two.
 */
#include "control_faults.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "net/socket.h"

namespace camsim {

// Sleeps in steps of at most 10 ms, so a set stop ends the wait within about one step; the last
// step is cut to the time left.
void SleepUnlessStopped(int ms, const std::atomic<bool>& stop)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(10), until - std::chrono::steady_clock::now()));
}

ReplyOutcome SendReply(int sock, std::vector<uint8_t> reply, const lv::ControlHeader& query,
                       const ControlFaults& faults, const std::atomic<bool>& stop, JsonLog* log,
                       std::mt19937& random)
{
    const std::string command = std::to_string(query.msgClass) + ":" + std::to_string(query.cmd);
    auto note = [&](const char* kind) {
        if (log)
            log->event("fault", {{"kind", kind}, {"command", command}, {"reply_len", reply.size()}});
    };

    // Outside the only set no fault applies at all, not even silence or the delay.
    if (!faults.only.empty() && !faults.only.contains({query.msgClass, query.cmd}))
        return lv::SendAll(sock, reply.data(), reply.size()) ? ReplyOutcome::Sent : ReplyOutcome::ConnectionLost;
    if (faults.silent || faults.withheld.contains({query.msgClass, query.cmd})) {
        note("withheld");
        return ReplyOutcome::Withheld;
    }
    if (faults.replyDelayMs > 0)
        SleepUnlessStopped(faults.replyDelayMs, stop);
    if (faults.garbage) {
        note("garbage");
        for (uint8_t& b : reply)
            b = static_cast<uint8_t>(random());
    }
    if (faults.closeMidReply) {
        note("close mid-reply");
        // Sends half the reply, rounded down, so a 9-byte reply sends 4 bytes. The send's result
        // is ignored because the connection is reported lost either way.
        lv::SendAll(sock, reply.data(), reply.size() / 2);
        return ReplyOutcome::ConnectionLost;
    }
    if (faults.splitReplies <= 0)
        return lv::SendAll(sock, reply.data(), reply.size()) ? ReplyOutcome::Sent : ReplyOutcome::ConnectionLost;

    // Pieces with a pause between them, so that they reach the client as separate receives.
    const size_t piece = static_cast<size_t>(faults.splitReplies);
    // A 20-byte reply in pieces of 8 goes out as 8, 8 and 4 bytes, with a 2 ms pause before the
    // second and third pieces.
    for (size_t at = 0; at < reply.size(); at += piece) {
        if (at > 0)
            SleepUnlessStopped(2, stop);
        if (!lv::SendAll(sock, reply.data() + at, std::min(piece, reply.size() - at)))
            return ReplyOutcome::ConnectionLost;
    }
    return ReplyOutcome::Sent;
}

}  // namespace camsim
