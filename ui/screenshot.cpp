#include "ui/screenshot.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

#include "base/trace.h"
#include "app/current_session.h"
#include "ui/video/video_display.h"

namespace lv {

namespace {

constexpr int kScreenshotWidth = 1280;
// Long enough for the first layout and paint of the window.
constexpr int kScreenshotDelayMs = 700;
// How often the wait for the control connection looks again.
constexpr int kConnectedPollMs = 20;

bool ControlConnected(const AppContext& context)
{
    const auto control = CurrentControl(context);
    return control && control->m_bConnected.load() != 0;
}

void SaveNow(QWidget& window, const QString& path, int exitCode)
{
    QPixmap picture = window.grab();
    if (picture.width() > kScreenshotWidth)
        picture = picture.scaledToWidth(kScreenshotWidth, Qt::SmoothTransformation);
    const bool saved = picture.save(path);
    if (!saved)
        std::fprintf(stderr, "lumivane: cannot write %s\n", qPrintable(path));
    QCoreApplication::exit(saved ? exitCode : 1);
}

}  // namespace

void SaveScreenshotAfterDelay(QWidget& window, const QString& path, int delayMs)
{
    QTimer::singleShot(delayMs >= 0 ? delayMs : kScreenshotDelayMs, &window,
                       [&window, path] { SaveNow(window, path, 0); });
}

void SaveScreenshotAfterFirstPicture(QWidget& window, const AppContext& context, VideoDisplay* display,
                                     const QString& path, int limitMs)
{
    // Whichever comes first, the picture or the limit, takes the screenshot; the other finds it
    // taken.
    auto saved = std::make_shared<bool>(false);
    auto pictureSeen = std::make_shared<bool>(false);
    if (display) {
        display->setPictureShownHook([&window, &context, display, path, saved,
                                      pictureSeen](const VideoPicture& picture) {
            if (*pictureSeen || !picture.decoded())
                return;
            *pictureSeen = true;
            // Not from inside the paint call, and once the panel shows the camera connected
            // both ways (the control connection opens just after the stream's handshake).
            auto* poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, &window, [&window, &context, display, path, saved, poll] {
                if (*saved || !ControlConnected(context))
                    return;
                poll->stop();
                poll->deleteLater();
                display->setPictureShownHook(nullptr);
                *saved = true;
                Trace("Screenshot after the first picture\n");
                SaveNow(window, path, 0);
            });
            poll->start(kConnectedPollMs);
        });
    }
    QTimer::singleShot(limitMs, &window, [&window, display, path, saved, limitMs] {
        if (*saved)
            return;
        *saved = true;
        if (display)
            display->setPictureShownHook(nullptr);
        Trace("Screenshot: no picture or no connection within %d ms\n", limitMs);
        SaveNow(window, path, 1);
    });
}

}  // namespace lv
