// The decoder's guard against overlapping calls, its trace lines, its reuse of buffers, and its
// behaviour on damaged frames.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
}

#include "video/video_decoder.h"
#include "video_test_support.h"

namespace lv {

// Reaches into the decoder for what a test cannot provoke from outside: a call that is still
// running, and which buffers it holds.
class CVideoDecoderProbe {
public:
    static void SetBusy(CVideoDecoder& decoder, bool busy) { decoder.m_bBusy.store(busy); }
    static const void* InputBuffer(const CVideoDecoder& decoder)
    {
        return decoder.m_pInput ? decoder.m_pInput->data : nullptr;
    }
    static const void* Scaler(const CVideoDecoder& decoder) { return decoder.m_converter.m_scaler; }
};

namespace test {
namespace {

TEST(VideoDecoderGuardTest, ConstructionTracesTheCodec)
{
    const struct {
        int selector;
        const char* trace;
        bool usable;
    } cases[] = {
        {CVideoDecoder::kMpeg4, "MPEG\n", true},
        {CVideoDecoder::kH264, "H264\n", true},
        {2, "codec not found\n", false},
        {-1, "codec not found\n", false},
    };
    const auto& key = RedH264().frames[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        std::unique_ptr<CVideoDecoder> decoder;
        EXPECT_EQ(TraceOf([&] { decoder = std::make_unique<CVideoDecoder>(kClipWidth, kClipHeight, c.selector); }),
                  c.trace);
        if (!c.usable) {
            std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
            int rc = 0;
            EXPECT_EQ(TraceOf([&] { rc = decoder->decode_frame(key.data(), picture.data(), static_cast<int>(key.size())); }),
                      "");
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(picture[0], kUntouched);
        }
    }
}

TEST(VideoDecoderGuardTest, OverlappingCallIsRefusedWithoutTouchingTheDecoder)
{
    const auto& key = RedH264().frames[0];
    CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);

    CVideoDecoderProbe::SetBusy(decoder, true);
    int rc = 0;
    EXPECT_EQ(TraceOf([&] { rc = decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())); }), "");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(picture[0], kUntouched);
    EXPECT_EQ(CVideoDecoderProbe::InputBuffer(decoder), nullptr);
    CVideoDecoderProbe::SetBusy(decoder, false);

    // The refused key frame never reached the decoder: it still has no picture.
    EXPECT_EQ(TraceOf([&] { rc = decoder.decode_frame(nullptr, picture.data(), 0); }), "no data!\n");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())), 0);
}

// A picture buffer that stops the first thread writing into it until the test lets it go: a
// decode_frame call held while it runs, at a point the test can see from outside, with no
// reaching into the decoder. The buffer starts read-only; the write faults, and the fault handler
// waits for the release, then makes the buffer writable and lets the write go on.
class TrappedPicture {
public:
    explicit TrappedPicture(size_t bytes)
    {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        m_size = (bytes + page - 1) / page * page;
        void* mem = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_data = mem == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mem);
        if (!m_data)
            return;
        std::fill(m_data, m_data + m_size, kUntouched);
        ::mprotect(m_data, m_size, PROT_READ);
        s_begin = m_data;
        s_end = m_data + m_size;
        s_trapped = false;
        s_released = false;
        struct sigaction action {};
        action.sa_sigaction = &OnFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGSEGV, &action, &s_previous);
    }
    ~TrappedPicture()
    {
        Release();
        ::sigaction(SIGSEGV, &s_previous, nullptr);
        s_begin = s_end = nullptr;
        if (m_data)
            ::munmap(m_data, m_size);
    }
    TrappedPicture(const TrappedPicture&) = delete;
    TrappedPicture& operator=(const TrappedPicture&) = delete;

    uint8_t* data() const { return m_data; }
    // True once a thread is held in its first write; waits up to `limit` for that.
    bool WaitTrapped(std::chrono::milliseconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!s_trapped.load()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void Release() { s_released = true; }

private:
    static void OnFault(int signal, siginfo_t* info, void* context)
    {
        auto* at = static_cast<uint8_t*>(info->si_addr);
        if (at < s_begin || at >= s_end) {
            // Not ours: the previous handler, or the default action once this one returns.
            if (s_previous.sa_flags & SA_SIGINFO && s_previous.sa_sigaction) {
                s_previous.sa_sigaction(signal, info, context);
            } else {
                ::signal(SIGSEGV, SIG_DFL);
            }
            return;
        }
        s_trapped = true;
        const timespec tick{0, 1000000};
        while (!s_released.load())
            ::nanosleep(&tick, nullptr);
        ::mprotect(s_begin, static_cast<size_t>(s_end - s_begin), PROT_READ | PROT_WRITE);
    }

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    // Shared with the fault handler, which can reach nothing else; one trap at a time.
    static inline uint8_t* s_begin = nullptr;
    static inline uint8_t* s_end = nullptr;
    static inline std::atomic<bool> s_trapped{false};
    static inline std::atomic<bool> s_released{false};
    static inline struct sigaction s_previous {};
};

// A second call while the first is still writing its picture is refused: -1, no trace line, and
// its own picture buffer left alone. The first call then finishes with its picture.
TEST(VideoDecoderGuardTest, CallWhileAnotherRunsIsRefused)
{
    const auto& frames = RedH264().frames;
    CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    TrappedPicture trapped(kPictureBufferSize);
    ASSERT_NE(trapped.data(), nullptr);
    int firstRc = 1;
    std::thread first([&] {
        firstRc = decoder.decode_frame(frames[0].data(), trapped.data(), static_cast<int>(frames[0].size()));
    });
    const bool running = trapped.WaitTrapped(std::chrono::seconds(20));
    std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
    int rc = 0;
    std::string trace;
    if (running) {
        trace = TraceOf([&] {
            rc = decoder.decode_frame(frames[1].data(), picture.data(), static_cast<int>(frames[1].size()));
        });
    }
    trapped.Release();
    first.join();
    ASSERT_TRUE(running) << "the first call never wrote its picture";
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(trace, "");
    EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](uint8_t b) { return b == kUntouched; }))
        << "the refused call wrote a picture";
    EXPECT_EQ(firstRc, 0);
    EXPECT_LE(MaxDistanceFrom(trapped.data(), RedH264().pictureBytes(), {81, 90, 240}), 3);
}

TEST(VideoDecoderGuardTest, DestructionWaitsForTheRunningCall)
{
    auto decoder = std::make_unique<CVideoDecoder>(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    CVideoDecoder& running = *decoder;
    CVideoDecoderProbe::SetBusy(running, true);
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        decoder.reset();
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(destroyed.load());
    CVideoDecoderProbe::SetBusy(running, false);
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
}

// Two threads calling at once: each call either decodes or is refused, and nothing breaks.
TEST(VideoDecoderGuardTest, CallsFromTwoThreadsNeverRunTogether)
{
    const auto& frames = RedH264().frames;
    CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    std::atomic<int> decoded{0};
    auto hammer = [&] {
        std::vector<uint8_t> picture(kPictureBufferSize);
        for (int i = 0; i < 40; ++i) {
            const auto& frame = frames[static_cast<size_t>(i) % frames.size()];
            const int rc = decoder.decode_frame(frame.data(), picture.data(), static_cast<int>(frame.size()));
            EXPECT_TRUE(rc == 0 || rc == -1);
            if (rc == 0) {
                ++decoded;
                EXPECT_LE(MaxDistanceFrom(picture.data(), RedH264().pictureBytes(), {81, 90, 240}), 3);
            }
        }
    };
    testing::internal::CaptureStdout();
    std::thread a(hammer), b(hammer);
    a.join();
    b.join();
    testing::internal::GetCapturedStdout();
    EXPECT_GT(decoded.load(), 0);
}

TEST(VideoDecoderGuardTest, SteadyStateReusesInputBufferAndScaler)
{
    const auto& frames = RedH264().frames;
    CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    std::vector<uint8_t> picture(kPictureBufferSize);
    ASSERT_EQ(decoder.decode_frame(frames[0].data(), picture.data(), static_cast<int>(frames[0].size())), 0);
    const void* input = CVideoDecoderProbe::InputBuffer(decoder);
    const void* scaler = CVideoDecoderProbe::Scaler(decoder);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(scaler, nullptr);
    // The key frame is the largest; later, smaller frames fit the same buffer.
    for (size_t i = 1; i < frames.size(); ++i) {
        ASSERT_LE(frames[i].size(), frames[0].size());
        ASSERT_EQ(decoder.decode_frame(frames[i].data(), picture.data(), static_cast<int>(frames[i].size())), 0);
        EXPECT_EQ(CVideoDecoderProbe::InputBuffer(decoder), input);
        EXPECT_EQ(CVideoDecoderProbe::Scaler(decoder), scaler);
    }
    decoder.set_format(1);   // the same format: the scaler stays
    ASSERT_EQ(decoder.decode_frame(nullptr, picture.data(), 0), 0);
    EXPECT_EQ(CVideoDecoderProbe::Scaler(decoder), scaler);
    testing::internal::CaptureStdout();
    decoder.set_format(30);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(decoder.decode_frame(nullptr, picture.data(), 0), 0);
    EXPECT_EQ(decoder.outputLineSize(), kClipWidth * 4);
}

// Damage of every kind the network or a broken camera can produce. A call that returns -1 must
// leave the picture buffer as it was; a call that returns 0 has written a whole picture. After
// the damage, the next key frame decodes cleanly.
TEST(VideoDecoderGuardTest, DamagedFramesNeverBreakTheDecoder)
{
    for (const Clip* clip : {&RedH264(), &RedMpeg4()}) {
        const int selector = clip == &RedH264() ? CVideoDecoder::kH264 : CVideoDecoder::kMpeg4;
        SCOPED_TRACE(selector);
        const Bytes& key = clip->frames[0];
        const Bytes& next = clip->frames[1];
        std::mt19937 rng(7);
        std::vector<Bytes> damaged = {
            Bytes(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(key.size() / 2)),
            Bytes(key.begin(), key.begin() + 10),
            Bytes(key.begin() + static_cast<std::ptrdiff_t>(key.size() / 2), key.end()),
            Bytes(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(next.size() / 3)),
            Bytes(4096, 0),
            Bytes(4096, 0xFF),
            Bytes{0, 0, 1},
            Bytes{0, 0, 0, 1, 0x65},
            Bytes{0, 0, 1, 0xB6},
        };
        for (int n = 0; n < 24; ++n) {
            Bytes flipped = n % 2 ? key : next;
            for (int e = 0; e < 1 + n % 5; ++e)
                flipped[rng() % flipped.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
            damaged.push_back(std::move(flipped));
        }
        for (int n = 0; n < 8; ++n) {
            Bytes noise(1 + rng() % 3000);
            for (auto& b : noise)
                b = static_cast<uint8_t>(rng());
            damaged.push_back(std::move(noise));
        }

        for (bool afterPicture : {false, true}) {
            CVideoDecoder decoder(kClipWidth, kClipHeight, selector);
            std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
            testing::internal::CaptureStdout();
            if (afterPicture) {
                ASSERT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())), 0);
            }
            for (size_t i = 0; i < damaged.size(); ++i) {
                std::vector<uint8_t> before = picture;
                const int rc = decoder.decode_frame(damaged[i].data(), picture.data(), static_cast<int>(damaged[i].size()));
                EXPECT_TRUE(rc == 0 || rc == -1) << i;
                if (rc == -1) {
                    EXPECT_EQ(picture, before) << "a refused frame wrote the picture, case " << i;
                }
                for (size_t b = clip->pictureBytes(); b < clip->pictureBytes() + 16; ++b)
                    ASSERT_EQ(picture[b], kUntouched) << i;
            }
            ASSERT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())), 0);
            testing::internal::GetCapturedStdout();
            EXPECT_LE(MaxDistanceFrom(picture.data(), clip->pictureBytes(), {81, 90, 240}), 3);
        }
    }
}

TEST(VideoDecoderGuardTest, BadArgumentsWriteNothing)
{
    const auto& key = RedH264().frames[0];
    CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
    EXPECT_EQ(decoder.decode_frame(key.data(), nullptr, static_cast<int>(key.size())), -1);
    EXPECT_EQ(decoder.decode_frame(nullptr, picture.data(), 100), -1);
    EXPECT_EQ(picture[0], kUntouched);
    ASSERT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())), 0);
    std::fill(picture.begin(), picture.end(), kUntouched);
    // A negative size is an empty frame: the last picture again.
    EXPECT_EQ(decoder.decode_frame(key.data(), picture.data(), -5), 0);
    EXPECT_NE(picture[0], kUntouched);
}

}  // namespace
}  // namespace test
}  // namespace lv
