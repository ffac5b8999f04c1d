// Cutting media frames in place in the one receive buffer.
#include "stream/frame_cutter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scripted_source.h"

namespace lv {
namespace {

using test::Bytes;
using test::FrameBytes;

// Feeds `reads` one after another and collects the frames cut after each.
struct Cut {
    uint8_t kindByte;
    Bytes payload;
    bool operator==(const Cut&) const = default;
};

class Cutter {
public:
    explicit Cutter(size_t capacity) : m_buf(capacity), m_cutter(m_buf.data(), capacity) {}

    // Receives `bytes` as one read (more when the room is short, as a socket would); returns
    // the frames cut afterwards, or nothing and oversize=true.
    std::vector<Cut> read(const Bytes& bytes)
    {
        size_t at = 0;
        std::vector<Cut> cuts;
        while (at < bytes.size()) {
            auto room = m_cutter.Room();
            EXPECT_FALSE(room.empty());
            const size_t n = std::min(room.size(), bytes.size() - at);
            std::memcpy(room.data(), bytes.data() + at, n);
            m_cutter.Commit(n);
            at += n;
            CutFrame f;
            for (;;) {
                const auto r = m_cutter.Next(f);
                if (r == FrameCutter::Result::kOversize) {
                    oversize = true;
                    return cuts;
                }
                if (r != FrameCutter::Result::kFrame)
                    break;
                EXPECT_GE(f.payload, m_buf.data());
                EXPECT_LE(f.payload + f.header.length, m_buf.data() + m_buf.size());
                cuts.push_back({f.header.kindByte, Bytes(f.payload, f.payload + f.header.length)});
            }
        }
        return cuts;
    }
    FrameCutter& cutter() { return m_cutter; }
    bool oversize = false;

private:
    std::vector<uint8_t> m_buf;
    FrameCutter m_cutter;
};

Bytes Payload(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

TEST(FrameCutter, TwoFramesInOneReadAreBothCut)
{
    Cutter c(kRecvBufferSize);
    const Bytes a = Payload(100, 1), b = Payload(3, 2);
    const auto cuts = c.read(test::Concat({FrameBytes(0, a), FrameBytes(1, b)}));
    EXPECT_EQ(cuts, (std::vector<Cut>{{0, a}, {1, b}}));
    EXPECT_EQ(c.cutter().held(), 0u);
}

TEST(FrameCutter, AFrameOverThreeReadsIsCutAfterTheThird)
{
    Cutter c(kRecvBufferSize);
    const Bytes p = Payload(5000, 3);
    const Bytes whole = FrameBytes(0x80, p);
    EXPECT_TRUE(c.read(Bytes(whole.begin(), whole.begin() + 10)).empty());
    EXPECT_TRUE(c.read(Bytes(whole.begin() + 10, whole.begin() + 2000)).empty());
    EXPECT_EQ(c.read(Bytes(whole.begin() + 2000, whole.end())), (std::vector<Cut>{{0x80, p}}));
}

TEST(FrameCutter, AHeaderAloneWaitsEvenWithZeroLength)
{
    Cutter c(kRecvBufferSize);
    EXPECT_TRUE(c.read(FrameBytes(0, {})).empty());
    EXPECT_EQ(c.cutter().held(), kFrameHeaderSize);
    // One more byte, the start of the next header, lets the empty frame through.
    EXPECT_EQ(c.read({2}), (std::vector<Cut>{{0, {}}}));
    EXPECT_EQ(c.cutter().held(), 1u);
}

TEST(FrameCutter, TheLengthFieldFindsTheNextFrame)
{
    // A speech frame whose length says 600 is 616 bytes long, whatever it carries.
    Cutter c(kRecvBufferSize);
    const Bytes speech = Payload(600, 4), video = Payload(20, 5);
    const auto cuts = c.read(test::Concat({FrameBytes(1, speech), FrameBytes(0, video)}));
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].payload.size(), 600u);
    EXPECT_EQ(cuts[1], (Cut{0, video}));
}

TEST(FrameCutter, APayloadBeyondTheBufferIsOversize)
{
    struct Case {
        size_t capacity;
        uint32_t length;
        bool oversize;
    };
    const Case cases[] = {
        {kRecvBufferSize, static_cast<uint32_t>(kMaxFramePayload), false},
        {kRecvBufferSize, static_cast<uint32_t>(kMaxFramePayload + 1), true},
        {kRecvBufferSize, 0xFFFFFFFFu, true},
        {64, 48, false},
        {64, 49, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.length);
        Cutter c(k.capacity);
        c.read(test::Concat({FrameBytes(0, {}, k.length), {1, 2, 3}}));
        EXPECT_EQ(c.oversize, k.oversize);
    }
}

TEST(FrameCutter, TheLargestFrameFitsAfterManySmallOnes)
{
    // Small frames move the held bytes along the buffer; a frame as large as the buffer allows
    // must still fit when it begins far from the front.
    Cutter c(kRecvBufferSize);
    Bytes stream;
    for (int i = 0; i < 1000; ++i)
        stream = test::Concat({stream, FrameBytes(0, Payload(997, static_cast<uint8_t>(i)))});
    const Bytes big = Payload(kMaxFramePayload, 9);
    stream = test::Concat({stream, FrameBytes(0, big), FrameBytes(1, Payload(512, 1))});
    std::vector<Cut> cuts;
    for (size_t at = 0; at < stream.size(); at += 4093) {
        auto part = c.read(Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + 4093)));
        cuts.insert(cuts.end(), part.begin(), part.end());
    }
    ASSERT_EQ(cuts.size(), 1002u);
    EXPECT_EQ(cuts[1000].payload, big);
    EXPECT_FALSE(c.oversize);
}

TEST(FrameCutter, PreloadedBytesAreCutFirst)
{
    Bytes buf(256);
    FrameCutter cutter(buf.data(), buf.size());
    const Bytes frame = FrameBytes(0, Payload(30, 6));
    std::memcpy(buf.data(), frame.data(), frame.size());
    cutter.Preload(frame.size() + 1);
    CutFrame f;
    ASSERT_EQ(cutter.Next(f), FrameCutter::Result::kFrame);
    EXPECT_EQ(f.header.length, 30u);
    EXPECT_EQ(cutter.Next(f), FrameCutter::Result::kNeedMore);
    EXPECT_EQ(cutter.held(), 1u);
}

}  // namespace
}  // namespace lv
