#pragma once
// Converts a decoded picture into one packed picture in a caller's buffer with libswscale: the
// video decoder's output (YUYV 4:2:2 unless set_format chose otherwise), made only when someone
// needs it (a snapshot, a still picture). The scaler is made once per source geometry and format
// and kept.

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVFrame;
struct SwsContext;

namespace lv {

class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Converts `source` to `width` x `height` in the output format `legacyFormat` (FFmpeg 0.10
    // numbering, see pixel_formats.h), rows of width x bytes per pixel without a gap, into
    // `output` of `capacity` bytes. Returns the row length in bytes, or -1 when nothing was
    // written (the picture does not fit, or no scaler can be made for it).
    int Convert(const AVFrame& source, int legacyFormat, int width, int height, uint8_t* output, size_t capacity);

private:
    friend class CVideoDecoderProbe;   // tests check that the scaler is kept

    bool PrepareScaler(const AVFrame& source, int legacyFormat, int width, int height);

    SwsContext* m_scaler = nullptr;
    // What the scaler was made (or failed to be made) for; it is made again when any changes.
    int m_srcWidth = 0;
    int m_srcHeight = 0;
    int m_srcFormat = -1;
    int m_outputFormat = -1;
    int m_dstWidth = 0;
    int m_dstHeight = 0;
    bool m_dropTraced = false;        // the "does not fit" trace is written once per episode
    // Only for pictures that fill the caller's buffer to its last bytes; m_stagingBytes long.
    std::unique_ptr<uint8_t[]> m_Staging;
    size_t m_stagingBytes = 0;
};

}  // namespace lv
