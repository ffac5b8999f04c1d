// Which video view the program takes: OpenGL only on a renderer that is a real GPU, the software
// view where OpenGL itself runs on the CPU or cannot run at all, and what --video forces.
#include <gtest/gtest.h>

#include "ui/video/gl_probe_process.h"
#include "ui/video/video_choice.h"

namespace lv {
namespace {

// Each case pairs a renderer and vendor string with the answer IsSoftwareRasterizer must give.
// Strings that contain LLVM appear on both sides, and one layered driver is software only because
// of the name inside its parentheses, so no single keyword test passes them all. An empty renderer
// and vendor must count as not software.
TEST(VideoChoice, SoftwareRasterizersAreToldFromGpus)
{
    const struct {
        const char* renderer;
        const char* vendor;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa", true},
        {"llvmpipe (LLVM 11.0.1, 128 bits)", "Mesa/X.org", true},
        {"softpipe", "Mesa/X.org", true},
        {"Software Rasterizer", "Mesa Project", true},
        {"Mesa DRI swrast", "Mesa Project", true},
        {"Google SwiftShader", "Google Inc.", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", "Collabora Ltd", true},
        {"Microsoft Basic Render Driver", "Microsoft Corporation", true},
        {"GDI Generic", "Microsoft Corporation", true},
        {"Apple Software Renderer", "Apple Inc.", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "Intel", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", "AMD", false},
        {"NVIDIA GeForce GTX 1650/PCIe/SSE2", "NVIDIA Corporation", false},
        {"SVGA3D; build: RELEASE;  LLVM;", "VMware, Inc.", false},
        {"virgl (Intel(R) UHD Graphics 630)", "Mesa", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        // The loop reports every failure from the same source line, so the renderer string is
        // attached to tell the cases apart.
        SCOPED_TRACE(c.renderer);
        EXPECT_EQ(IsSoftwareRasterizer(c.renderer, c.vendor), c.software);
    }
}

// The three probes stand for a software rasterizer, a GPU and no OpenGL. Auto follows the probe.
// OpenGl is honoured even on a software rasterizer, but it falls back to software when nothing was
// found, and its line then gives both the option and the probe's reason. Software ignores the
// probe. Each line must match exactly, newline included.
TEST(VideoChoice, TheOptionAndTheProbeDecideThePathAndTheTraceSaysWhy)
{
    // The second field is the reason given when no OpenGL is found; it stays empty for the two
    // probes that found one.
    const GlProbe llvmpipe{true, "", "llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa"};
    const GlProbe gpu{true, "", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "Intel"};
    const GlProbe none{false, "no OpenGL on the offscreen platform", "", ""};
    const struct {
        VideoOption option;
        const GlProbe* probe;
        VideoPath path;
        const char* line;
    } cases[] = {
        {VideoOption::Auto, &llvmpipe, VideoPath::Software, "Video view: software (OpenGL is llvmpipe)\n"},
        {VideoOption::Auto, &gpu, VideoPath::OpenGl, "Video view: OpenGL (Mesa Intel(R) UHD Graphics 620)\n"},
        {VideoOption::Auto, &none, VideoPath::Software,
         "Video view: software (no OpenGL on the offscreen platform)\n"},
        {VideoOption::OpenGl, &llvmpipe, VideoPath::OpenGl, "Video view: OpenGL (--video=opengl)\n"},
        {VideoOption::OpenGl, &gpu, VideoPath::OpenGl, "Video view: OpenGL (--video=opengl)\n"},
        {VideoOption::OpenGl, &none, VideoPath::Software,
         "Video view: software (--video=opengl, but no OpenGL on the offscreen platform)\n"},
        {VideoOption::Software, &gpu, VideoPath::Software, "Video view: software (--video=software)\n"},
        {VideoOption::Software, &none, VideoPath::Software, "Video view: software (--video=software)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The GPU case expects the renderer without its trailing parenthesized detail, the form
        // ShortRendererName returns.
        const VideoChoice choice = ChooseVideoPath(c.option, *c.probe);
        EXPECT_EQ(choice.path, c.path);
        EXPECT_EQ(VideoChoiceLine(choice), c.line);
    }
}

// Only the three exact lowercase words are accepted: "OpenGL" is refused, so the match is
// case-sensitive, and empty or shortened texts are refused as well.
TEST(VideoChoice, OptionTextsAreReadOrRefused)
{
    const struct {
        const char* text;
        bool ok;
        VideoOption option;
    } cases[] = {
        {"auto", true, VideoOption::Auto},       {"opengl", true, VideoOption::OpenGl},
        {"software", true, VideoOption::Software}, {"OpenGL", false, VideoOption::Auto},
        {"", false, VideoOption::Auto},          {"gl", false, VideoOption::Auto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The option is reset to Auto before each call, so a refused case that expects Auto
        // afterwards is not fooled by a value left over from the case before.
        VideoOption option = VideoOption::Auto;
        EXPECT_EQ(ParseVideoOption(c.text, option), c.ok);
        EXPECT_EQ(option, c.option);
    }
}

// ShortRendererName drops a detail that begins with " (", keeps a name without one whole even if
// it has slashes, and turns an empty name into a phrase.
TEST(VideoChoice, RendererNamesLoseTheirDetails)
{
    EXPECT_EQ(ShortRendererName("llvmpipe (LLVM 15.0.6, 256 bits)"), "llvmpipe");
    EXPECT_EQ(ShortRendererName("softpipe"), "softpipe");
    EXPECT_EQ(ShortRendererName("NVIDIA GeForce GTX 1650/PCIe/SSE2"), "NVIDIA GeForce GTX 1650/PCIe/SSE2");
    EXPECT_EQ(ShortRendererName(""), "an unnamed renderer");
}

// The child process's answer to the OpenGL probe, as it is written and read back.
TEST(GlProbeAnswer, CarriesWhatTheChildFound)
{
    // GlProbeAnswer writes one key=value line per field, in a fixed order. It writes available as
    // 1 or 0 and keeps the line for an empty value.
    GlProbe found;
    found.available = true;
    found.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    found.vendor = "Mesa";
    EXPECT_EQ(GlProbeAnswer(found), "available=1\nrenderer=llvmpipe (LLVM 15.0.6, 256 bits)\nvendor=Mesa\nmissing=\n");

    // Reading back the text that was written gives the same fields, so the two functions
    // round-trip.
    const GlProbe read = ParseGlProbeAnswer("available=1\nrenderer=llvmpipe (LLVM 15.0.6, 256 bits)\nvendor=Mesa\nmissing=\n");
    EXPECT_TRUE(read.available);
    EXPECT_EQ(read.renderer, "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(read.vendor, "Mesa");
    EXPECT_EQ(read.missing, "");

    // The reason in missing is read whole, spaces included.
    const GlProbe none = ParseGlProbeAnswer("available=0\nrenderer=\nvendor=\nmissing=no OpenGL context\n");
    EXPECT_FALSE(none.available);
    EXPECT_EQ(none.missing, "no OpenGL context");

    // A child that wrote something else (a crash's last words) found nothing.
    const GlProbe garbled = ParseGlProbeAnswer("Segmentation fault\n");
    EXPECT_FALSE(garbled.available);
    // The parser fills missing with a fixed reason instead of leaving it empty.
    EXPECT_EQ(garbled.missing, "the OpenGL probe gave no answer");
}

}  // namespace
}  // namespace lv
