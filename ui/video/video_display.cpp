/*
 * Records each newly drawn picture's draw and receive times in the display meter, then runs the
 * hook.
 */
#include "ui/video/video_display.h"

#include <QWidget>

#include "video/frame_tap.h"

namespace lv {

void VideoDisplay::NoteShown(const VideoPicture& picture)
{
    m_meter.Shown(MonotonicNs(), picture.receivedNs());
    if (m_hook)
        m_hook(picture);
}

VideoDisplay* VideoDisplayOf(QWidget* widget)
{
    return dynamic_cast<VideoDisplay*>(widget);
}

}  // namespace lv
