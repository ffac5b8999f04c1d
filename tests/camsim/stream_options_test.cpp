/*
 * Checks how the stream side of the simulated camera reads its settings: the defaults of
 * StreamOptions, what each switch registered by RegisterStreamOptions stores, which values parsing
 * refuses, the help text, and the checks of ValidateStreamOptions and ParseSilence. Most tests
 * register a fresh Cli against a fresh StreamOptions, parse one command line, then read the fields
 * back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"
#include "stream_options.h"

namespace camsim {
namespace {

// Puts a program name first, as in a real argv; args is taken by value so the pointers handed out
// stay valid for the whole parse.
bool ParseArgs(Cli& cli, std::vector<std::string> args)
{
    std::vector<char*> argv;
    std::string program = "lumivane-camsim";
    argv.push_back(program.data());
    for (auto& a : args)
        argv.push_back(a.data());
    return cli.parse(static_cast<int>(argv.size()), argv.data());
}

TEST(StreamOptions, DefaultsAreABoxCameraWithIrCutSendingH264At720p)
{
    StreamOptions o;
    EXPECT_EQ(o.identity, (std::array<uint8_t, 4>{8, 4, 21, 1}));
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    // 0x0108 is the flag word the hello carries for H.264, the bytes 08 01.
    EXPECT_EQ(o.EffectiveFlags(), 0x0108);
    EXPECT_TRUE(o.audio);
    EXPECT_EQ(o.bindAddress, "127.0.0.1");
    EXPECT_EQ(o.streamPort, 9001);
    // An empty string from ValidateStreamOptions means the options pass.
    EXPECT_EQ(ValidateStreamOptions(o), "");
}

TEST(StreamOptions, CommandLineSetsEverySwitch)
{
    Cli cli;
    StreamOptions o;
    RegisterStreamOptions(cli, o);
    ASSERT_TRUE(ParseArgs(cli, {"--identity=9.97.3.2", "--size", "1920x1080", "--codec=mpeg4", "--fps=30", "--gop=60",
                                "--start-mid-gop", "--preamble-entries=7", "--no-audio", "--g726-encoder=ffmpeg",
                                "--ir-red-delta=12", "--lights-broken", "--fault-silence=6@2.5", "--fault-garbage",
                                "--fault-stream-split=100@2000", "--fault-drip-bytes=0", "--stream-port=0",
                                "--hello-flags=0x0100", "--refuse-stream-for=1.5"}));
    EXPECT_EQ(o.identity, (std::array<uint8_t, 4>{9, 97, 3, 2}));
    EXPECT_EQ(o.width, 1920);
    EXPECT_EQ(o.height, 1080);
    EXPECT_EQ(o.codec, VideoCodec::kMpeg4);
    EXPECT_EQ(o.fps, 30);
    // With --start-mid-gop, --fps=30 and --gop=60 the starting frame comes out as 30.
    EXPECT_EQ(o.StartFrame(), 30);
    EXPECT_EQ(o.preambleEntries, 7);
    EXPECT_FALSE(o.audio);
    EXPECT_EQ(o.encoder, SpeechEncoderKind::kFfmpeg);
    EXPECT_EQ(o.reaction.irRedDelta, 12);
    EXPECT_TRUE(o.reaction.lightsBroken);
    EXPECT_DOUBLE_EQ(o.faults.silenceSeconds, 6);
    EXPECT_DOUBLE_EQ(o.faults.silenceAfterSeconds, 2.5);
    // --fault-garbage without a value sets garbageAfter to 0, and --fault-drip-bytes=0 both turns
    // drip on and sets its byte count to 0.
    EXPECT_EQ(o.faults.garbageAfter, 0);
    EXPECT_EQ(o.faults.splitBytes, 100);
    EXPECT_EQ(o.faults.splitGapUs, 2000);
    EXPECT_TRUE(o.faults.drip);
    EXPECT_EQ(o.faults.dripBytes, 0);
    EXPECT_EQ(o.streamPort, 0);
    // --hello-flags, read here in hex, replaces the codec's default flag word.
    EXPECT_EQ(o.EffectiveFlags(), 0x0100);
    EXPECT_DOUBLE_EQ(o.faults.refuseSeconds, 1.5);
}

TEST(StreamOptions, BadValuesAreRefused)
{
    const std::vector<std::string> bad{"--size=1280", "--size=axb", "--codec=vp8", "--fps=0", "--identity=1.2.3",
                                       "--identity=1.2.3.256", "--kernel=300", "--audio=noise", "--g726-encoder=x",
                                       "--fault-silence=abc", "--fault-stream-split=0", "--stream-port=70000",
                                       "--hello-flags=0x10000", "--no-such-option"};
    // A fresh Cli and options for each value, so every refusal is judged alone; 256, 70000 and
    // 0x10000 each lie just past a byte, a port and a 16-bit word.
    for (const auto& arg : bad) {
        Cli cli;
        StreamOptions o;
        RegisterStreamOptions(cli, o);
        EXPECT_FALSE(ParseArgs(cli, {arg})) << arg;
    }
}

TEST(StreamOptions, HelpDocumentsEveryOption)
{
    Cli cli;
    StreamOptions o;
    RegisterStreamOptions(cli, o);
    const std::string help = cli.help("lumivane-camsim");
    for (const char* name : {"--stream-port", "--identity", "--kernel", "--sensor", "--camera-type", "--fourth", "--size",
                             "--codec", "--fps", "--gop", "--start-mid-gop", "--start-frame", "--preamble-entries",
                             "--no-preamble", "--no-audio", "--audio", "--g726-encoder", "--ir-red-delta", "--light-delta",
                             "--ir-broken", "--lights-broken", "--fault-close-mid-frame", "--fault-silence",
                             "--fault-garbage", "--fault-oversize", "--fault-drip", "--fault-stream-split",
                             "--refuse-stream"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

TEST(StreamOptions, StreamDropsAtFirmwareChunksAreRepeatableAndTakenInOrder)
{
    Cli cli;
    StreamOptions o;
    RegisterStreamOptions(cli, o);
    // The option may repeat in any order; the chunks come back sorted ascending, so 1500 then 300
    // is stored as 300, 1500.
    ASSERT_TRUE(ParseArgs(cli, {"--fault-stream-drop-at-chunk=1500", "--fault-stream-drop-at-chunk=300"}));
    EXPECT_EQ(o.faults.dropAtChunks, (std::vector<uint64_t>{300, 1500}));
    for (const char* bad : {"--fault-stream-drop-at-chunk=-1", "--fault-stream-drop-at-chunk=x"}) {
        Cli other;
        StreamOptions p;
        RegisterStreamOptions(other, p);
        EXPECT_FALSE(ParseArgs(other, {bad})) << bad;
    }
}

TEST(StreamOptions, AnAimedStreamFaultNamesItsControlMessage)
{
    Cli cli;
    StreamOptions o;
    RegisterStreamOptions(cli, o);
    ASSERT_TRUE(ParseArgs(cli, {"--fault-stream-on=1:83"}));
    // The value is a class:code pair such as 1:83; a bare code is refused.
    EXPECT_EQ(o.faults.strikeOn, std::make_optional(std::make_pair(1, 83)));
    Cli other;
    StreamOptions p;
    RegisterStreamOptions(other, p);
    EXPECT_FALSE(ParseArgs(other, {"--fault-stream-on=83"}));
}

TEST(StreamOptions, StreamSilencesAtFirmwareChunksTakeTheirLengthOrSixSeconds)
{
    Cli cli;
    StreamOptions o;
    RegisterStreamOptions(cli, o);
    ASSERT_TRUE(ParseArgs(cli, {"--fault-stream-silence-at-chunk=900:2.5", "--fault-stream-silence-at-chunk=100"}));
    using S = StreamFaults::ChunkSilence;
    // A chunk given without :seconds gets six seconds, and entries are sorted by chunk, so 100
    // comes before 900.
    EXPECT_EQ(o.faults.silenceAtChunks, (std::vector<S>{{100, 6.0}, {900, 2.5}}));
    for (const char* bad : {"--fault-stream-silence-at-chunk=-1", "--fault-stream-silence-at-chunk=5:0",
                            "--fault-stream-silence-at-chunk=5:x", "--fault-stream-silence-at-chunk=:3"}) {
        Cli other;
        StreamOptions p;
        RegisterStreamOptions(other, p);
        EXPECT_FALSE(ParseArgs(other, {bad})) << bad;
    }
}

struct SilenceCase {
    std::string text;
    bool ok;
    double seconds, after;
};

TEST(StreamOptions, SilenceValues)
{
    const SilenceCase cases[] = {
        {"6", true, 6, 1}, {"6@0", true, 6, 0}, {"0.5@2.25", true, 0.5, 2.25}, {"@2", false, 0, 0}, {"6@", false, 0, 0},
        {"-1", false, 0, 0}, {"x@1", false, 0, 0},
    };
    for (const auto& c : cases) {
        // The second argument is the delay used when the text has no @, so "6" gives 6 seconds
        // after 1; both sides of an @ must be present and numeric, no value may be negative, and a
        // zero delay is accepted.
        auto v = ParseSilence(c.text, 1);
        ASSERT_EQ(v.has_value(), c.ok) << c.text;
        if (v) {
            EXPECT_DOUBLE_EQ((*v)[0], c.seconds) << c.text;
            EXPECT_DOUBLE_EQ((*v)[1], c.after) << c.text;
        }
    }
}

TEST(StreamOptions, PictureSizesTheEncoderCannotTakeAreRefused)
{
    StreamOptions o;
    // With the other options at their defaults, width 1280 passes and 1281 is refused, and a start
    // frame of 24 passes while 25 is refused.
    o.width = 1281;
    EXPECT_NE(ValidateStreamOptions(o), "");
    o.width = 1280;
    o.startFrame = 25;
    EXPECT_NE(ValidateStreamOptions(o), "");
    o.startFrame = 24;
    EXPECT_EQ(ValidateStreamOptions(o), "");
}

}  // namespace
}  // namespace camsim
