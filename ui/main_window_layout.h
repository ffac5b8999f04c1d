#pragma once
// Where the main window and its parts go, in screen pixels, for a given screen size. The left
// strip is 460 pixels wide; the video area takes the rest, and the panel sits under the tabs.

namespace lv {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct MainWindowLayout {
    PixelRect window;   // the whole window, at the screen's top-left corner
    PixelRect video;    // the video area
    PixelRect tabs;     // the tab strip and its frame
    PixelRect panel;    // the shown panel
};

inline constexpr int kStripWidth = 460;

constexpr MainWindowLayout ComputeMainWindowLayout(int screenWidth, int screenHeight)
{
    MainWindowLayout l;
    l.window = {0, 0, screenWidth, screenHeight * 975 / 1000};
    l.video = {kStripWidth, 0, screenWidth - 465, screenHeight - 59};
    l.tabs = {0, 0, kStripWidth, l.window.height};
    l.panel = {4, 25, kStripWidth, screenHeight - 65};
    return l;
}

}  // namespace lv
