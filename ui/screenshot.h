#pragma once
// The hidden screenshot of the main window, for tests and documentation: saved as a picture at
// most 1280 pixels wide, after which the program ends (status 0, or 1 when it could not be
// saved or the picture it waited for never came).

#include <QString>

class QWidget;

namespace lv {

struct AppContext;
class VideoDisplay;

// After `delayMs` (-1: long enough for the first layout and paint).
void SaveScreenshotAfterDelay(QWidget& window, const QString& path, int delayMs);

// Once the video area has drawn its first decoded picture and the camera is connected both ways;
// if that has not come about after `limitMs`, the window is saved all the same and the program
// ends with status 1. `display` may be null (a
// video area that is no video view): then only the limit ends the wait.
void SaveScreenshotAfterFirstPicture(QWidget& window, const AppContext& context, VideoDisplay* display,
                                     const QString& path, int limitMs);

}  // namespace lv
