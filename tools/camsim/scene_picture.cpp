#include "scene_picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene_osd.h"

namespace camsim {
namespace {

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// A flat-coloured object of the scene, in fractions of the picture so that every size shows
// the same room.
struct SceneObject {
    double left, top, right, bottom;
    int y, u, v;
};

// A door, a window and the line where floor meets wall: enough structure for the encoder to
// have real work and for a viewer to see a room.
constexpr SceneObject kFixedObjects[] = {
    {0.70, 0.25, 0.82, 0.95, 70, 125, 135},
    {0.10, 0.55, 0.30, 0.85, 150, 138, 118},
    {0.00, 0.90, 1.00, 0.92, 60, 128, 128},
};

// Paints [x0,x1) x [y0,y1) in luma and the matching chroma samples, shifted by the look.
void FillRect(const PicturePlanes& out, int x0, int y0, int x1, int y1, int y, int u, int v, const SceneLook& look)
{
    x0 = std::clamp(x0 & ~1, 0, out.width);
    y0 = std::clamp(y0 & ~1, 0, out.height);
    x1 = std::clamp((x1 + 1) & ~1, 0, out.width);
    y1 = std::clamp((y1 + 1) & ~1, 0, out.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const uint8_t ly = Clamp(y + look.lumaShift);
    const uint8_t cu = Clamp(u);
    const uint8_t cv = Clamp(v + look.vShift);
    for (int row = y0; row < y1; ++row)
        std::fill_n(out.y + static_cast<ptrdiff_t>(row) * out.yStride + x0, x1 - x0, ly);
    for (int row = y0 / 2; row < y1 / 2; ++row) {
        std::fill_n(out.u + static_cast<ptrdiff_t>(row) * out.uStride + x0 / 2, (x1 - x0) / 2, cu);
        std::fill_n(out.v + static_cast<ptrdiff_t>(row) * out.vStride + x0 / 2, (x1 - x0) / 2, cv);
    }
}

// The wall: light falls from the right and from above, so luma rises to the right and
// downwards; a faint warm tint grows to the right.
void PaintWall(const PicturePlanes& out, const SceneLook& look)
{
    const int w = out.width, h = out.height;
    std::vector<uint8_t> ramp(static_cast<size_t>(w));
    for (int row = 0; row < h; ++row) {
        const int rowPart = 84 + (16 * row) / h + look.lumaShift;
        if (row == 0 || rowPart != 84 + (16 * (row - 1)) / h + look.lumaShift)
            for (int x = 0; x < w; ++x)
                ramp[static_cast<size_t>(x)] = Clamp(rowPart + (32 * x) / w);
        std::copy(ramp.begin(), ramp.end(), out.y + static_cast<ptrdiff_t>(row) * out.yStride);
    }
    std::vector<uint8_t> vRow(static_cast<size_t>(w / 2));
    for (int x = 0; x < w / 2; ++x)
        vRow[static_cast<size_t>(x)] = Clamp(138 + (12 * x) / w + look.vShift);
    for (int row = 0; row < h / 2; ++row) {
        std::fill_n(out.u + static_cast<ptrdiff_t>(row) * out.uStride, w / 2, Clamp(118 + (16 * row) / h));
        std::copy(vRow.begin(), vRow.end(), out.v + static_cast<ptrdiff_t>(row) * out.vStride);
    }
}

}  // namespace

SceneLook LookFor(const SceneReaction& reaction, int irCut, int lightOff)
{
    SceneLook look;
    if (irCut == 0 && !reaction.irBroken)
        look.vShift = static_cast<int>(std::lround(reaction.irRedDelta / 1.402));
    if (lightOff == 0 && !reaction.lightsBroken)
        look.lumaShift = reaction.lightDelta;
    return look;
}

CounterPlace FrameCounterPlace(int width, int height)
{
    const int scale = std::max(3, std::min(width, height) / 120);
    return {2 * scale, 2 * scale, scale, 4};
}

BoxPlace MovingBoxPlace(int width, int height, int frameIndex, int loopFrames)
{
    BoxPlace b;
    b.w = std::max(2, width / 8) & ~1;
    b.h = std::max(2, height / 6) & ~1;
    b.y = (height * 2 / 5) & ~1;
    // Back and forth once per loop along a cosine, so the last frame leads into the first.
    const double phase = loopFrames > 0 ? 2 * M_PI * frameIndex / loopFrames : 0;
    b.x = static_cast<int>((width - b.w) * (0.5 - 0.5 * std::cos(phase))) & ~1;
    return b;
}

namespace {

void AddSensorNoise(const PicturePlanes& out, int frameIndex, int amplitude)
{
    if (amplitude <= 0)
        return;
    // A cheap integer hash per pixel and frame: zero-mean noise of +-amplitude in luma.
    const uint32_t span = 2 * static_cast<uint32_t>(amplitude) + 1;
    for (int row = 0; row < out.height; ++row) {
        uint8_t* y = out.y + static_cast<ptrdiff_t>(row) * out.yStride;
        uint32_t h = (static_cast<uint32_t>(row) * 0x9E3779B1u ^ static_cast<uint32_t>(frameIndex) * 0x85EBCA77u) | 1u;
        for (int x = 0; x < out.width; ++x) {
            h ^= h << 13;
            h ^= h >> 17;
            h ^= h << 5;
            y[x] = Clamp(y[x] + static_cast<int>((h >> 8) % span) - amplitude);
        }
    }
}

}  // namespace

void RenderScene(const PicturePlanes& out, int frameIndex, int loopFrames, const SceneLook& look, int noise)
{
    PaintWall(out, look);
    for (const SceneObject& o : kFixedObjects)
        FillRect(out, static_cast<int>(o.left * out.width), static_cast<int>(o.top * out.height),
                 static_cast<int>(o.right * out.width), static_cast<int>(o.bottom * out.height), o.y, o.u, o.v, look);

    const BoxPlace b = MovingBoxPlace(out.width, out.height, frameIndex, loopFrames);
    FillRect(out, b.x, b.y, b.x + b.w, b.y + b.h, 175, 96, 170, look);
    FillRect(out, b.x + b.w / 4, b.y + b.h / 4, b.x + b.w * 3 / 4, b.y + b.h * 3 / 4, 40, 128, 128, look);

    AddSensorNoise(out, frameIndex, noise);
    const CounterPlace c = FrameCounterPlace(out.width, out.height);
    DrawCounter(out, c.x, c.y, c.scale, static_cast<uint32_t>(frameIndex), c.digits);
}

}  // namespace camsim
