#pragma once
// A stream connection's input as a script, for tests and fuzzing without sockets. Each step is
// what one receive returns: bytes (handed out over several receives only when the reader asks
// for fewer), a bare result (0 closed, -1 error, a time-out), or an action run between
// receives. Past the end the peer reads as closed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "base/byte_source.h"
#include "stream/wire.h"

namespace lv::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes HelloBytes(std::array<uint8_t, 4> identity, uint16_t width, uint16_t height, uint16_t flags)
{
    StreamHello h;
    h.identity = identity;
    h.width = width;
    h.height = height;
    h.flags = flags;
    const auto b = BuildStreamHello(h);
    return Bytes(b.begin(), b.end());
}

// A media frame: header with the kind byte and the payload's length (or `length` when given).
inline Bytes FrameBytes(uint8_t kindByte, const Bytes& payload, int64_t length = -1)
{
    FrameHeader h;
    h.kindByte = kindByte;
    h.length = static_cast<uint32_t>(length < 0 ? static_cast<int64_t>(payload.size()) : length);
    const auto header = BuildFrameHeader(h);
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes Le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

class ScriptedSource : public ByteSource {
public:
    ScriptedSource& bytes(Bytes b)
    {
        m_steps.push_back(Step{std::move(b), 1, {}});
        return *this;
    }
    ScriptedSource& result(long r)
    {
        m_steps.push_back(Step{{}, r, {}});
        return *this;
    }
    ScriptedSource& action(std::function<void()> fn)
    {
        m_steps.push_back(Step{{}, 1, std::move(fn)});
        return *this;
    }

    long Receive(uint8_t* data, size_t size) override
    {
        ++m_receives;
        while (!m_steps.empty()) {
            Step& s = m_steps.front();
            if (s.fn) {
                s.fn();
                m_steps.pop_front();
                continue;
            }
            if (s.result <= 0) {
                const long r = s.result;
                m_steps.pop_front();
                return r;
            }
            if (s.data.empty()) {
                m_steps.pop_front();
                continue;
            }
            const size_t n = std::min(size, s.data.size() - s.offset);
            std::memcpy(data, s.data.data() + s.offset, n);
            s.offset += n;
            if (s.offset == s.data.size())
                m_steps.pop_front();
            return static_cast<long>(n);
        }
        return 0;
    }

    int receives() const { return m_receives; }
    bool finished() const { return m_steps.empty(); }

private:
    struct Step {
        Bytes data;
        long result;
        std::function<void()> fn;
        size_t offset = 0;
    };
    std::deque<Step> m_steps;
    int m_receives = 0;
};

}  // namespace lv::test
