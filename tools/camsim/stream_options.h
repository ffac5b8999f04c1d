#pragma once
// The stream side's command-line settings: who the camera says it is in its hello, what picture
// it sends and how, how the picture reacts to the IR-cut filter and the lights, the sound it
// sends, and the faults it commits on the stream port. Filled once by the command line before
// any thread starts; read-only afterwards.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"

namespace camsim {

enum class VideoCodec { kH264, kMpeg4 };
enum class SpeechSignalKind { kTone, kSweep, kSpeech };
enum class SpeechEncoderKind { kSpandsp, kFfmpeg };

// The camera's reaction to the commands it receives, as the picture shows it.
struct SceneReaction {
    int irRedDelta = 30;      // red level with the filter out (1:84 0) above the level with it in
    int lightDelta = 30;      // luma with the lights on (1:83 0) above the luma with them off
    bool irBroken = false;    // the filter never moves: 1:84 changes nothing
    bool lightsBroken = false;
};

// Ways the stream port misbehaves on demand. A count of frames is media frames (video and
// speech) sent whole on the connection before the fault strikes; -1 is off.
struct StreamFaults {
    int closeMidFrameAfter = -1;   // send half of the next frame, then close
    int garbageAfter = -1;         // random bytes instead of frames until the client leaves
    int oversizeAfter = -1;        // a header announcing oversizeLength bytes, then filler
    uint32_t oversizeLength = 1036785;   // one more than the client's receive buffer can hold
    int corruptEvery = 0;          // > 0: every N-th video payload has its bytes scrambled
    double silenceSeconds = 0;     // > 0: no byte at all for this long ...
    double silenceAfterSeconds = 1;   // ... this long after the connection started
    bool drip = false;             // the first dripBytes go out one byte per send
    int dripBytes = 4096;          // 0: the whole connection drips
    int dripGapUs = 1000;
    int splitBytes = 0;            // > 0: every send carries at most this many bytes
    int splitGapUs = 500;
    // Each N: once the control port has received N firmware data messages, the connection
    // then up gets half of its next frame and is closed (each N strikes once per run; a
    // connection made after N was passed is struck at once).
    std::vector<uint64_t> dropAtChunks;
    // Each {N, seconds}: once the control port has received N firmware data messages, the
    // connection then up gets nothing for that long (long enough, and the client drops it).
    struct ChunkSilence {
        uint64_t chunk = 0;
        double seconds = 0;
        bool operator==(const ChunkSilence&) const = default;
    };
    std::vector<ChunkSilence> silenceAtChunks;
    // Set: closeMidFrameAfter, garbageAfter and the silence wait until the control port has
    // received this class:code, count their frames and seconds from then, and strike every
    // connection anew: a fault aimed at one step of the client's operation.
    std::optional<std::pair<int, int>> strikeOn;
    bool refuse = false;           // never listen on the stream port
    double refuseSeconds = 0;      // listen only after this long
};

struct StreamOptions {
    std::string bindAddress = "127.0.0.1";   // taken from the control side's --bind
    std::string logPath;                     // taken from the control side's --log
    bool logFrames = false;                  // a log line for every media frame sent
    uint16_t streamPort = 9001;              // 0 picks a free one

    // Hello identity: kernel 8 (DM365 release), sensor 4 (MT9M034), type 21 (box camera with
    // IR-cut), fourth number 1.
    std::array<uint8_t, 4> identity{8, 4, 21, 1};
    int width = 1280;
    int height = 720;
    VideoCodec codec = VideoCodec::kH264;
    std::optional<uint16_t> helloFlags;   // unset: 0x0108 for H.264, 0 for MPEG-4

    int fps = 25;
    int gop = 25;                  // frames from one key frame to the next
    double loopSeconds = 2;        // length of the pre-encoded loop, rounded up to whole GOPs
    int crf = 26;                  // H.264 quality; MPEG-4 uses the matching quantiser
    int bitrateKbps = -1;          // -1: about 0.08 bit per pixel; 0: constant quality (crf)
    int sensorNoise = 2;           // amplitude of the picture's frame-to-frame luma noise
    int startFrame = 0;            // frame of the first GOP a connection starts with; -1: half a GOP

    // Dome preamble, sent only for type codes 3 and 30-39.
    bool preamble = true;
    int preambleEntries = 4;
    uint32_t preambleFirstWord = 1;
    uint32_t preambleSecondWord = 26;

    bool audio = true;
    SpeechSignalKind signal = SpeechSignalKind::kSpeech;
    double toneHz = 1000;
    int audioAmplitude = 8000;     // peak of the generated 16-bit signal
    SpeechEncoderKind encoder = SpeechEncoderKind::kSpandsp;

    SceneReaction reaction;
    StreamFaults faults;

    int EffectiveBitrateKbps() const
    {
        if (bitrateKbps >= 0)
            return bitrateKbps;
        return static_cast<int>(int64_t{width} * height * fps * 8 / 100 / 1000);
    }
    int StartFrame() const { return startFrame < 0 ? gop / 2 : startFrame; }
    uint16_t EffectiveFlags() const
    {
        if (helloFlags)
            return *helloFlags;
        return codec == VideoCodec::kH264 ? 0x0108 : 0;
    }
};

// Registers every stream-side option on the command line; `options` must outlive parsing.
void RegisterStreamOptions(Cli& cli, StreamOptions& options);

// Checks what single options cannot: sizes the encoder accepts, a start frame inside the GOP.
// Returns an empty text when the options can be used, else the problem.
std::string ValidateStreamOptions(const StreamOptions& options);

// Value parsers behind the options, exposed for tests.
std::optional<std::array<int, 2>> ParseSize(const std::string& text);          // "1920x1080"
std::optional<std::array<uint8_t, 4>> ParseIdentity(const std::string& text);  // "8.4.21.1"
// "SECONDS" or "SECONDS@AFTER"
std::optional<std::array<double, 2>> ParseSilence(const std::string& text, double defaultAfter);
// "BYTES" or "BYTES@MICROSECONDS"
std::optional<std::array<int, 2>> ParseSplit(const std::string& text, int defaultGapUs);

}  // namespace camsim
