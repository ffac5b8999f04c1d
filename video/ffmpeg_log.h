#pragma once
// FFmpeg's own messages ("decode_slice_header error", "no frame!") go through our trace lines
// instead of straight to standard error, one whole line each, tagged with FFmpeg's level:
//   "FFmpeg error: [h264 @ 0x55d0c8a4e2c0] decode_slice_header error"
// Messages above the chosen level are dropped. Process-wide, like FFmpeg's log itself.

namespace lv {

// FFmpeg's levels (AV_LOG_*), named here so that callers need no FFmpeg header.
enum class FfmpegLogLevel : int {
    Quiet = -8,
    Error = 16,
    Warning = 24,   // the default: warnings and worse are kept
    Info = 32,
    Everything = 56,   // AV_LOG_TRACE: --verbose
};

// Installs the routing and keeps messages at `level` and worse. Any thread, any number of times.
void RouteFfmpegLog(FfmpegLogLevel level = FfmpegLogLevel::Warning);

// The name a trace line gives FFmpeg's level number ("error", "warning", ...).
const char* FfmpegLevelName(int level);

}  // namespace lv
