// The stream connection's handshake and reception loop over scripted input: what the camera's
// hello shows, the dome preamble rule, and how frames are cut, decoded, drawn and played.
#include <gtest/gtest.h>

#include "audio/speech_decoder.h"
#include "scripted_source.h"
#include "stream/camera_stream.h"
#include "stream_test_support.h"

namespace lv {
namespace {

using test::Bytes;
using test::Concat;
using test::FrameBytes;
using test::HelloBytes;
using test::Le32;
using test::ScriptedSource;

constexpr uint16_t kH264 = 0x0108;

Bytes Garbage(size_t n, uint8_t seed = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed * 31 + i * 13);
    return b;
}

Bytes Preamble(uint32_t secondWord, int32_t count, size_t entryBytes)
{
    return Concat({Le32(0), Le32(secondWord), Le32(static_cast<uint32_t>(count)), Bytes(entryBytes, 0xEE)});
}

class StreamSession : public test::StreamFixture {
protected:
    // Runs the handshake and the loop; returns RecvHello's result. Traces land in `traces`.
    int Run(CIPCameraStream& stream, ScriptedSource& source)
    {
        testing::internal::CaptureStdout();
        const int rc = stream.RecvHello(source);
        traces = testing::internal::GetCapturedStdout();
        return rc;
    }
    int Decoded() const { return test::CountOf(traces, "sampleSize = "); }
    // A stream connection as its session makes it, without its thread.
    std::unique_ptr<CIPCameraStream> Stream()
    {
        return std::make_unique<CIPCameraStream>("127.0.0.1", CIPCameraStream::kPort, CIPCameraStream::kUdpPort, link,
                                                 sinks());
    }
    // The PCM block that a decoder fresh from reset gives for these 512 codes.
    static std::vector<uint8_t> Decode(const Bytes& codes)
    {
        CSpeechDecoder decoder;
        std::vector<int16_t> pcm(2 * kSpeechPayloadSize);
        decoder.Decode(codes.data(), static_cast<int>(kSpeechPayloadSize), pcm.data());
        const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
        return {bytes, bytes + pcm.size() * 2};
    }

    std::string traces;
};

TEST_F(StreamSession, HighSpeedDomeShowsItsIdentity)
{
    auto owned = Stream();
    CIPCameraStream& stream = *owned;
    ScriptedSource source;
    source.bytes(HelloBytes({8, 4, 3, 1}, 1280, 720, kH264))
        .bytes(Preamble(256, 2, 2 * 26))
        .bytes(FrameBytes(0, Garbage(40)));
    EXPECT_EQ(Run(stream, source), 0);

    EXPECT_EQ(stream.Version(), "8.4.3.1");
    EXPECT_EQ(stream.CamDesc(), "DM365 release version.MT9M034.High speed dome");
    // The session is told the identity once, and that the handshake is done.
    const auto identities = link.Identities();
    ASSERT_EQ(identities.size(), 1u);
    EXPECT_EQ(identities[0].version, "8.4.3.1");
    EXPECT_EQ(identities[0].description, "DM365 release version.MT9M034.High speed dome");
    EXPECT_EQ(link.Hellos()[0].width, 1280);
    EXPECT_EQ(link.handshakes, 1);
    EXPECT_EQ(stream.m_nKernel, 5);
    EXPECT_EQ(stream.m_nSensor, 2);
    EXPECT_EQ(stream.m_nCamType, 2);
    EXPECT_EQ(stream.m_bIRCut, 1);
    EXPECT_EQ(stream.m_bIRLed, 0);
    EXPECT_EQ(stream.m_bPTZ, 1);
    EXPECT_EQ(stream.m_nCodec, 264);
    EXPECT_EQ(stream.m_nWidth, 1280);
    EXPECT_EQ(stream.m_nHeight, 720);
    EXPECT_EQ(target.pictures, 1);
    // The camera closed at the end of the script: the connection is over.
    EXPECT_EQ(stream.m_bConnected, 0);
    for (const char* line : {"w = 1280 h = 720\n", "m_CamVersion[2] = 3\n", "m_newGSQ = 0\n",
                             "Stream connect success\n", "sampleSize = 40\n", "Close recv\n"})
        EXPECT_NE(traces.find(line), std::string::npos) << line;
    EXPECT_LT(traces.find("m_newGSQ = 0\n"), traces.find("Stream connect success\n"));
}

TEST_F(StreamSession, CodecFlags)
{
    const std::pair<uint16_t, int> cases[] = {{0x0108, 264}, {0x0008, 0}, {0x0100, 0}, {0xFFFF, 264}, {0, 0}};
    for (auto [flags, codec] : cases) {
        SCOPED_TRACE(flags);
        auto stream = Stream();
        ScriptedSource source;
        source.bytes(HelloBytes({8, 4, 21, 1}, 640, 480, flags));
        EXPECT_EQ(Run(*stream, source), 0);
        EXPECT_EQ(stream->m_nCodec, codec);
    }
}

TEST_F(StreamSession, DomePreambleOrFirstFrame)
{
    struct Case {
        const char* name;
        uint8_t type;
        Bytes afterHello;
        int rc;
        int newGSQ;
        int pictures;
    };
    const Bytes frame = FrameBytes(0, Garbage(300));
    // A dome without a preamble: its first frame's length stands where the second word would.
    const Bytes frame257 = FrameBytes(0, Garbage(257));
    const Case cases[] = {
        {"word 256 is a preamble", 3, Concat({Preamble(256, 1, 26), frame}), 0, 0, 1},
        {"word 257 is a frame", 3, Concat({frame257, frame}), 0, 1, 2},
        {"count 0", 31, Concat({Preamble(10, 0, 0), frame}), 0, 0, 1},
        {"count below 0", 39, Concat({Preamble(10, -5, 0), frame}), 0, 0, 1},
        {"type 30 expects one", 30, Concat({Preamble(0, 3, 78), frame}), 0, 0, 1},
        {"type 43 has none", 43, frame, 0, 0, 1},
        {"entries cut short", 3, Preamble(1, 3, 50), -1, 0, 0},
        {"no preamble at all", 36, {}, -1, 0, 0},
        {"count missing", 32, Concat({Le32(0), Le32(10)}), -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = Stream();
        ScriptedSource source;
        source.bytes(HelloBytes({8, 4, c.type, 1}, 1280, 720, kH264));
        if (!c.afterHello.empty())
            source.bytes(c.afterHello);
        target.pictures = 0;
        EXPECT_EQ(Run(*stream, source), c.rc);
        EXPECT_EQ(target.pictures, c.pictures);
        if (c.rc == 0)
            EXPECT_NE(traces.find("m_newGSQ = " + std::to_string(c.newGSQ) + "\n"), std::string::npos);
        else
            EXPECT_EQ(traces.find("Stream connect success"), std::string::npos);
    }
}

TEST_F(StreamSession, FailedHandshakeReadsEndTheAttempt)
{
    const Bytes hello = HelloBytes({8, 4, 21, 1}, 1280, 720, kH264);
    for (long failure : {0L, -1L, ByteSource::kTimedOut}) {
        SCOPED_TRACE(failure);
        auto stream = Stream();
        const int handshakes = link.handshakes;
        const size_t identities = link.Identities().size();
        ScriptedSource source;
        source.bytes(Bytes(hello.begin(), hello.begin() + 10)).result(failure).bytes(FrameBytes(0, Garbage(9)));
        EXPECT_EQ(Run(*stream, source), -1);
        EXPECT_EQ(stream->m_bConnected, 0);
        EXPECT_EQ(stream->m_nCodec, -1);
        EXPECT_EQ(link.Identities().size(), identities);   // nothing to show
        EXPECT_EQ(link.handshakes, handshakes);
    }
}

TEST_F(StreamSession, AFailedHandshakeLeavesNothingForTheNextConnection)
{
    // The first connection's dome sends the start of a frame, then the read behind it fails;
    // the next connection of the same object must not take those bytes as its own.
    auto owned = Stream();
    CIPCameraStream& stream = *owned;
    const Bytes frame = FrameBytes(0, Garbage(300));
    ScriptedSource first;
    first.bytes(HelloBytes({8, 4, 3, 1}, 320, 240, kH264)).bytes(Bytes(frame.begin(), frame.begin() + 8));
    EXPECT_EQ(Run(stream, first), -1);
    ScriptedSource second;
    second.bytes(HelloBytes({8, 4, 21, 1}, 320, 240, kH264)).bytes(FrameBytes(0x80, Garbage(20)));
    EXPECT_EQ(Run(stream, second), 0);
    EXPECT_NE(traces.find("m_newGSQ = 0\n"), std::string::npos);
    EXPECT_EQ(target.pictures, 1);
}

TEST_F(StreamSession, FramesBeforeTheFirstKeyFrameAreDrawnNotDecoded)
{
    auto owned = Stream();
    CIPCameraStream& stream = *owned;
    ScriptedSource source;
    source.bytes(HelloBytes({8, 4, 21, 1}, 320, 240, kH264))
        .bytes(Concat({FrameBytes(0x80, Garbage(50)), FrameBytes(0x80, Garbage(51))}))
        .bytes(FrameBytes(0x00, Garbage(52)))
        .bytes(FrameBytes(0x80, Garbage(53)));
    EXPECT_EQ(Run(stream, source), 0);
    EXPECT_EQ(target.pictures, 4);
    EXPECT_EQ(Decoded(), 2);
    EXPECT_EQ(traces.find("sampleSize = 50"), std::string::npos);
    EXPECT_NE(traces.find("sampleSize = 52\n"), std::string::npos);
    EXPECT_NE(traces.find("sampleSize = 53\n"), std::string::npos);
    // Nothing decodable arrived: the picture shown is black, not left-over memory.
    EXPECT_EQ(target.firstY, 16);
    EXPECT_EQ(target.firstU, 128);
}

TEST_F(StreamSession, EachConnectionShowsBlackOfItsOwnHelloSize)
{
    // One stream object, connection after connection; the same size again, then others.
    const struct {
        uint16_t width, height;
    } hellos[] = {{320, 240}, {320, 240}, {176, 144}, {320, 240}, {322, 2}};
    auto owned = Stream();
    CIPCameraStream& stream = *owned;
    for (const auto& hello : hellos) {
        SCOPED_TRACE(testing::Message() << hello.width << "x" << hello.height);
        ScriptedSource source;
        source.bytes(HelloBytes({8, 4, 21, 1}, hello.width, hello.height, kH264)).bytes(FrameBytes(0x80, Garbage(20)));
        const int drawn = target.pictures;
        EXPECT_EQ(Run(stream, source), 0);
        EXPECT_EQ(target.pictures, drawn + 1);
        EXPECT_EQ(target.width, hello.width);
        EXPECT_EQ(target.height, hello.height);
        EXPECT_EQ(target.firstY, 16);
        EXPECT_EQ(target.firstU, 128);
    }
}

TEST_F(StreamSession, TheDecoderIsMadeForTheFirstDecodableFrame)
{
    // The decoder's trace line says which codec it was made for.
    auto owned = Stream();
    CIPCameraStream& stream = *owned;
    ScriptedSource undecodable;
    undecodable.bytes(HelloBytes({8, 4, 21, 1}, 320, 240, kH264))
        .bytes(Concat({FrameBytes(0x80, Garbage(20)), FrameBytes(0x80, Garbage(21))}));
    EXPECT_EQ(Run(stream, undecodable), 0);
    EXPECT_EQ(test::CountOf(traces, "H264\n"), 0);
    ScriptedSource decodable;
    decodable.bytes(HelloBytes({8, 4, 21, 1}, 320, 240, kH264))
        .bytes(Concat({FrameBytes(0x80, Garbage(20)), FrameBytes(0x00, Garbage(22)), FrameBytes(0x80, Garbage(23))}));
    EXPECT_EQ(Run(stream, decodable), 0);
    EXPECT_EQ(test::CountOf(traces, "H264\n"), 1);
    EXPECT_EQ(Decoded(), 2);
}

TEST_F(StreamSession, SpeechFramesDecodeExactly512Bytes)
{
    // A longer frame gives its first 512 bytes; a shorter one is completed with zero codes,
    // never with the bytes of the frames behind it.
    const Bytes longFrame = Garbage(600, 7);
    const Bytes shortFrame = Garbage(100, 9);
    Bytes longCodes(longFrame.begin(), longFrame.begin() + kSpeechPayloadSize);
    Bytes shortCodes = shortFrame;
    shortCodes.resize(kSpeechPayloadSize, 0);
    for (const auto& [frame, codes] : {std::pair{longFrame, longCodes}, std::pair{shortFrame, shortCodes}}) {
        SCOPED_TRACE(frame.size());
        // A fresh player per case, so the reference decoder starts where the player does.
        test::RecordingOutput heard;
        SpeechPlayer player(&heard);
        auto stream = std::make_unique<CIPCameraStream>("127.0.0.1", CIPCameraStream::kPort,
                                                        CIPCameraStream::kUdpPort, link,
                                                        CIPCameraStream::Sinks{&renderer, &player});
        ScriptedSource source;
        source.bytes(HelloBytes({8, 4, 21, 1}, 320, 240, kH264))
            .bytes(Concat({FrameBytes(1, frame), FrameBytes(2, Garbage(33)), FrameBytes(0x80, Garbage(600, 3))}));
        target.pictures = 0;
        EXPECT_EQ(Run(*stream, source), 0);
        const auto blocks = heard.blocks();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0], Decode(codes));
        // The length found the next frames: kind 2 skipped, then the video frame drawn.
        EXPECT_EQ(target.pictures, 1);
    }
}

TEST_F(StreamSession, OversizeFrameEndsTheConnection)
{
    auto owned = Stream();
    CIPCameraStream& stream = *owned;
    ScriptedSource source;
    source.bytes(HelloBytes({8, 4, 21, 1}, 320, 240, kH264))
        .bytes(FrameBytes(0x80, Garbage(10)))
        .bytes(Concat({FrameBytes(0, {}, static_cast<int64_t>(kMaxFramePayload) + 1), Garbage(100)}))
        .bytes(FrameBytes(0x80, Garbage(10)));
    EXPECT_EQ(Run(stream, source), 0);
    EXPECT_EQ(target.pictures, 1);
    EXPECT_EQ(stream.m_bConnected, 0);
    EXPECT_EQ(test::CountOf(traces, "Close recv\n"), 1);
    EXPECT_FALSE(source.finished());
}

TEST_F(StreamSession, DeadPixelWorkKeepsASilentConnection)
{
    struct Case {
        bool dpcActive;
        long failure;
        int pictures;
    };
    const Case cases[] = {
        {false, ByteSource::kTimedOut, 1},
        {true, ByteSource::kTimedOut, 2},
        // A closed or broken connection ends whatever the dead-pixel work says: it can never
        // deliver again, and reading it again would spin.
        {true, 0, 1},
        {true, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpcActive ? "dpc active" : "dpc idle");
        SCOPED_TRACE(c.failure);
        link.keepSilent = c.dpcActive;
        target.pictures = 0;
        auto stream = Stream();
        ScriptedSource source;
        source.bytes(HelloBytes({8, 4, 21, 1}, 320, 240, kH264)).bytes(FrameBytes(0x80, Garbage(10)));
        // Silence twice as long as the time-out, as the camera may stay during its search.
        source.result(c.failure).result(c.failure);
        source.bytes(FrameBytes(0x80, Garbage(10))).action([this] { link.keepSilent = false; });
        EXPECT_EQ(Run(*stream, source), 0);
        EXPECT_EQ(target.pictures, c.pictures);
    }
    link.keepSilent = false;
}

TEST_F(StreamSession, SnapshotWaitsForTheFirstDecodedFrame)
{
    auto owned = Stream();
    CIPCameraStream& stream = *owned;
    std::atomic<int> requestAtKeyFrame{-1};
    ScriptedSource source;
    source.bytes(HelloBytes({8, 4, 21, 1}, 320, 240, kH264))
        .action([&] { stream.RequestSnapshot(); })
        .bytes(FrameBytes(0x80, Garbage(10)))
        .action([&] { requestAtKeyFrame = stream.SnapshotPending(); })
        .bytes(FrameBytes(0x00, Garbage(10)));
    EXPECT_EQ(Run(stream, source), 0);
    EXPECT_EQ(requestAtKeyFrame, 1);   // still pending after a frame that was not decoded
    EXPECT_FALSE(stream.SnapshotPending());
    EXPECT_EQ(link.snapshots, 1);
    const uint8_t* snapshot = stream.Snapshot();
    // The picture of the hello's size, black here as nothing decodable came; zero behind it.
    EXPECT_EQ(snapshot[0], 16);
    EXPECT_EQ(snapshot[1], 128);
    EXPECT_EQ(snapshot[320 * 240 * 2 - 1], 128);
    EXPECT_EQ(snapshot[320 * 240 * 2], 0);
}

TEST_F(StreamSession, AHugeHelloSizeDrawsNothing)
{
    auto owned = Stream();
    CIPCameraStream& stream = *owned;
    ScriptedSource source;
    source.bytes(HelloBytes({8, 4, 21, 1}, 65535, 65535, kH264)).bytes(FrameBytes(0, Garbage(100)));
    stream.RequestSnapshot();
    EXPECT_EQ(Run(stream, source), 0);
    EXPECT_EQ(target.pictures, 0);
    EXPECT_FALSE(stream.SnapshotPending());   // the copy stayed inside the buffer
}

}  // namespace
}  // namespace lv
