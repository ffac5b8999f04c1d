#pragma once
// The program's few command-line options. Parsing is plain C++ so it can run before the
// window system is opened (--help and --version must work without a display).

#include <string>
#include <vector>

#include "ui/video/video_choice.h"

namespace lv {

inline constexpr char kVersionLine[] = "Lumivane 8.3.0.8";

struct CommandLine {
    // ProbeOpenGl (hidden): the program run by itself to ask for OpenGL (gl_probe_process.h).
    enum class Action { Run, Help, Version, Error, ProbeOpenGl };
    Action action = Action::Run;
    std::string error;           // why the arguments were refused
    // The refused argument has a single dash, so it may be one of the window toolkit's own
    // options (-platform, -style ...), judged again once the toolkit has taken those out.
    bool mayBeToolkitOption = false;
    std::string connectAddress;  // --connect: an a.b.c.d address, empty when not given
    VideoOption video = VideoOption::Auto;   // --video=auto|opengl|software
    bool verbose = false;        // --verbose: FFmpeg's messages of every level in the trace
    // Hidden hooks for tests and documentation: end the event loop after this many ms (-1:
    // never), save a picture of the main window to this file and then end, show another tab.
    int quitAfterMs = -1;
    std::string screenshotPath;
    int screenshotDelayMs = -1;   // hidden: how long to wait before the picture; -1: the default
    // hidden: take the picture once the first decoded picture has been drawn, waiting at most
    // this many ms (then take it anyway and end with status 1); -1: at the fixed delay above.
    int screenshotAfterFirstPictureMs = -1;
    std::string recordPath;      // hidden: record the camera's video into this file from the start
    int startTab = 0;   // hidden: the tab selected at start, 0 to 2
};

// `args` excludes the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace lv
