#pragma once
// What both video views offer beyond drawing: a hook run after each new picture has been drawn
// (the program's screenshot waits for the first decoded one, a benchmark times the draw) and the
// display's own figures for the statistics line. UI thread only.

#include <functional>

#include "ui/video/display_meter.h"
#include "video/video_picture.h"

class QWidget;

namespace lv {

class VideoDisplay {
public:
    virtual ~VideoDisplay() = default;

    using ShownHook = std::function<void(const VideoPicture& picture)>;
    // Runs after a new picture has been drawn, in the paint call (for the GL view with its
    // context current). One hook; null removes it.
    void setPictureShownHook(ShownHook hook) { m_hook = std::move(hook); }
    const DisplayMeter& displayMeter() const { return m_meter; }

protected:
    // The view has just drawn `picture`, which is new since its last paint.
    void NoteShown(const VideoPicture& picture);

private:
    ShownHook m_hook;
    DisplayMeter m_meter;
};

// The video view behind a widget of the video area, or null for another widget.
VideoDisplay* VideoDisplayOf(QWidget* widget);

}  // namespace lv
