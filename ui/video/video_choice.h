#pragma once
// Which video view the program uses, and why. OpenGL pays off only on a real GPU: where the
// OpenGL renderer is a software rasterizer (Mesa's llvmpipe in a virtual machine, a remote
// desktop, a PC without a GPU driver) it costs about three times the CPU of the libswscale +
// QPainter view for the same pictures. Plain C++, so the command line and tests use it freely.

#include <string>
#include <string_view>

namespace lv {

enum class VideoPath { OpenGl, Software };

// --video=auto|opengl|software
enum class VideoOption { Auto, OpenGl, Software };

// "auto", "opengl" or "software"; false for anything else.
bool ParseVideoOption(std::string_view text, VideoOption& option);

// What the window system offers: whether an OpenGL view can work at all, and its renderer.
struct GlProbe {
    bool available = false;
    std::string missing;    // why not, when not available ("no OpenGL on the offscreen platform")
    std::string renderer;   // GL_RENDERER, "llvmpipe (LLVM 15.0.6, 256 bits)"
    std::string vendor;     // GL_VENDOR, "Mesa"
};

// Whether the renderer draws on the CPU: llvmpipe, softpipe, swrast, SwiftShader and the like.
bool IsSoftwareRasterizer(std::string_view renderer, std::string_view vendor);

// The renderer's name without its details: "llvmpipe (LLVM 15.0.6, 256 bits)" is "llvmpipe".
std::string ShortRendererName(std::string_view renderer);

struct VideoChoice {
    VideoPath path = VideoPath::Software;
    std::string reason;   // "OpenGL is llvmpipe"
};

VideoChoice ChooseVideoPath(VideoOption option, const GlProbe& probe);

// The trace line of a choice: "Video view: software (OpenGL is llvmpipe)\n".
std::string VideoChoiceLine(const VideoChoice& choice);

}  // namespace lv
