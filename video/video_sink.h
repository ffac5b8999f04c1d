#pragma once
// Where a stream connection's decoded pictures go: the program's renderer, or nothing (the
// command-line tool). Called on the stream thread; a sink never makes it wait.

#include <cstdint>

namespace lv {

class VideoSink {
public:
    virtual ~VideoSink() = default;
    // At each connection, with the hello's picture size; false when the size cannot be shown.
    virtual bool CreateSurfaces(int width, int height) = 0;
    // For every video frame: the packed YUYV picture of the size given to CreateSurfaces.
    virtual void DrawFrame(const uint8_t* picture) = 0;
    // On disconnect: drop the picture and clear the video area.
    virtual void ReleaseSurfaces() = 0;
};

}  // namespace lv
