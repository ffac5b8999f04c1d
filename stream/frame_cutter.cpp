#include "stream/frame_cutter.h"

#include <algorithm>
#include <cstring>

namespace lv {

namespace {
// Room behind the held bytes below which they move to the front anyway, so that the receives
// stay large. Moving costs at most the held rest of one frame.
constexpr size_t kShortRoom = 64 * 1024;
}  // namespace

FrameCutter::FrameCutter(uint8_t* buffer, size_t capacity) : m_buf(buffer), m_capacity(capacity) {}

void FrameCutter::Preload(size_t count)
{
    m_head = 0;
    m_fill = std::min(count, m_capacity);
}

size_t FrameCutter::FrontNeed() const
{
    const size_t have = held();
    if (have < kFrameHeaderSize)
        return have + 1;
    const FrameHeader h = ParseFrameHeader(std::span<const uint8_t, kFrameHeaderSize>(m_buf + m_head, kFrameHeaderSize));
    // Oversize frames never reach here (Next() reports them), so this fits the buffer.
    return std::max<size_t>(kFrameHeaderSize + h.length, have + 1);
}

std::span<uint8_t> FrameCutter::Room()
{
    if (m_head == m_fill) {
        m_head = m_fill = 0;
    } else if (m_head > 0) {
        const size_t need = FrontNeed();
        if (m_head + need > m_capacity || m_capacity - m_fill < std::min(kShortRoom, m_capacity / 4)) {
            std::memmove(m_buf, m_buf + m_head, held());
            m_fill -= m_head;
            m_head = 0;
        }
    }
    return {m_buf + m_fill, m_capacity - m_fill};
}

void FrameCutter::Commit(size_t count) { m_fill = std::min(m_fill + count, m_capacity); }

FrameCutter::Result FrameCutter::Next(CutFrame& frame)
{
    const size_t have = held();
    if (have <= kFrameHeaderSize)
        return Result::kNeedMore;
    const uint8_t* start = m_buf + m_head;
    const FrameHeader h = ParseFrameHeader(std::span<const uint8_t, kFrameHeaderSize>(start, kFrameHeaderSize));
    if (h.length > maxPayload())
        return Result::kOversize;
    if (h.length > have - kFrameHeaderSize)
        return Result::kNeedMore;
    frame.header = h;
    frame.start = start;
    frame.payload = start + kFrameHeaderSize;
    m_head += kFrameHeaderSize + h.length;
    return Result::kFrame;
}

}  // namespace lv
