#pragma once
// Known packed 4:2:2 pictures (Y0 U Y1 V) and the colours they must show, for the renderer's tests
// and benchmark.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace lv::test {

struct Rgb {
    int r, g, b;
};

struct Yuv {
    uint8_t y, u, v;
};

// 100 % colour bars, studio range (BT.601), and the display colour of each.
struct Bar {
    Yuv yuv;
    Rgb rgb;
};
inline constexpr std::array<Bar, 8> kBars{{
    {{235, 128, 128}, {255, 255, 255}},   // white
    {{210, 16, 146}, {255, 255, 0}},      // yellow
    {{170, 166, 16}, {0, 255, 255}},      // cyan
    {{145, 54, 34}, {0, 255, 0}},         // green
    {{106, 202, 222}, {255, 0, 255}},     // magenta
    {{81, 90, 240}, {255, 0, 0}},         // red
    {{41, 240, 110}, {0, 0, 255}},        // blue
    {{16, 128, 128}, {0, 0, 0}},          // black
}};

inline constexpr Yuv kBlack{16, 128, 128};
inline constexpr Yuv kWhite{235, 128, 128};

// Eight vertical bars of equal width; width must be a multiple of 16.
inline std::vector<uint8_t> ColourBars(int width, int height)
{
    std::vector<uint8_t> picture(static_cast<size_t>(width) * 2 * height);
    const int barWidth = width / 8;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; x += 2) {
            const Yuv c = kBars[x / barWidth].yuv;
            uint8_t* p = &picture[(static_cast<size_t>(row) * width + x) * 2];
            p[0] = c.y;
            p[1] = c.u;
            p[2] = c.y;
            p[3] = c.v;
        }
    }
    return picture;
}

// A one-pixel checker, white at (0, 0): every pixel differs from its four neighbours, so a
// swapped Y0/Y1, a mirrored row order or a half-pixel shift all show.
inline bool CheckerIsWhite(int x, int y) { return ((x + y) & 1) == 0; }

inline std::vector<uint8_t> Checker(int width, int height)
{
    std::vector<uint8_t> picture(static_cast<size_t>(width) * 2 * height);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &picture[(static_cast<size_t>(row) * width + x) * 2];
            p[0] = CheckerIsWhite(x, row) ? kWhite.y : kBlack.y;
            p[1] = 128;   // U at even pixels, V at odd: neutral chroma
        }
    }
    return picture;
}

// A flat picture of one colour.
inline std::vector<uint8_t> Flat(int width, int height, Yuv c)
{
    std::vector<uint8_t> picture(static_cast<size_t>(width) * 2 * height);
    for (size_t i = 0; i + 3 < picture.size(); i += 4) {
        picture[i] = c.y;
        picture[i + 1] = c.u;
        picture[i + 2] = c.y;
        picture[i + 3] = c.v;
    }
    return picture;
}

inline bool Near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

}  // namespace lv::test
