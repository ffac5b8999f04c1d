// FFmpeg's own messages reach the trace as whole lines tagged with their level, never standard
// error; levels above the chosen one are dropped.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "video/ffmpeg_log.h"
#include "video/video_decoder.h"
#include "test_latch.h"

namespace lv {
namespace {

struct Output {
    std::string out;
    std::string err;
};

template <typename Body>
Output OutputOf(Body&& body)
{
    // Both streams are captured, so a test can check that nothing reached standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    body();
    Output o;
    o.err = testing::internal::GetCapturedStderr();
    o.out = testing::internal::GetCapturedStdout();
    return o;
}

class FfmpegLog : public ::testing::Test {
protected:
    // Puts back the default routing after tests that chose another level.
    void TearDown() override { RouteFfmpegLog(); }
};

TEST_F(FfmpegLog, PiecesOfALineBecomeOneTraceLineWithTheLevel)
{
    RouteFfmpegLog();
    const Output o = OutputOf([] {
        // Text without a newline is held until a later call ends the line, which then gets the
        // level of the call that started it.
        av_log(nullptr, AV_LOG_ERROR, "decode_slice_header ");
        av_log(nullptr, AV_LOG_ERROR, "error\n");
        // One call holding two lines gives two trace lines, each tagged.
        av_log(nullptr, AV_LOG_WARNING, "one\ntwo\n");
        av_log(nullptr, AV_LOG_ERROR, "no frame!\n");
    });
    EXPECT_EQ(o.out,
              "FFmpeg error: decode_slice_header error\n"
              "FFmpeg warning: one\n"
              "FFmpeg warning: two\n"
              "FFmpeg error: no frame!\n");
    EXPECT_EQ(o.err, "");
}

// Lower FFmpeg levels are more severe (AV_LOG_WARNING is 24, AV_LOG_INFO 32), so Warning keeps
// panic through warning and drops info and below, and Quiet drops even panic.
TEST_F(FfmpegLog, LevelsAboveTheChosenOneAreDropped)
{
    const struct {
        FfmpegLogLevel chosen;
        int level;
        bool kept;
        const char* name;
    } cases[] = {
        {FfmpegLogLevel::Warning, AV_LOG_PANIC, true, "panic"},
        {FfmpegLogLevel::Warning, AV_LOG_FATAL, true, "fatal"},
        {FfmpegLogLevel::Warning, AV_LOG_ERROR, true, "error"},
        {FfmpegLogLevel::Warning, AV_LOG_WARNING, true, "warning"},
        {FfmpegLogLevel::Warning, AV_LOG_INFO, false, "info"},
        {FfmpegLogLevel::Warning, AV_LOG_VERBOSE, false, "verbose"},
        {FfmpegLogLevel::Warning, AV_LOG_DEBUG, false, "debug"},
        {FfmpegLogLevel::Error, AV_LOG_WARNING, false, "warning"},
        {FfmpegLogLevel::Everything, AV_LOG_INFO, true, "info"},
        {FfmpegLogLevel::Everything, AV_LOG_DEBUG, true, "debug"},
        {FfmpegLogLevel::Everything, AV_LOG_TRACE, true, "trace"},
        {FfmpegLogLevel::Quiet, AV_LOG_PANIC, false, "panic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "chosen " << static_cast<int>(c.chosen) << ", level " << c.level);
        RouteFfmpegLog(c.chosen);
        const Output o = OutputOf([&] { av_log(nullptr, c.level, "message\n"); });
        EXPECT_EQ(o.out, c.kept ? std::string("FFmpeg ") + c.name + ": message\n" : std::string());
        EXPECT_EQ(o.err, "");
    }
}

// Thread a leaves "alpha " unfinished while b writes a whole line; partial lines are held per
// thread, so b's line comes out first and a's follows whole.
TEST_F(FfmpegLog, LinesOfTwoThreadsNeverMix)
{
    RouteFfmpegLog();
    lv::test::Latch firstHalf(1);
    lv::test::Latch otherDone(1);
    const Output o = OutputOf([&] {
        std::thread a([&] {
            av_log(nullptr, AV_LOG_ERROR, "alpha ");
            firstHalf.count_down();
            otherDone.wait();
            av_log(nullptr, AV_LOG_ERROR, "end\n");
        });
        std::thread b([&] {
            firstHalf.wait();
            av_log(nullptr, AV_LOG_WARNING, "beta ");
            av_log(nullptr, AV_LOG_WARNING, "end\n");
            otherDone.count_down();
        });
        a.join();
        b.join();
    });
    EXPECT_EQ(o.out, "FFmpeg warning: beta end\nFFmpeg error: alpha end\n");
}

TEST_F(FfmpegLog, ALineThatNeverEndsIsCutRatherThanHeldForever)
{
    RouteFfmpegLog();
    const Output o = OutputOf([] {
        // 100 calls of ten characters each give 1000 characters with no newline.
        for (int i = 0; i < 100; ++i)
            av_log(nullptr, AV_LOG_ERROR, "0123456789");
    });
    EXPECT_FALSE(o.out.empty());
    // Text must come out before any newline, tagged like any other line, so the held text has a
    // limit below these 1000 characters.
    EXPECT_EQ(o.out.rfind("FFmpeg error: 0123456789", 0), 0u);
    RouteFfmpegLog();   // what is left of the line goes with this thread's next one
    // A newline ends what is left of the line; its output is thrown away so it cannot reach the
    // next test's capture.
    OutputOf([] { av_log(nullptr, AV_LOG_ERROR, "\n"); });
}

// The decoder's own complaint about a slice without its parameter sets, as the camera's stream
// gives one when the first frames are lost.
TEST_F(FfmpegLog, TheDecodersComplaintsGoToTheTraceWithTheirContext)
{
    RouteFfmpegLog();
    const std::vector<uint8_t> orphanSlice = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33, 0xFF, 0xFF, 0xF0};
    const Output o = OutputOf([&] {
        // A 320x240 H.264 decoder writing into a picture buffer of kPictureBufferSize bytes.
        CVideoDecoder decoder(320, 240, CVideoDecoder::kH264);
        std::vector<uint8_t> picture(kPictureBufferSize);
        decoder.decode_frame(orphanSlice.data(), picture.data(), static_cast<int>(orphanSlice.size()));
    });
    // FFmpeg names the context with %p: 0x and the address here, the address in 16 digits with
    // leading zeros and no 0x from Windows' C library.
#ifdef _WIN32
    EXPECT_NE(o.out.find("FFmpeg error: [h264 @ 0000"), std::string::npos) << o.out;
#else
    // Only the start of the context address is checked, since the address itself changes from run
    // to run.
    EXPECT_NE(o.out.find("FFmpeg error: [h264 @ 0x"), std::string::npos) << o.out;
#endif
    // The decoder's complaint goes to the trace only, never to standard error.
    EXPECT_EQ(o.err, "");
}

}  // namespace
}  // namespace lv
