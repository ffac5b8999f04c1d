/*
 * Turns the stream side's command-line text into StreamOptions. RegisterStreamOptions gives the
 * Cli one parser per option, each a lambda that holds a reference into the options, so the options
 * object must outlive parsing. Most parsers write their field only when the value checks out and
 * return false otherwise. The numeric ones share IntoRange and SecondsInto, and the compound ones
 * use ParseSize, ParseIdentity, ParseSilence and ParseSplit. ValidateStreamOptions runs afterwards
 * for what single options cannot check, and several options write the same field, so they
 * overwrite one another.
 */
#include "stream_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <type_traits>

#include "base/option_value.h"
#include "control_options.h"

namespace camsim {
namespace {

using lv::ParseOptionNumber;

// Builds a parser that reads a whole number, accepts it only within lo..hi inclusive and then
// casts it to T. The cast does not check, so every call passes bounds that fit T, and target must
// outlive parsing because the lambda keeps a reference to it.
template <typename T>
std::function<bool(const std::string&)> IntoRange(T& target, long long lo, long long hi)
{
    return [&target, lo, hi](const std::string& text) {
        auto v = ParseOptionNumber<long long>(text);
        // A rejected value leaves target as it was: --stream-port=70000 fails here and the port
        // keeps its earlier value.
        if (!v || *v < lo || *v > hi)
            return false;
        target = static_cast<T>(*v);
        return true;
    };
}

// Works like IntoRange for a seconds value: any number from 0 to 86400 inclusive, stored as given.
std::function<bool(const std::string&)> SecondsInto(double& target)
{
    return [&target](const std::string& text) {
        auto v = ParseOptionNumber<double>(text);
        if (!v || *v < 0 || *v > 86400)
            return false;
        target = *v;
        return true;
    };
}

// A stream drop in the middle of a long operation on the control port.
void RegisterStreamDropAtChunk(Cli& cli, StreamFaults& f)
{
    cli.option("fault-stream-drop-at-chunk", "N",
               "stream port: once the control port has received N firmware data messages (all images, "
               "counted over the run), send half of the next frame and close (repeatable; each strikes once)",
               [&f](const std::string& v) {
                   auto n = ParseOptionNumber<uint64_t>(v);
                   // Counts above 2^40 are refused. Zero is accepted, and such a drop is due the
                   // first time it is checked.
                   if (!n || *n > (uint64_t{1} << 40))
                       return false;
                   f.dropAtChunks.push_back(*n);
                   // Kept ascending so StreamServer::ChunkDropDue can walk the list with one
                   // index. A repeated N stays as two entries and so strikes twice.
                   std::sort(f.dropAtChunks.begin(), f.dropAtChunks.end());
                   return true;
               });
}

// A stream that falls silent in the middle of a long operation on the control port.
void RegisterStreamSilenceAtChunk(Cli& cli, StreamFaults& f)
{
    cli.option("fault-stream-silence-at-chunk", "N[:SECONDS]",
               "stream port: once the control port has received N firmware data messages, send nothing for "
               "SECONDS (default 6; the client gives up on a stream silent for 5) (repeatable; each strikes once)",
               [&f](const std::string& v) {
                   // Without a colon, npos makes the substr below take the whole text as N: "500"
                   // gives {500, 6} and "500:8" gives {500, 8}.
                   const size_t colon = v.find(':');
                   auto n = ParseOptionNumber<uint64_t>(v.substr(0, colon));
                   double seconds = 6;
                   if (colon != std::string::npos) {
                       auto s = ParseOptionNumber<double>(v.substr(colon + 1));
                       // Seconds must be above 0 and at most 3600, so 0 is refused here, unlike in
                       // --fault-silence.
                       if (!s || !(*s > 0) || *s > 3600)
                           return false;
                       seconds = *s;
                   }
                   // N is checked only after the seconds, but a failure of either rejects the
                   // whole value and nothing is added.
                   if (!n || *n > (uint64_t{1} << 40))
                       return false;
                   f.silenceAtChunks.push_back({*n, seconds});
                   // Sorted by count alone for the single index of StreamServer::ChunkSilenceDue.
                   // std::sort is not stable, so entries with equal counts may change order.
                   std::sort(f.silenceAtChunks.begin(), f.silenceAtChunks.end(),
                             [](const auto& a, const auto& b) { return a.chunk < b.chunk; });
                   return true;
               });
}

}  // namespace

// Splits at the first x or X and needs a number on each side: "1920x1080" gives {1920, 1080},
// while "1920" gives nothing. Ranges are left to ValidateStreamOptions.
std::optional<std::array<int, 2>> ParseSize(const std::string& text)
{
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    auto w = ParseOptionNumber<int>(text.substr(0, x));
    auto h = ParseOptionNumber<int>(text.substr(x + 1));
    if (!w || !h)
        return std::nullopt;
    return std::array<int, 2>{*w, *h};
}

std::optional<std::array<uint8_t, 4>> ParseIdentity(const std::string& text)
{
    std::array<uint8_t, 4> out{};
    size_t start = 0;
    for (size_t i = 0; i < 4; ++i) {
        size_t dot = text.find('.', start);
        // The first three fields must end in a dot and the fourth must not: "8.4.21" fails at i =
        // 2, and "8.4.21.1.5" fails at i = 3.
        if ((i < 3) != (dot != std::string::npos))
            return std::nullopt;
        // With no dot the length is npos, so the last field runs to the end of the text. Every
        // field must lie in 0..255.
        auto v = ParseOptionNumber<int>(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (!v || *v < 0 || *v > 255)
            return std::nullopt;
        out[i] = static_cast<uint8_t>(*v);
        // When dot is npos this wraps to 0, but that happens only on the last pass, after which
        // start is unused.
        start = dot + 1;
    }
    return out;
}

// Reads "SECONDS" or "SECONDS@AFTER" and takes defaultAfter when there is no @: "2@5" gives {2,
// 5}, and "2" with defaultAfter 1 gives {2, 1}. Both values must lie in 0..86400.
std::optional<std::array<double, 2>> ParseSilence(const std::string& text, double defaultAfter)
{
    size_t at = text.find('@');
    auto seconds = ParseOptionNumber<double>(text.substr(0, at));
    std::optional<double> after = defaultAfter;
    if (at != std::string::npos)
        after = ParseOptionNumber<double>(text.substr(at + 1));
    if (!seconds || !after || *seconds < 0 || *after < 0 || *seconds > 86400 || *after > 86400)
        return std::nullopt;
    return std::array<double, 2>{*seconds, *after};
}

// Reads "BYTES" or "BYTES@US": "1400@200" gives {1400, 200}, and "1400" takes defaultGapUs. Pieces
// must be at least one byte and gaps 0 to 1000000 microseconds.
std::optional<std::array<int, 2>> ParseSplit(const std::string& text, int defaultGapUs)
{
    size_t at = text.find('@');
    auto bytes = ParseOptionNumber<int>(text.substr(0, at));
    std::optional<int> gap = defaultGapUs;
    if (at != std::string::npos)
        gap = ParseOptionNumber<int>(text.substr(at + 1));
    if (!bytes || !gap || *bytes < 1 || *gap < 0 || *gap > 1000000)
        return std::nullopt;
    return std::array<int, 2>{*bytes, *gap};
}

// Reports only the first problem it finds, checking the size before the start frame.
std::string ValidateStreamOptions(const StreamOptions& o)
{
    if (o.width < 16 || o.height < 16 || o.width > 4096 || o.height > 4096 || o.width % 2 || o.height % 2)
        return "picture size must be even and between 16x16 and 4096x4096";
    if (o.width > 65535 || o.height > 65535)
        return "picture size does not fit the hello";
    // StartFrame() turns -1 into half a GOP, so gop 25 gives frame 12, which passes.
    // --start-frame=30 with gop 25 fails, and with gop 1 half a GOP is 0.
    if (o.StartFrame() >= o.gop)
        return "start frame must lie inside the first GOP";
    return {};
}

void RegisterStreamOptions(Cli& cli, StreamOptions& o)
{
    // Every parser below holds references into o (and through f into o.faults), so o must stay
    // alive until the command line has been parsed.
    cli.option("stream-port", "PORT", "stream port (default 9001; 0 picks a free one)",
               IntoRange(o.streamPort, 0, 65535));

    // Identity and picture, as the hello announces them.
    cli.option("identity", "K.S.T.F", "the four identity bytes of the hello: kernel, sensor, type, fourth (default 8.4.21.1)",
               [&o](const std::string& v) {
                   // ParseIdentity works on its own copy, so a malformed identity leaves all four
                   // bytes as they were.
                   auto id = ParseIdentity(v);
                   if (id)
                       o.identity = *id;
                   return id.has_value();
               });
    // Each of these four writes one byte of the same array that --identity fills whole, so they
    // and --identity overwrite one another.
    cli.option("kernel", "CODE", "kernel code, hello byte 0 (default 8: DM365 release)", IntoRange(o.identity[0], 0, 255));
    cli.option("sensor", "CODE", "sensor code, hello byte 1 (default 4: MT9M034)", IntoRange(o.identity[1], 0, 255));
    cli.option("camera-type", "CODE",
               "camera type code, hello byte 2 (default 21: box camera with IR-cut; 3 and 30-39 send a dome preamble)",
               IntoRange(o.identity[2], 0, 255));
    cli.option("fourth", "N", "fourth identity number, hello byte 3 (default 1)", IntoRange(o.identity[3], 0, 255));
    cli.option("size", "WxH", "picture size (default 1280x720; e.g. 1920x1080, 960x720)",
               [&o](const std::string& v) {
                   auto s = ParseSize(v);
                   if (s) {
                       // No range check happens here; ValidateStreamOptions rejects odd sizes and
                       // sizes outside 16x16 to 4096x4096.
                       o.width = (*s)[0];
                       o.height = (*s)[1];
                   }
                   return s.has_value();
               });
    cli.option("codec", "h264|mpeg4", "video codec (default h264)", [&o](const std::string& v) {
        if (v == "h264")
            o.codec = VideoCodec::kH264;
        else if (v == "mpeg4")
            o.codec = VideoCodec::kMpeg4;
        else
            return false;
        return true;
    });
    cli.option("hello-flags", "N", "flags word of the hello (default 0x0108 for H.264, 0 for MPEG-4)",
               [&o](const std::string& v) {
                   // ParseOptionNumber is tried first. Only when it fails and the text starts with
                   // 0x or 0X are the remaining characters read as hexadecimal, and all of them
                   // must be consumed: "0x0108" gives 264, while a bare "0x" is refused.
                   auto n = ParseOptionNumber<long long>(v);
                   if (!n && v.size() > 2 && (v.starts_with("0x") || v.starts_with("0X"))) {
                       long long hex = 0;
                       auto [p, ec] = std::from_chars(v.data() + 2, v.data() + v.size(), hex, 16);
                       if (ec == std::errc() && p == v.data() + v.size())
                           n = hex;
                   }
                   if (!n || *n < 0 || *n > 0xFFFF)
                       return false;
                   // Stored in the optional, so EffectiveFlags returns it in place of the codec's
                   // default.
                   o.helloFlags = static_cast<uint16_t>(*n);
                   return true;
               });
    cli.option("fps", "N", "frames per second (default 25)", IntoRange(o.fps, 1, 120));
    cli.option("gop", "N", "frames from one key frame to the next (default 25)", IntoRange(o.gop, 1, 1000));
    cli.option("loop-seconds", "S", "length of the pre-encoded picture loop, whole GOPs (default 2)",
               [&o](const std::string& v) {
                   auto s = ParseOptionNumber<double>(v);
                   if (!s || *s <= 0 || *s > 60)
                       return false;
                   o.loopSeconds = *s;
                   return true;
               });
    cli.option("bitrate", "KBPS", "average video bit rate (default about 0.08 bit per pixel: 4147 at 1080p25; 0: constant quality)",
               IntoRange(o.bitrateKbps, 0, 100000));
    cli.option("crf", "N", "constant quality with --bitrate=0: H.264 CRF 0-51, lower is better (default 26; MPEG-4 uses a matching quantiser)",
               IntoRange(o.crf, 0, 51));
    cli.option("noise", "N", "sensor noise: luma changes by up to N from frame to frame (default 2; 0: a still picture)",
               IntoRange(o.sensorNoise, 0, 50));
    cli.option("start-frame", "N", "frame of the first GOP a connection starts with; above 0 the client first sees frames it must skip",
               IntoRange(o.startFrame, 0, 999));
    // -1 is kept as it is and turned into gop/2 only by StartFrame(), so it follows the final
    // --gop. --start-frame writes the same field, so the two overwrite each other.
    cli.flag("start-mid-gop", "start every connection half a GOP in (same as --start-frame=GOP/2)",
             [&o] { o.startFrame = -1; });

    // Dome preamble.
    cli.option("preamble-entries", "N", "entries of the dome preamble (default 4; 0 or below: a count with no entries)",
               IntoRange(o.preambleEntries, -1000000, 4096));
    cli.flag("no-preamble", "a dome camera that sends no preamble: the first media frame follows the hello",
             [&o] { o.preamble = false; });
    cli.option("preamble-word", "N", "second word of the dome preamble (default 26; above 256 the client takes it for a frame)",
               IntoRange(o.preambleSecondWord, 0, 0xFFFFFFFFLL));

    // Sound.
    cli.flag("no-audio", "send no speech frames", [&o] { o.audio = false; });
    cli.flag("log-frames", "with --log: a line for every media frame sent on the stream port",
             [&o] { o.logFrames = true; });
    cli.option("audio", "tone|sweep|speech", "generated sound (default speech: a voiced, syllable-like pattern)",
               [&o](const std::string& v) {
                   if (v == "tone")
                       o.signal = SpeechSignalKind::kTone;
                   else if (v == "sweep")
                       o.signal = SpeechSignalKind::kSweep;
                   else if (v == "speech")
                       o.signal = SpeechSignalKind::kSpeech;
                   else
                       return false;
                   return true;
               });
    cli.option("tone-hz", "HZ", "frequency of the tone (default 1000)", [&o](const std::string& v) {
        auto f = ParseOptionNumber<double>(v);
        if (!f || *f < 10 || *f > 3900)
            return false;
        o.toneHz = *f;
        return true;
    });
    cli.option("audio-level", "PEAK", "peak of the generated 16-bit signal (default 8000)", IntoRange(o.audioAmplitude, 0, 32767));
    cli.option("g726-encoder", "spandsp|ffmpeg", "G.726 encoder of the speech frames (default spandsp)",
               [&o](const std::string& v) {
                   if (v == "spandsp")
                       o.encoder = SpeechEncoderKind::kSpandsp;
                   else if (v == "ffmpeg")
                       o.encoder = SpeechEncoderKind::kFfmpeg;
                   else
                       return false;
                   return true;
               });

    // Reaction of the picture to 1:84 and 1:83.
    cli.option("ir-red-delta", "N", "red level the picture gains when the IR-cut filter is out (default 30)",
               IntoRange(o.reaction.irRedDelta, -100, 100));
    cli.option("light-delta", "N", "luma the picture gains when the lights are on (default 30)",
               IntoRange(o.reaction.lightDelta, -100, 100));
    cli.flag("ir-broken", "the IR-cut filter is stuck: 1:84 does not change the picture", [&o] { o.reaction.irBroken = true; });
    cli.flag("lights-broken", "the lights are dead: 1:83 does not change the picture", [&o] { o.reaction.lightsBroken = true; });

    // Faults.
    StreamFaults& f = o.faults;
    cli.option("fault-close-mid-frame", "N", "stream port: after N whole media frames send half of the next one and close",
               IntoRange(f.closeMidFrameAfter, 0, 1 << 30));
    RegisterStreamDropAtChunk(cli, f);
    RegisterStreamSilenceAtChunk(cli, f);
    cli.option("fault-stream-on", "CLASS:CODE",
               "stream port: --fault-close-mid-frame, --fault-garbage-after and --fault-silence wait until the "
               "control port has received CLASS:CODE, count from then, and strike every connection after it",
               [&f](const std::string& v) {
                   // Assigned even when parsing fails, so a bad CLASS:CODE also clears one given
                   // earlier, and the option is refused.
                   f.strikeOn = ParseClassCode(v);
                   return f.strikeOn.has_value();
               });
    cli.option("fault-silence", "SECONDS[@AFTER]", "stream port: send nothing for SECONDS, AFTER seconds into each connection (default 1)",
               [&f](const std::string& v) {
                   // The current silenceAfterSeconds serves as the default, so "SECONDS" alone
                   // keeps the AFTER of an earlier --fault-silence, or 1.
                   auto s = ParseSilence(v, f.silenceAfterSeconds);
                   if (s) {
                       f.silenceSeconds = (*s)[0];
                       f.silenceAfterSeconds = (*s)[1];
                   }
                   return s.has_value();
               });
    // --fault-garbage and --fault-garbage-after write the same count, with 0 meaning right after
    // the handshake. The two oversize options below share oversizeAfter in the same way.
    cli.flag("fault-garbage", "stream port: random bytes instead of media frames right after the handshake",
             [&f] { f.garbageAfter = 0; });
    cli.option("fault-garbage-after", "N", "stream port: random bytes instead of media frames after N whole frames",
               IntoRange(f.garbageAfter, 0, 1 << 30));
    cli.flag("fault-oversize", "stream port: the first frame announces a payload longer than the client's buffer, filler follows",
             [&f] { f.oversizeAfter = 0; });
    cli.option("fault-oversize-after", "N", "stream port: the oversized frame comes after N whole frames",
               IntoRange(f.oversizeAfter, 0, 1 << 30));
    cli.option("fault-oversize-length", "BYTES", "stream port: payload length the oversized frame announces (default 1036785)",
               IntoRange(f.oversizeLength, 0, 0xFFFFFFFFLL));
    cli.option("fault-corrupt-video", "N", "stream port: scramble the payload of every N-th video frame (headers stay right)",
               IntoRange(f.corruptEvery, 1, 1 << 30));
    cli.flag("fault-drip", "stream port: the first bytes of each connection go out one byte per send", [&f] { f.drip = true; });
    cli.option("fault-drip-bytes", "N", "stream port: how many bytes drip (default 4096; 0: all of them)",
               [&f](const std::string& v) {
                   auto n = ParseOptionNumber<int>(v);
                   // There is no upper bound here, and any accepted count also turns dripping on,
                   // so --fault-drip is not needed with it.
                   if (!n || *n < 0)
                       return false;
                   f.drip = true;
                   f.dripBytes = *n;
                   return true;
               });
    cli.option("fault-drip-gap-us", "US", "stream port: pause between dripped bytes (default 1000)", IntoRange(f.dripGapUs, 0, 1000000));
    cli.option("fault-stream-split", "BYTES[@US]", "stream port: send in pieces of at most BYTES, US microseconds apart (default 500)",
               [&f](const std::string& v) {
                   // As with --fault-silence, the current gap is the default, so "BYTES" alone
                   // keeps an earlier gap, or 500.
                   auto s = ParseSplit(v, f.splitGapUs);
                   if (s) {
                       f.splitBytes = (*s)[0];
                       f.splitGapUs = (*s)[1];
                   }
                   return s.has_value();
               });
    cli.flag("refuse-stream", "stream port: never listen, so connecting is refused", [&f] { f.refuse = true; });
    // SecondsInto allows 0 to 86400 seconds; StreamServer::Run starts listening once that time has
    // passed since Run began.
    cli.option("refuse-stream-for", "SECONDS", "stream port: refuse connections for SECONDS after start, then listen",
               SecondsInto(f.refuseSeconds));
}

}  // namespace camsim
