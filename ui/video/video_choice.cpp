/*
 * Chooses between OpenGL and software drawing of video from a command-line option and a probe of
 * the OpenGL context, and words the choice for the log. A software rasterizer is recognised by a
 * known name appearing anywhere in the renderer or vendor string, ignoring case. The reason text
 * carries the renderer's name without its parenthesised details.
 */
#include "ui/video/video_choice.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace lv {

namespace {

// Names that software rasterizers put in GL_RENDERER or GL_VENDOR, in lower case. Virtual GPUs
// that pass the drawing on to the host's GPU (VMware's SVGA3D, virgl) are not among them.
constexpr std::array<std::string_view, 9> kSoftwareRasterizers = {
    "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader",
    "lavapipe", "microsoft basic render", "gdi generic", "apple software renderer",
};

// Passing each character as unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

// Only exact lower-case words match. On any other text, option is left unchanged and false is
// returned.
bool ParseVideoOption(std::string_view text, VideoOption& option)
{
    if (text == "auto")
        option = VideoOption::Auto;
    else if (text == "opengl")
        option = VideoOption::OpenGl;
    else if (text == "software")
        option = VideoOption::Software;
    else
        return false;
    return true;
}

bool IsSoftwareRasterizer(std::string_view renderer, std::string_view vendor)
{
    // The newline keeps a name from matching across the end of the renderer and the start of the
    // vendor.
    const std::string names = Lower(renderer) + "\n" + Lower(vendor);
    return std::any_of(kSoftwareRasterizers.begin(), kSoftwareRasterizers.end(),
                       [&](std::string_view name) { return names.find(name) != std::string::npos; });
}

std::string ShortRendererName(std::string_view renderer)
{
    // Cuts at the first " (", so "llvmpipe (LLVM, 256 bits)" gives "llvmpipe". Trailing spaces are
    // trimmed, and an empty result is replaced by a fixed phrase.
    const size_t details = renderer.find(" (");
    std::string_view name = renderer.substr(0, details);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    return name.empty() ? std::string("an unnamed renderer") : std::string(name);
}

VideoChoice ChooseVideoPath(VideoOption option, const GlProbe& probe)
{
    switch (option) {
    case VideoOption::Software:
        return {VideoPath::Software, "--video=software"};
    case VideoOption::OpenGl:
        // Asked for, but an OpenGL view cannot work here (it would crash on "offscreen").
        if (!probe.available)
            return {VideoPath::Software, "--video=opengl, but " + probe.missing};
        return {VideoPath::OpenGl, "--video=opengl"};
    case VideoOption::Auto:
        break;
    }
    // Auto: with no usable OpenGL, the probe's missing text becomes the reason. A recognised
    // software rasterizer also leads to the software view.
    if (!probe.available)
        return {VideoPath::Software, probe.missing};
    const std::string name = ShortRendererName(probe.renderer);
    if (IsSoftwareRasterizer(probe.renderer, probe.vendor))
        return {VideoPath::Software, "OpenGL is " + name};
    return {VideoPath::OpenGl, name};
}

std::string VideoChoiceLine(const VideoChoice& choice)
{
    return std::string("Video view: ") + (choice.path == VideoPath::OpenGl ? "OpenGL" : "software") + " (" +
           choice.reason + ")\n";
}

}  // namespace lv
