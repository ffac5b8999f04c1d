/*
 * Serves one stream client. Run sends the hello and any dome preamble through a StreamWriter, then
 * loops: each pass picks whichever of the video or speech clocks is due, waits for it, and writes
 * one framed media block whose header carries its time since the session began. Faults from the
 * options and from the DropWhen and SilenceWhen hooks are checked before each frame. They can
 * replace the frame with a pause, an endless run of random bytes, an oversized frame of zero
 * filler, or half a frame and a close. The picture's look follows the camera state's IR-cut and
 * light flags and changes only at key frames.
 */
#include "stream_session.h"

#include <algorithm>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "control/protocol.h"
#include "media_speech.h"
#include "stream_handshake.h"
#include "stream_writer.h"

namespace camsim {
namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

// Speech blocks are due every 128 ms of stream time; Run interleaves them with video by comparing
// the two next-due times.
constexpr auto kSpeechPeriod = Micros(128000);
// A camera that falls this far behind (a slow client, a stall) drops what it owes and carries
// on from the next key frame at the present time.
constexpr auto kMaxLag = std::chrono::milliseconds(1000);
// SendGarbage writes random blocks of this size, one per video period.
constexpr size_t kGarbageChunk = 32 * 1024;
// SendOversized writes its zero filler in pieces of at most this size, one per video period.
constexpr size_t kFillerChunk = 64 * 1024;

}  // namespace

StreamSession::StreamSession(int sock, const StreamOptions& options, const VideoLibrary& video, const CameraState& state,
                             std::function<bool()> abort)
    : m_sock(sock), m_options(options), m_video(video), m_state(state), m_abort(std::move(abort))
{
}

// Returns only when a write or a wait fails, so Run always ends the session after calling it; the
// block is refilled from m_random on every pass.
void StreamSession::SendGarbage(StreamWriter& out, std::chrono::microseconds period)
{
    // Random bytes at about a video stream's pace until the client gives up on them.
    std::vector<uint8_t> junk(kGarbageChunk);
    for (;;) {
        for (auto& b : junk)
            b = static_cast<uint8_t>(m_random());
        if (!out.Write(junk.data(), junk.size()) || !out.WaitUntil(Clock::now() + period))
            return;
    }
}

// Writes a video header that announces oversizeLength payload bytes, then that many zero bytes.
// True once all have gone out; false when the client left or abort said so. Example: a length of
// 150000 goes out as 65536, 65536 and 18928 bytes, one video period apart.
bool StreamSession::SendOversized(StreamWriter& out, uint32_t timeMs, std::chrono::microseconds period)
{
    const uint32_t length = m_options.faults.oversizeLength;
    const auto header = BuildMediaHeader(lv::kMediaVideo, length, timeMs);
    if (!out.Write(header.data(), header.size()))
        return false;
    // Filler in large pieces: a client with a bounded buffer fills it without seeing a whole
    // frame, and must give up.
    std::vector<uint8_t> filler(kFillerChunk, 0);
    for (uint64_t left = length; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, filler.size()));
        if (!out.Write(filler.data(), n) || !out.WaitUntil(Clock::now() + period))
            return false;
        left -= n;
    }
    return true;
}

SessionEnd StreamSession::Run()
{
    const StreamOptions& o = m_options;
    const StreamFaults& f = o.faults;
    StreamWriter out(m_sock, f, m_abort);
    // Sorts a failed write or wait: if abort now says stop, the session was stopped; otherwise the
    // client is taken to have gone.
    auto lost = [this] { return m_abort() ? SessionEnd::kAborted : SessionEnd::kClientLeft; };

    std::unique_ptr<SpeechSource> speech;
    if (o.audio) {
        std::string error;
        // When audio is asked for and no speech source can be made, the session fails before a
        // single byte is sent.
        speech = SpeechSource::Make(o, &error);
        if (!speech)
            return SessionEnd::kFailed;
    }

    // Time zero for every header timestamp, and the first due time of both video and speech.
    const Clock::time_point start = Clock::now();
    const auto hello = BuildHello(o);
    if (!out.Write(hello.data(), hello.size()))
        return lost();
    const std::vector<uint8_t> preamble = BuildDomePreamble(o);
    if (!preamble.empty() && !out.Write(preamble.data(), preamble.size()))
        return lost();
    // A dome without a preamble is told apart by its first frame's length word, which must
    // then exceed 256.
    const bool firstFrameMustBeLong = lv::ExpectsDomePreamble(o.identity[2]) && !o.preamble;

    // Integer division: 25 fps gives 40000 µs and 30 fps gives 33333 µs.
    const Micros videoPeriod(1000000 / o.fps);
    Clock::time_point nextVideo = start, nextSpeech = start;
    int videoIndex = o.StartFrame();
    // The starting look comes from the current IR-cut and light flags; if that look's frames are
    // not ready yet, the library's first state is shown instead.
    int look = LookState(m_state.irCut.load(), m_state.lightOff.load());
    if (!m_video.ready(look))
        look = m_video.firstState();
    // Forces a jump to the next key frame before the next video frame. It is set after every break
    // in the pace: silence, lag or an oversized frame.
    bool needKey = false;
    // framesSent counts each whole media frame, video or speech, plus the oversized one; videoSent
    // counts video frames only and drives corruptEvery.
    int64_t framesSent = 0, videoSent = 0;
    const bool silence = f.silenceSeconds > 0;
    // Aimed faults (--fault-stream-on) count from the moment their message has come.
    const bool aimed = f.strikeOn.has_value();
    // Without an aimed fault the faults are armed from the start; with one, they wait for the
    // named message to arrive.
    bool armed = !aimed;
    int64_t armedFrames = 0;   // frames sent whole since then
    auto tell = [this, aimed](const char* kind) {
        if (aimed && m_onAimedStrike)
            m_onAimedStrike(kind);
    };
    // The span starts silenceAfterSeconds after `from` and lasts silenceSeconds. Example: 2.5 and
    // 4 from start give 2.5 s to 6.5 s.
    auto silenceSpan = [&f](Clock::time_point from) {
        const Clock::time_point begin = from + Micros(static_cast<int64_t>(f.silenceAfterSeconds * 1e6));
        return std::make_pair(begin, begin + Micros(static_cast<int64_t>(f.silenceSeconds * 1e6)));
    };
    auto [silenceFrom, silenceTo] = silenceSpan(start);
    // An aimed silence stays pending until the strike arms it, and arming moves its span to start
    // from the arrival time.
    bool silenceDone = !silence || aimed;
    std::vector<uint8_t> frame;
    std::array<uint8_t, kSpeechBlockBytes> codes;

    // Milliseconds since start; the cast keeps the count modulo 2^32.
    auto timeMs = [start](Clock::time_point t) {
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count());
    };

    for (;;) {
        if (m_abort())
            return SessionEnd::kAborted;
        Clock::time_point now = Clock::now();

        // Checked on every pass, so arming waits at most one wait slice after the message arrives.
        if (!armed && m_state.hasReceived(f.strikeOn->first, f.strikeOn->second)) {
            armed = true;
            std::tie(silenceFrom, silenceTo) = silenceSpan(now);
            silenceDone = !silence;
        }
        // Nothing is sent for the whole span; WaitUntil still drains client input and watches
        // abort. Afterwards both clocks restart at the present and a key frame is needed, so the
        // missed frames are never sent in a burst.
        if (!silenceDone && now >= silenceFrom) {
            tell("silence");
            if (!out.WaitUntil(silenceTo))
                return lost();
            silenceDone = true;
            nextVideo = nextSpeech = Clock::now();
            needKey = true;
            continue;
        }
        // Due is the earliest pending deadline; including silenceFrom wakes the loop in time to
        // begin the silence.
        Clock::time_point due = o.audio ? std::min(nextVideo, nextSpeech) : nextVideo;
        if (!silenceDone)
            due = std::min(due, silenceFrom);
        if (due > now) {
            // After a wait the loop starts over, so abort, arming and silence are checked again
            // before anything is sent.
            if (!out.WaitUntil(due))
                return lost();
            continue;
        }
        // Example: a client that stops reading for 1.5 s leaves `due` 1.5 s behind, so both clocks
        // jump to now and video resumes at a key frame rather than sending 1.5 s of catch-up
        // frames back to back.
        if (now - due > kMaxLag) {
            nextVideo = nextSpeech = now;
            needKey = true;
        }

        // Faults that strike in place of the next frame.
        if (m_silenceDue) {
            // A positive length from the hook pauses in place of this frame, then restarts the
            // clocks as the timed silence does.
            if (const Micros quiet = m_silenceDue(); quiet.count() > 0) {
                if (!out.WaitUntil(Clock::now() + quiet))
                    return lost();
                nextVideo = nextSpeech = Clock::now();
                needKey = true;
                continue;
            }
        }
        // Counted from arming when aimed, otherwise from the first frame. Once the count matches,
        // the rest of the session is garbage.
        if (armed && (aimed ? armedFrames : framesSent) == f.garbageAfter) {
            tell("garbage");
            SendGarbage(out, videoPeriod);
            return lost();
        }
        // Counts all frames whether armed or not. The oversized frame itself bumps framesSent, so
        // the fault strikes once.
        if (framesSent == f.oversizeAfter) {
            if (!SendOversized(out, timeMs(now), videoPeriod))
                return lost();
            ++framesSent;
            nextVideo = nextSpeech = Clock::now();
            needKey = true;
            continue;
        }

        // Video wins a tie; without audio every pass is a video turn.
        const bool videoTurn = !o.audio || nextVideo <= nextSpeech;
        frame.clear();
        SentFrame sent{videoTurn, false, 0};
        if (videoTurn) {
            int wanted = LookState(m_state.irCut.load(), m_state.lightOff.load());
            if (!m_video.ready(wanted))
                wanted = look;   // still being encoded: the old look stays a little longer
            if (wanted != look || needKey) {
                // The new look's loop can only be entered at a key frame: jump to the next one.
                videoIndex = m_video.NextKeyIndex(videoIndex);
                look = wanted;
                needKey = false;
            }
            const EncodedFrame& ef = m_video.frame(look, videoIndex);
            // Frames that are not key frames carry the not-decodable bit in their media type; the
            // length word counts the payload only.
            const auto header = BuildMediaHeader(static_cast<uint8_t>(ef.key ? lv::kMediaVideo : lv::kMediaVideo | lv::kNotDecodableBit),
                                                 static_cast<uint32_t>(ef.bytes.size()), timeMs(nextVideo));
            frame.assign(header.begin(), header.end());
            frame.insert(frame.end(), ef.bytes.begin(), ef.bytes.end());
            sent.key = ef.key;
            sent.timeMs = timeMs(nextVideo);
            ++videoSent;
            // With corruptEvery at 10, the 10th, 20th and later video frames have their payload
            // scrambled after its first 8 bytes (or after all of them if it is shorter). The
            // header stays intact.
            if (f.corruptEvery > 0 && videoSent % f.corruptEvery == 0)
                for (size_t i = lv::kFrameHeaderSize + std::min<size_t>(8, ef.bytes.size()); i < frame.size(); ++i)
                    frame[i] = static_cast<uint8_t>(m_random());
            videoIndex = (videoIndex + 1) % m_video.loopFrames();
            // Advanced from its own due time, not from now, so send time does not make the pace
            // drift.
            nextVideo += videoPeriod;
        } else {
            // A speech block that cannot be produced ends the session as failed.
            if (!speech->NextBlock(codes))
                return SessionEnd::kFailed;
            const auto header = BuildMediaHeader(lv::kMediaSpeech, kSpeechBlockBytes, timeMs(nextSpeech));
            sent.timeMs = timeMs(nextSpeech);
            frame.assign(header.begin(), header.end());
            frame.insert(frame.end(), codes.begin(), codes.end());
            nextSpeech += kSpeechPeriod;
        }
        // Pads only the very first frame, and only when its payload is at or under the limit. The
        // payload is zero-filled to one byte past the limit and the length word at byte 4 is
        // rewritten to match.
        if (firstFrameMustBeLong && framesSent == 0 && frame.size() - lv::kFrameHeaderSize <= lv::kPreambleWordLimit) {
            // Trailing zero bytes after the last unit are allowed by both byte-stream formats.
            frame.resize(lv::kFrameHeaderSize + lv::kPreambleWordLimit + 1, 0);
            lv::PutU32(frame.data() + 4, lv::kPreambleWordLimit + 1);
        }

        // Counted the same way as garbageAfter: from arming when aimed, otherwise from the first
        // frame.
        const bool closeNow = armed && (aimed ? armedFrames : framesSent) == f.closeMidFrameAfter;
        if (closeNow)
            tell("close mid-frame");
        if (closeNow || (m_dropDue && m_dropDue())) {
            // The whole header plus half the payload, rounded down; a 1000-byte payload sends 500
            // of its bytes. The write's result does not matter, since the session closes either
            // way.
            const size_t half = lv::kFrameHeaderSize + (frame.size() - lv::kFrameHeaderSize) / 2;
            out.Write(frame.data(), half);
            return SessionEnd::kFaultClosed;
        }
        if (!out.Write(frame.data(), frame.size()))
            return lost();
        // Counters and the OnFrameSent callback move only after a whole write, so the callback
        // never hears of a partly sent frame.
        ++framesSent;
        if (m_sent)
            m_sent(sent);
        if (armed)
            ++armedFrames;
    }
}

}  // namespace camsim
