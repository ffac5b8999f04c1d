#include "video/ffmpeg_log.h"

#include <cstdarg>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "base/trace.h"

namespace lv {

namespace {

// FFmpeg hands a line over in pieces (a decoder writes "no frame!" after its own prefix, or a
// list item by item); each thread gathers its pieces until the line ends, so lines of the
// stream thread and the UI thread never mix.
struct PendingLine {
    std::string text;
    int level = AV_LOG_INFO;
    int printPrefix = 1;   // av_log_format_line2's state: the next piece starts a line
};

thread_local PendingLine t_line;

// A line that never ends (a damaged stream can make a decoder print without one) is cut here.
constexpr size_t kLongestLine = 900;

void Emit(PendingLine& line)
{
    while (!line.text.empty() && (line.text.back() == '\n' || line.text.back() == '\r'))
        line.text.pop_back();
    if (!line.text.empty())
        Trace("FFmpeg %s: %s\n", FfmpegLevelName(line.level), line.text.c_str());
    line.text.clear();
}

void OnFfmpegLog(void* context, int level, const char* format, va_list args)
{
    // The bits above the low byte carry a colour hint, not the level.
    level &= 0xff;
    if (level > av_log_get_level())
        return;
    char piece[1024];
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(context, level, format, copy, piece, sizeof piece, &t_line.printPrefix);
    va_end(copy);

    PendingLine& line = t_line;
    if (line.text.empty())
        line.level = level;
    line.text += piece;
    // The piece may end the line, or hold several lines.
    for (size_t end = line.text.find('\n'); end != std::string::npos; end = line.text.find('\n')) {
        PendingLine whole{line.text.substr(0, end), line.level, 1};
        line.text.erase(0, end + 1);
        Emit(whole);
        line.level = level;
    }
    if (line.text.size() > kLongestLine)
        Emit(line);
}

}  // namespace

const char* FfmpegLevelName(int level)
{
    if (level <= AV_LOG_PANIC)
        return "panic";
    if (level <= AV_LOG_FATAL)
        return "fatal";
    if (level <= AV_LOG_ERROR)
        return "error";
    if (level <= AV_LOG_WARNING)
        return "warning";
    if (level <= AV_LOG_INFO)
        return "info";
    if (level <= AV_LOG_VERBOSE)
        return "verbose";
    if (level <= AV_LOG_DEBUG)
        return "debug";
    return "trace";
}

void RouteFfmpegLog(FfmpegLogLevel level)
{
    av_log_set_level(static_cast<int>(level));
    av_log_set_callback(OnFfmpegLog);
}

}  // namespace lv
