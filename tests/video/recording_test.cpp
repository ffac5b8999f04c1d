// Recording: the camera's frames remuxed into Matroska or MP4 as they came, timed by their
// arrival, read back by ffprobe as a player would; and the recorder's queue, which never makes
// the stream thread wait for the writer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "media_probe.h"
#include "video/recording_file.h"
#include "video/stream_recorder.h"
#include "video_test_support.h"

namespace lv::test {
namespace {

constexpr int64_t kFrameNs = 40'000'000;   // 25 fps

struct CodecCase {
    const char* tag;
    int selector;
    const char* encoder;
    const char* probeName;
};
const CodecCase kCodecs[] = {
    {"h264", CVideoDecoder::kH264, "-c:v libx264 -profile:v main -bf 0 -g 25", "h264"},
    {"mpeg4", CVideoDecoder::kMpeg4, "-c:v mpeg4 -q:v 4 -g 25", "mpeg4"},
};

// Ten seconds of a moving picture, a key frame every 25 frames, cut into access units.
const Clip& TenSeconds(const CodecCase& codec)
{
    return SharedClip({std::string("rec_") + codec.tag, codec.selector, SizedSource("testsrc2"), 250, codec.encoder});
}

// Key frames are where the encoder restarts its prediction: every 25th frame of these clips.
bool IsKey(size_t i) { return i % 25 == 0; }

CompressedFrame FrameOf(const Clip& clip, size_t i, int selector, int64_t receivedNs)
{
    return {clip.frames[i].data(), clip.frames[i].size(), IsKey(i), selector, clip.width, clip.height, receivedNs};
}

class TempFile {
public:
    explicit TempFile(const std::string& suffix)
        : m_path(std::filesystem::temp_directory_path() /
                 ("lumivane-rec-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++) + suffix))
    {
    }
    ~TempFile()
    {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    std::string str() const { return m_path.string(); }

private:
    static inline int s_next = 0;
    std::filesystem::path m_path;
};

TEST(RecordingFileTest, TenSecondsPlayBackWithEveryFrameTheSizeAndTheDuration)
{
    for (const CodecCase& codec : kCodecs) {
        for (const char* suffix : {".mkv", ".mp4"}) {
            SCOPED_TRACE(std::string(codec.tag) + suffix);
            const Clip& clip = TenSeconds(codec);
            ASSERT_EQ(clip.frames.size(), 250u);
            TempFile file(suffix);
            {
                RecordingFile recording;
                ASSERT_EQ(recording.Open(file.str()), "");
                // Arrival times with the jitter of a network: up to 6 ms either way.
                for (size_t i = 0; i < clip.frames.size(); ++i) {
                    const int64_t jitter = static_cast<int64_t>((i * 7919) % 13) * 1'000'000 - 6'000'000;
                    const int64_t at = 5'000'000'000 + static_cast<int64_t>(i) * kFrameNs + (i ? jitter : 0);
                    ASSERT_TRUE(recording.Write(FrameOf(clip, i, codec.selector, at)));
                }
                recording.Finish();
                EXPECT_EQ(recording.framesWritten(), 250u);
                EXPECT_EQ(recording.error(), "");
            }
            const MediaProbe probe = ProbeMedia(file.str());
            ASSERT_TRUE(probe.ran) << probe.errors;
            EXPECT_EQ(probe.codec, codec.probeName);
            EXPECT_EQ(probe.width, clip.width);
            EXPECT_EQ(probe.height, clip.height);
            EXPECT_EQ(probe.frames, 250);
            EXPECT_NEAR(probe.duration, 10.0, 0.05);
            EXPECT_TRUE(probe.firstIsKey);
            EXPECT_EQ(probe.errors, "");
        }
    }
}

// The times in the file are the arrival times, not a count of frames: a camera that paused for two
// seconds makes a recording two seconds longer, and frames that came in the same instant still
// follow one another.
TEST(RecordingFileTest, FramesKeepTheirArrivalTimes)
{
    const CodecCase& codec = kCodecs[0];
    const Clip& clip = TenSeconds(codec);
    TempFile file(".mkv");
    {
        RecordingFile recording;
        ASSERT_EQ(recording.Open(file.str()), "");
        for (size_t i = 0; i < 100; ++i) {
            const int64_t pause = i >= 50 ? 2'000'000'000 : 0;
            const int64_t at = static_cast<int64_t>(i) * kFrameNs + pause;
            ASSERT_TRUE(recording.Write(FrameOf(clip, i, codec.selector, at)));
        }
        // Two frames read in one go.
        ASSERT_TRUE(recording.Write(FrameOf(clip, 100, codec.selector, 100 * kFrameNs + 2'000'000'000)));
        recording.Finish();
    }
    const MediaProbe probe = ProbeMedia(file.str());
    ASSERT_TRUE(probe.ran) << probe.errors;
    EXPECT_EQ(probe.frames, 101);
    EXPECT_NEAR(probe.duration, 101 * 0.040 + 2.0, 0.05);
}

// A camera at 25, 15 or 5 fps, its frames arriving with a network's jitter: the file declares
// that rate, and its frames' times tell it too.
TEST(RecordingFileTest, TheFileDeclaresTheRateTheFramesArrivedAt)
{
    const CodecCase& codec = kCodecs[0];
    const Clip& clip = TenSeconds(codec);
    for (const int fps : {25, 15, 5}) {
        for (const char* suffix : {".mkv", ".mp4"}) {
            SCOPED_TRACE(std::to_string(fps) + " fps " + suffix);
            TempFile file(suffix);
            const int64_t periodNs = 1'000'000'000 / fps;
            const size_t frames = static_cast<size_t>(fps) * 6;   // six seconds
            {
                RecordingFile recording;
                ASSERT_EQ(recording.Open(file.str()), "");
                for (size_t i = 0; i < frames; ++i) {
                    const int64_t jitter = static_cast<int64_t>((i * 7919) % 13) * 1'000'000 - 6'000'000;
                    const int64_t at = 5'000'000'000 + static_cast<int64_t>(i) * periodNs + (i ? jitter : 0);
                    ASSERT_TRUE(recording.Write(FrameOf(clip, i, codec.selector, at)));
                }
                recording.Finish();
            }
            const MediaProbe probe = ProbeMedia(file.str());
            ASSERT_TRUE(probe.ran) << probe.errors;
            EXPECT_EQ(probe.frames, static_cast<long>(frames));
            EXPECT_NEAR(probe.frameRate, fps, fps * 0.02);
            EXPECT_NEAR(RateOfTimes(PacketTimes(file.str())), fps, fps * 0.02);
            EXPECT_NEAR(probe.duration, 6.0, 6.0 * 0.05);
            EXPECT_EQ(probe.errors, "");
        }
    }
}

// Large frames end the measure early: the first second is held in memory, at most 16 MiB of it.
TEST(RecordingFileTest, TheHeldFirstSecondStaysWithin16MiB)
{
    const CodecCase& codec = kCodecs[0];
    const Clip& clip = TenSeconds(codec);
    TempFile file(".mkv");
    // The clip's frames padded to 2 MiB each (the file keeps bytes as they come).
    std::vector<std::vector<uint8_t>> big;
    for (size_t i = 0; i < 25; ++i) {
        big.push_back(clip.frames[i]);
        big.back().resize(size_t{2} << 20);
    }
    testing::internal::CaptureStdout();
    {
        RecordingFile recording;
        ASSERT_EQ(recording.Open(file.str()), "");
        for (size_t i = 0; i < big.size(); ++i) {
            const CompressedFrame frame{big[i].data(), big[i].size(), IsKey(i), codec.selector, clip.width,
                                        clip.height, static_cast<int64_t>(i) * kFrameNs};
            ASSERT_TRUE(recording.Write(frame));
        }
        recording.Finish();
    }
    const std::string trace = testing::internal::GetCapturedStdout();
    // Eight frames of 2 MiB make 16 MiB: the rate is told from those eight.
    EXPECT_NE(trace.find("Recording: " + file.str() + " at 25.000 fps, measured over 8 frames\n"), std::string::npos)
        << trace;
}

// What a measured rate is declared as: a camera's whole or half rate when it is within 1 % of
// one, otherwise the measure itself, to a thousandth.
TEST(RecordingFileTest, MeasuredRatesAreDeclaredAsTheCamerasOwn)
{
    // Five frames a fifth of a second apart, the third 20 ms late: the slope over all five is
    // still 200 ms a frame ((-2)(-404) + (-1)(-204) + (1)(196) + (2)(396) = 2000 over 10).
    EXPECT_NEAR(RecordingFile::MeasuredRate({0, 200'000'000, 420'000'000, 600'000'000, 800'000'000}), 5.0, 1e-9);
    EXPECT_NEAR(RecordingFile::MeasuredRate({7, 40'000'007, 80'000'007}), 25.0, 1e-9);
    EXPECT_EQ(RecordingFile::MeasuredRate({5}), 0.0);
    EXPECT_EQ(RecordingFile::MeasuredRate({}), 0.0);
    const struct {
        double measured;
        int num;
        int den;
    } cases[] = {
        {24.9, 25, 1}, {25.2, 25, 1}, {15.1, 15, 1}, {4.97, 5, 1}, {12.45, 25, 2}, {7.52, 15, 2}, {29.8, 30, 1},
        {8.3333, 8333, 1000}, {6.25, 25, 4}, {24.5, 49, 2}, {23.0, 23, 1}, {0, 0, 1}, {-3, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        int num = -1;
        int den = -1;
        RecordingFile::DeclaredRate(c.measured, num, den);
        EXPECT_EQ(num, c.num);
        EXPECT_EQ(den, c.den);
    }
}

TEST(RecordingFileTest, AFileStartsAtAKeyFrameAndEndsWhenTheStreamChanges)
{
    const CodecCase& codec = kCodecs[0];
    const Clip& clip = TenSeconds(codec);
    TempFile file(".mkv");
    {
        RecordingFile recording;
        ASSERT_EQ(recording.Open(file.str()), "");
        // Joined mid-GOP: frames 10 to 24 cannot start a file.
        for (size_t i = 10; i < 100; ++i)
            ASSERT_TRUE(recording.Write(FrameOf(clip, i, codec.selector, static_cast<int64_t>(i) * kFrameNs)));
        EXPECT_EQ(recording.framesWritten(), 74u);   // frames 25 to 98; 99 waits for its duration
        // Another size: the stream is not the one in the file any more.
        CompressedFrame other = FrameOf(clip, 100, codec.selector, 100 * kFrameNs);
        other.width = 640;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(recording.Write(other));
        EXPECT_FALSE(recording.Write(FrameOf(clip, 101, codec.selector, 101 * kFrameNs)));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Recording: the stream changed to H.264 640x240; the recording ends\n");
        recording.Finish();
    }
    const MediaProbe probe = ProbeMedia(file.str());
    ASSERT_TRUE(probe.ran) << probe.errors;
    EXPECT_EQ(probe.frames, 75);
    EXPECT_TRUE(probe.firstIsKey);
    EXPECT_NEAR(probe.duration, 3.0, 0.05);
    EXPECT_EQ(probe.errors, "");
}

TEST(RecordingFileTest, NoKeyFrameMeansNoFileAndAnUnwritablePlaceIsSaidAtOnce)
{
    const CodecCase& codec = kCodecs[0];
    const Clip& clip = TenSeconds(codec);
    TempFile file(".mkv");
    {
        RecordingFile recording;
        ASSERT_EQ(recording.Open(file.str()), "");
        for (size_t i = 1; i < 20; ++i)
            EXPECT_TRUE(recording.Write(FrameOf(clip, i, codec.selector, static_cast<int64_t>(i) * kFrameNs)));
        EXPECT_FALSE(recording.started());
    }
    EXPECT_FALSE(std::filesystem::exists(file.str()));

    RecordingFile nowhere;
    const std::string why = nowhere.Open("/nonexistent-folder/recording.mkv");
    EXPECT_EQ(why.rfind("cannot write /nonexistent-folder/recording.mkv: ", 0), 0u) << why;
}

// A writer held up (a disk that stalls): the stream thread's calls return all the same, frames
// are dropped once the queue is full, the trace says so, and the file goes on from a key frame.
TEST(StreamRecorderTest, TheStreamThreadNeverWaitsForAStalledWriter)
{
    const CodecCase& codec = kCodecs[0];
    const Clip& clip = TenSeconds(codec);
    TempFile file(".mkv");
    StreamRecorder recorder(20, StreamRecorder::kMaxQueuedBytes);
    std::mutex mutex;
    std::condition_variable changed;
    bool stalled = true;
    int entered = 0;
    recorder.setWriterHook([&] {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [&] { return !stalled; });
    });
    ASSERT_EQ(recorder.Start(file.str()), "");
    EXPECT_TRUE(recorder.recording());

    // The writer takes the first frame and stalls on it.
    recorder.OnVideoFrame(FrameOf(clip, 0, codec.selector, 0));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return entered == 1; }));
    }
    std::atomic<bool> fed{false};
    std::string trace;
    std::thread stream([&] {
        testing::internal::CaptureStdout();
        // 20 more frames fill the queue; the rest are dropped, key frames 25, 50 and 75
        // included, as each finds the queue still full.
        for (size_t i = 1; i < 100; ++i)
            recorder.OnVideoFrame(FrameOf(clip, i, codec.selector, static_cast<int64_t>(i) * kFrameNs));
        trace = testing::internal::GetCapturedStdout();
        fed = true;
    });
    // Bounded waits: "it happens", not "it happens quickly".
    for (int i = 0; i < 2000 && !fed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fed) << "the stream thread waited for the writer";
    {
        std::unique_lock lock(mutex);
        EXPECT_EQ(entered, 1);
        stalled = false;
    }
    changed.notify_all();
    stream.join();
    EXPECT_EQ(recorder.framesDropped(), 79u);
    EXPECT_NE(trace.find("Recording: the writer is 20 frames behind; frames are dropped until the next key frame\n"),
              std::string::npos)
        << trace;

    // Once the writer has caught up, the next key frame goes on, the frames behind it too (as
    // many as the queue holds, however slow the writer is). (The
    // last frame given to the file waits there for the next one, which gives its duration.)
    for (int i = 0; i < 2000 && recorder.framesWritten() < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(recorder.framesWritten(), 20u);
    testing::internal::CaptureStdout();
    for (size_t i = 100; i < 120; ++i)
        recorder.OnVideoFrame(FrameOf(clip, i, codec.selector, static_cast<int64_t>(i) * kFrameNs));
    const std::string resumed = testing::internal::GetCapturedStdout();
    EXPECT_NE(resumed.find("Recording: going on from a key frame after 79 dropped frames\n"), std::string::npos)
        << resumed;
    EXPECT_EQ(recorder.Stop(), "");
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(recorder.framesWritten(), 21u + 20u);

    const MediaProbe probe = ProbeMedia(file.str());
    ASSERT_TRUE(probe.ran) << probe.errors;
    EXPECT_EQ(probe.frames, 41);
    EXPECT_EQ(probe.errors, "") << "a frame after a drop did not decode";
}

TEST(StreamRecorderTest, NothingIsQueuedWhenNotRecordingAndStartingTwiceIsRefused)
{
    const CodecCase& codec = kCodecs[0];
    const Clip& clip = TenSeconds(codec);
    StreamRecorder recorder;
    recorder.OnVideoFrame(FrameOf(clip, 0, codec.selector, 0));
    EXPECT_EQ(recorder.Stop(), "");
    EXPECT_EQ(recorder.framesWritten(), 0u);
    TempFile file(".mp4");
    ASSERT_EQ(recorder.Start(file.str()), "");
    EXPECT_EQ(recorder.Start(file.str()), "already recording into " + file.str());
    for (size_t i = 0; i < 30; ++i)
        recorder.OnVideoFrame(FrameOf(clip, i, codec.selector, static_cast<int64_t>(i) * kFrameNs));
    EXPECT_EQ(recorder.Stop(), "");
    EXPECT_EQ(recorder.framesWritten(), 30u);
    EXPECT_EQ(ProbeMedia(file.str()).frames, 30);
}

}  // namespace
}  // namespace lv::test
