#pragma once
// Reading back what a video view shows and comparing it with the known test pictures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

#include "test_pictures.h"

namespace lv::test {

inline Rgb PixelAt(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

inline std::string Describe(Rgb c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Scaling blends neighbouring bars, so each bar is checked on its middle half only.
inline void ExpectColourBars(const QImage& image, int tolerance)
{
    const int barWidth = image.width() / 8;
    for (int bar = 0; bar < 8; ++bar) {
        const int left = bar * image.width() / 8 + barWidth / 4;
        const int right = (bar + 1) * image.width() / 8 - barWidth / 4;
        for (int y : {1, image.height() / 2, image.height() - 2}) {
            for (int x : {left, (left + right) / 2, right - 1}) {
                const Rgb got = PixelAt(image, x, y);
                EXPECT_TRUE(Near(got, kBars[bar].rgb, tolerance))
                    << "bar " << bar << " at " << x << "," << y << " shows " << Describe(got)
                    << ", expected " << Describe(kBars[bar].rgb);
            }
        }
    }
}

// A picture scaled up by a whole factor: the middle output pixel of each source pixel's block
// falls exactly on that source pixel.
inline void ExpectChecker(const QImage& image, int pictureWidth, int pictureHeight, int factor, int tolerance)
{
    ASSERT_EQ(image.width(), pictureWidth * factor);
    ASSERT_EQ(image.height(), pictureHeight * factor);
    int wrong = 0;
    for (int y = 0; y < pictureHeight; ++y) {
        for (int x = 0; x < pictureWidth; ++x) {
            const Rgb expected = CheckerIsWhite(x, y) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
            const Rgb got = PixelAt(image, x * factor + factor / 2, y * factor + factor / 2);
            if (!Near(got, expected, tolerance) && ++wrong <= 5)
                ADD_FAILURE() << "checker pixel " << x << "," << y << " shows " << Describe(got);
        }
    }
    EXPECT_EQ(wrong, 0);
}

inline void ExpectFlat(const QImage& image, Rgb colour, int tolerance)
{
    ASSERT_FALSE(image.isNull());
    for (int y : {0, image.height() / 2, image.height() - 1})
        for (int x : {0, image.width() / 2, image.width() - 1})
            EXPECT_TRUE(Near(PixelAt(image, x, y), colour, tolerance))
                << x << "," << y << " shows " << Describe(PixelAt(image, x, y));
}

// Runs the event loop until `done` holds or two seconds pass.
inline bool ProcessEventsUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 2000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace lv::test
