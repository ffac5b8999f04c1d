#pragma once
// Where a stream connection's decoded pictures go: the program's renderer, or nothing (the
// command-line tool). Called on the stream thread; a sink never makes it wait.

#include "video/video_picture.h"

namespace lv {

class VideoSink {
public:
    virtual ~VideoSink() = default;
    // At each connection, with the hello's picture size; false when the size cannot be shown.
    virtual bool CreateSurfaces(int width, int height) = 0;
    // For every video frame: the picture to show, by reference (the decoder's own planes, or
    // the black of a connection without a decoded picture yet). The same picture may come
    // again when a frame brought no new one.
    virtual void DrawFrame(VideoPicture picture) = 0;
    // On disconnect: drop the picture and clear the video area.
    virtual void ReleaseSurfaces() = 0;
};

}  // namespace lv
