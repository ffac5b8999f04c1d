/*
 * Copies a picture in 64-byte blocks where SSE2 is built in, using unaligned loads and
 * non-temporal stores, and finishes the remaining bytes with memcpy; without SSE2 it uses one
 * plain memcpy.
 */
#include "video/picture_copy.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lv {

void CopyPicture(uint8_t* target, const uint8_t* source, size_t bytes)
{
#if defined(__SSE2__)
    size_t done = 0;
    // A 1080p YUYV picture of 4,147,200 bytes is exactly 64,800 blocks, so nothing is left for the
    // tail; _mm_stream_si128 needs a 16-byte-aligned target, which kPictureAlignment covers.
    for (; done + 64 <= bytes; done += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + done), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + done + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + done + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(target + done + 48), d);
    }
    // Streaming stores are weakly ordered: fence them before the picture is handed over.
    _mm_sfence();
    std::memcpy(target + done, source + done, bytes - done);
#else
    std::memcpy(target, source, bytes);
#endif
}

}  // namespace lv
