// The whole program against the simulated camera, under an X server: started with --connect, it
// connects both ways, draws live video into its video area (software view and OpenGL) and saves a
// picture of its window once the first picture is drawn, then ends cleanly, having written its
// settings file; it ends as cleanly on SIGTERM; and it records the camera's video into files that
// ffprobe reads back, even when the program is killed while it writes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "camsim_process.h"
#include "case_address.h"
#include "e2e_support.h"
#include "media_probe.h"
#include "temp_config.h"
#include "ui/main_window_layout.h"

namespace lv {
namespace {

using namespace std::chrono_literals;

// On this test's own network (case_address.h): ctest runs the cases side by side.
const std::string kCameraIp = test::CaseAddress(1);
// The X server's screen, as the test's command line starts it.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// A child process with this process's environment, its output going into a file that the test
// can read while it runs.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> args) : m_outPath(".out")
    {
        const int out = ::open(m_outPath.str().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out);
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_bExited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::string output() const
    {
        const std::vector<uint8_t> text = test::ReadBytes(m_outPath.path());
        return {text.begin(), text.end()};
    }
    // Waits until the output holds every one of `parts`, or the child ends, or `limit` passes.
    bool waitForOutput(const std::vector<std::string>& parts, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const std::string text = output();
            bool all = true;
            for (const std::string& part : parts)
                all = all && text.find(part) != std::string::npos;
            if (all)
                return true;
            if (m_bExited || !poll() || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(20ms);
        }
    }
    void signal(int number) const { ::kill(m_pid, number); }
    pid_t pid() const { return m_pid; }
    // Waits for the end for at most `limit`, then kills it; true when it ended by itself.
    bool waitForExit(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (poll()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                m_bExited = true;
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return m_pid > 0;
    }
    int exitCode() const { return m_nExitCode; }   // -1 when it did not exit normally

private:
    // True while it runs.
    bool poll()
    {
        if (m_pid <= 0 || m_bExited)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == 0)
            return true;
        m_bExited = true;
        m_nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }

    test::TempPath m_outPath;
    pid_t m_pid = -1;
    bool m_bExited = false;
    int m_nExitCode = -1;
};

struct ChildRun {
    bool finished = false;
    int exitCode = -1;   // -1 when it did not exit normally
    std::string output;  // standard output and error together
};

// Runs `argv` to its end, for at most `limit`.
ChildRun RunChild(std::vector<std::string> args, std::chrono::milliseconds limit)
{
    ChildProcess child(std::move(args));
    ChildRun run;
    run.finished = child.waitForExit(limit);
    run.exitCode = child.exitCode();
    run.output = child.output();
    return run;
}

struct AreaLook {
    double whiteShare = 0;   // share of nearly white pixels
    double lumaSpread = 0;   // standard deviation of the luma, 0 to 255
};

AreaLook LookAt(const QImage& image, int x0, int y0, int x1, int y1)
{
    double sum = 0, sumSquares = 0;
    size_t white = 0, count = 0;
    for (int y = y0; y < y1; y += 2) {
        for (int x = x0; x < x1; x += 2) {
            const QRgb p = image.pixel(x, y);
            const double luma = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
            sum += luma;
            sumSquares += luma * luma;
            white += qRed(p) >= 245 && qGreen(p) >= 245 && qBlue(p) >= 245;
            ++count;
        }
    }
    if (count == 0)
        return {};
    const double mean = sum / static_cast<double>(count);
    return {static_cast<double>(white) / static_cast<double>(count),
            std::sqrt(std::max(0.0, sumSquares / static_cast<double>(count) - mean * mean))};
}

// One run of the program with --connect, saving a picture of its window once it has drawn the
// camera's first picture.
struct ProgramRun {
    ChildRun child;
    QImage image;   // null when no picture was saved
};

// The longest wait for the first picture; a run that gets there sooner ends sooner.
constexpr int kFirstPictureLimitMs = 60000;

#ifdef LUMIVANE_EXE
ProgramRun RunProgram(const std::string& screenshot, const std::string& video)
{
    std::error_code ec;
    std::filesystem::remove(screenshot, ec);
    ProgramRun run;
    run.child = RunChild({LUMIVANE_EXE, "--connect", kCameraIp, "--video=" + video, "--screenshot=" + screenshot,
                          "--screenshot-after-first-picture=" + std::to_string(kFirstPictureLimitMs)},
                         std::chrono::milliseconds(kFirstPictureLimitMs) + 60s);
    run.image.load(QString::fromStdString(screenshot));
    return run;
}
#endif

// The video area of the picture, scaled as the picture of the window was, without its edges.
AreaLook LookAtVideo(const QImage& image)
{
    const MainWindowLayout layout = ComputeMainWindowLayout(kScreenWidth, kScreenHeight);
    const double scale = static_cast<double>(image.width()) / layout.window.width;
    const PixelRect& v = layout.video;
    const int x0 = static_cast<int>((v.x + v.width / 10) * scale);
    const int x1 = static_cast<int>((v.x + v.width * 9 / 10) * scale);
    const int y0 = static_cast<int>((v.y + v.height / 10) * scale);
    const int y1 = static_cast<int>((v.y + v.height * 9 / 10) * scale);
    return LookAt(image, x0, y0, x1, y1);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A picture of the whole window whose video area shows the camera's live picture: without a
// picture the area is plain white; the camera's scene is mostly coloured and has light and dark
// parts.
void ExpectLiveVideoIn(const QImage& image)
{
    ASSERT_FALSE(image.isNull()) << "no screenshot";
    EXPECT_LE(image.width(), 1280);
    const MainWindowLayout layout = ComputeMainWindowLayout(kScreenWidth, kScreenHeight);
    const double scale = static_cast<double>(image.width()) / layout.window.width;
    ASSERT_NEAR(image.height(), layout.window.height * scale, 2.0) << "not a picture of the whole window";
    const AreaLook look = LookAtVideo(image);
    testing::Test::RecordProperty("video_white_percent", static_cast<int>(look.whiteShare * 100));
    testing::Test::RecordProperty("video_luma_spread", static_cast<int>(look.lumaSpread));
    EXPECT_LT(look.whiteShare, 0.05) << "the video area is white: no live video was drawn";
    EXPECT_GT(look.lumaSpread, 8.0) << "the video area is one flat colour";
}

TEST(ProgramEndToEnd, ConnectsShowsLiveVideoAndEndsCleanly)
{
#if !defined(LV_CAMSIM_PATH) || !defined(LUMIVANE_EXE)
    GTEST_SKIP() << "the simulated camera or the program is not built";
#else
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    // The program's Connect always uses the default ports; the camera has them on an address of
    // its own. The ports come last to replace the helper's free ones.
    test::CamsimProcess camera(LV_CAMSIM_PATH, kCameraIp,
                               {"--loop-seconds=1", "--no-audio", "--stream-port=9001", "--control-port=9000"});
    ASSERT_TRUE(camera.ready(60000)) << "the camera could not start on " << kCameraIp << ":9000/9001";

    test::TempConfigDir config;   // the program inherits XDG_CONFIG_HOME
    // The picture is taken once the camera's first picture is on the screen, on either path.
    for (const std::string video : {"auto", "opengl"}) {
        SCOPED_TRACE("--video=" + video);
        test::TempPath screenshot(".png");
        const ProgramRun run = RunProgram(screenshot.str(), video);
        ASSERT_TRUE(run.child.finished) << "the program did not end\n" << run.child.output;
        EXPECT_EQ(run.child.exitCode, 0) << run.child.output;
        EXPECT_TRUE(Contains(run.child.output, "Stream connect success\n")) << run.child.output;
        EXPECT_TRUE(Contains(run.child.output, "Control connect success\n")) << run.child.output;
        EXPECT_TRUE(Contains(run.child.output, "sampleSize = ")) << "no video frame was decoded";
        EXPECT_TRUE(Contains(run.child.output, "Screenshot after the first picture\n")) << run.child.output;
        EXPECT_TRUE(Contains(run.child.output, video == "opengl" ? "Video view: OpenGL (--video=opengl)\n"
                                                                 : "Video view: software (OpenGL is "))
            << run.child.output;
        EXPECT_TRUE(std::filesystem::exists(config.iniPath()));
        if (const char* keep = std::getenv("LV_KEEP_SCREENSHOT"); keep && video == "auto")
            std::filesystem::copy_file(screenshot.path(), keep, std::filesystem::copy_options::overwrite_existing);
        ExpectLiveVideoIn(run.image);
    }
#endif
}

// The OpenGL driver libraries mapped into a process: Mesa's, LLVM, GLX.
std::vector<std::string> OpenGlLibrariesOf(pid_t pid)
{
    std::vector<std::string> found;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.rfind('/');
        if (slash == std::string::npos)
            continue;
        const std::string name = line.substr(slash + 1);
        const bool driver = name.find("_dri.so") != std::string::npos || name.rfind("libLLVM", 0) == 0 ||
                            name.rfind("libgallium", 0) == 0 || name.rfind("libGLX_mesa", 0) == 0;
        if (driver && std::find(found.begin(), found.end(), name) == found.end())
            found.push_back(name);
    }
    return found;
}

// Under Xvfb, whose OpenGL is Mesa's software rasterizer, the program shows its video in the
// software view, by its own choice or when told, and never loads the OpenGL driver to do so:
// the choice's probe runs in a child process.
TEST(ProgramEndToEnd, TheSoftwareViewLoadsNoOpenGlDriver)
{
#if !defined(LV_CAMSIM_PATH) || !defined(LUMIVANE_EXE)
    GTEST_SKIP() << "the simulated camera or the program is not built";
#else
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    test::CamsimProcess camera(LV_CAMSIM_PATH, kCameraIp,
                               {"--loop-seconds=1", "--no-audio", "--stream-port=9001", "--control-port=9000"});
    ASSERT_TRUE(camera.ready(60000));
    const struct {
        const char* option;
        const char* line;
    } cases[] = {
        {"--video=auto", "Video view: software (OpenGL is llvmpipe)\n"},
        {"--video=software", "Video view: software (--video=software)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        test::TempConfigDir config;
        ChildProcess program({LUMIVANE_EXE, "--connect", kCameraIp, c.option});
        ASSERT_TRUE(program.waitForOutput({c.line, "sampleSize = "}, 60s)) << program.output();
        EXPECT_EQ(OpenGlLibrariesOf(program.pid()), std::vector<std::string>{});
        program.signal(SIGTERM);
        ASSERT_TRUE(program.waitForExit(60s)) << program.output();
        EXPECT_EQ(program.exitCode(), 0) << program.output();
    }
#endif
}

// The simulated camera serves one stream client at a time: a new client gets its hello only once
// the camera has seen the last one close.
bool StreamPortGreetsANewClient(const std::string& ip, uint16_t port)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    size_t got = 0;
    if (::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        uint8_t hello[16];
        pollfd pfd{sock, POLLIN, 0};
        while (got < sizeof hello && ::poll(&pfd, 1, 10000) == 1) {
            const long n = ::recv(sock, hello + got, sizeof hello - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
    }
    ::close(sock);
    return got == 16;
}

// A desktop logout or `kill` during streaming: the program ends as closing its window does,
// with status 0, and the camera sees both its connections closed. Under Xvfb, whose OpenGL is
// Mesa's software rasterizer, the program draws with the software view.
TEST(ProgramEndToEnd, SigtermWhileStreamingClosesBothConnectionsAndExitsZero)
{
#if !defined(LV_CAMSIM_PATH) || !defined(LUMIVANE_EXE)
    GTEST_SKIP() << "the simulated camera or the program is not built";
#else
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    test::CamsimProcess camera(LV_CAMSIM_PATH, kCameraIp,
                               {"--loop-seconds=1", "--no-audio", "--stream-port=9001", "--control-port=9000"});
    ASSERT_TRUE(camera.ready(60000)) << "the camera could not start on " << kCameraIp << ":9000/9001";
    test::TempConfigDir config;
    ChildProcess program({LUMIVANE_EXE, "--connect", kCameraIp});
    ASSERT_TRUE(program.waitForOutput({"Control connect success\n", "sampleSize = "}, 60s)) << program.output();
    const std::string iniBefore = config.readIni();

    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30s)) << "the program did not end\n" << program.output();
    const std::string output = program.output();
    EXPECT_EQ(program.exitCode(), 0) << output;
    EXPECT_TRUE(Contains(output, "SIGTERM: closing\n")) << output;
    EXPECT_TRUE(Contains(output, "Video view: software (OpenGL is ")) << output;
    EXPECT_TRUE(Contains(output, "CIPCameraStream::~CIPCameraStream\n")) << output;
    EXPECT_EQ(config.readIni(), iniBefore);

    EXPECT_TRUE(test::WaitUntil(
        [&] {
            const std::vector<std::string> events = camera.events();
            return std::find(events.begin(), events.end(), "disconnect") != events.end();
        },
        10000))
        << "the camera's control port never saw the client leave";
    EXPECT_TRUE(StreamPortGreetsANewClient(kCameraIp, 9001)) << "the camera's stream port is still taken";
#endif
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The text behind `prefix` on the output's line that starts with it, empty when there is none.
std::string LineAfter(const std::string& output, const std::string& prefix)
{
    const size_t at = output.find(prefix);
    if (at == std::string::npos)
        return {};
    const size_t start = at + prefix.size();
    return output.substr(start, output.find('\n', start) - start);
}

// The header times (ms) of the video frames the camera logged as sent (--log-frames), from its
// first key frame on: where the program's decoding and its recording both begin. Only whole
// lines count; the camera may be writing the last one.
std::vector<long> VideoSentFromFirstKey(const std::string& logPath)
{
    std::vector<long> times;
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.back() != '}' || !Contains(line, "\"event\":\"frame\"") ||
            !Contains(line, "\"kind\":\"video\""))
            continue;
        if (times.empty() && !Contains(line, "\"key\":true"))
            continue;
        const size_t at = line.find("\"ms\":");
        if (at != std::string::npos)
            times.push_back(std::atol(line.c_str() + at + 5));
    }
    return times;
}

// True once the process is stopped (SIGSTOP has taken effect).
bool IsStopped(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'T';
}

// A recording from the simulated camera, closed by SIGTERM: every frame the camera sent up to a
// point reached the program and is in the file, at the camera's size, lasting as long as the
// camera took to send them.
TEST(ProgramEndToEnd, ARecordingHoldsEveryFrameTheCameraSentWithItsSizeAndDuration)
{
#if !defined(LV_CAMSIM_PATH) || !defined(LUMIVANE_EXE)
    GTEST_SKIP() << "the simulated camera or the program is not built";
#else
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    test::CamsimProcess camera(LV_CAMSIM_PATH, kCameraIp,
                               {"--size=640x480", "--no-audio", "--log-frames", "--stream-port=9001", "--control-port=9000"});
    ASSERT_TRUE(camera.ready(60000));
    test::TempConfigDir config;
    test::TempPath file(".mkv");
    ChildProcess program({LUMIVANE_EXE, "--connect", kCameraIp, "--record=" + file.str()});
    ASSERT_TRUE(program.waitForOutput({"Recording: " + file.str() + ", H.264 640x480\n"}, 60s)) << program.output();
    // Some four seconds of the camera's video; then the camera is frozen, and every frame it sent
    // until then must reach the program's decoder (a line each) and its file.
    ASSERT_TRUE(test::WaitUntil([&] { return VideoSentFromFirstKey(camera.logPath()).size() >= 100; }, 60000));
    ::kill(camera.pid(), SIGSTOP);
    ASSERT_TRUE(test::WaitUntil([&] { return IsStopped(camera.pid()); }, 10000));
    const long sent = static_cast<long>(VideoSentFromFirstKey(camera.logPath()).size());
    // A frame lost never arrives: the frozen camera sends nothing more, so the count cannot
    // make up for it with later frames.
    EXPECT_TRUE(test::WaitUntil([&] { return CountOf(program.output(), "sampleSize = ") >= sent; }, 30000))
        << "the camera sent " << sent << " frames, the program decoded " << CountOf(program.output(), "sampleSize = ");
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(60s)) << program.output();
    ::kill(camera.pid(), SIGCONT);
    const std::string output = program.output();
    EXPECT_EQ(program.exitCode(), 0) << output;
    const std::string closed = LineAfter(output, "Recording: " + file.str() + " closed, ");
    const long written = std::atol(closed.c_str());
    const std::vector<long> times = VideoSentFromFirstKey(camera.logPath());
    // The camera may have been frozen between sending a frame and logging it.
    EXPECT_GE(written, sent) << output;
    EXPECT_LE(written, sent + 1) << output;
    ASSERT_LE(written, static_cast<long>(times.size())) << "more frames written than the camera sent";

    const test::MediaProbe probe = test::ProbeMedia(file.str());
    ASSERT_TRUE(probe.ran) << probe.errors;
    EXPECT_EQ(probe.codec, "h264");
    EXPECT_EQ(probe.width, 640);
    EXPECT_EQ(probe.height, 480);
    EXPECT_EQ(probe.frames, written);
    EXPECT_TRUE(probe.firstIsKey);
    // Arrival times: as far apart as the camera's own times of the frames written, one frame's
    // 40 ms added for the last, give or take the network's and the machine's jitter.
    ASSERT_GT(written, 0);
    const double sentSpan = static_cast<double>(times[static_cast<size_t>(written) - 1] - times[0]) / 1000.0;
    EXPECT_NEAR(probe.duration, sentSpan + 0.04, 0.5);
    EXPECT_EQ(probe.errors, "");
#endif
}

// Killed while it writes: what is in the file still plays, Matroska and MP4 alike.
TEST(ProgramEndToEnd, ARecordingCutBySigkillIsStillReadable)
{
#if !defined(LV_CAMSIM_PATH) || !defined(LUMIVANE_EXE)
    GTEST_SKIP() << "the simulated camera or the program is not built";
#else
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    test::CamsimProcess camera(LV_CAMSIM_PATH, kCameraIp,
                               {"--size=640x480", "--no-audio", "--stream-port=9001", "--control-port=9000"});
    ASSERT_TRUE(camera.ready(60000));
    for (const char* suffix : {".mkv", ".mp4"}) {
        SCOPED_TRACE(suffix);
        test::TempConfigDir config;
        test::TempPath file(suffix);
        ChildProcess program({LUMIVANE_EXE, "--connect", kCameraIp, "--record=" + file.str()});
        ASSERT_TRUE(program.waitForOutput({"Recording: " + file.str() + ", H.264 640x480\n"}, 60s))
            << program.output();
        // Three seconds and more of frames, so that whole clusters or fragments are on disk.
        ASSERT_TRUE(test::WaitUntil([&] { return CountOf(program.output(), "sampleSize = ") >= 100; }, 60000));
        program.signal(SIGKILL);
        program.waitForExit(60s);
        EXPECT_EQ(program.exitCode(), -1);

        const test::MediaProbe probe = test::ProbeMedia(file.str());
        ASSERT_TRUE(probe.ran) << probe.errors;
        EXPECT_EQ(probe.width, 640);
        EXPECT_EQ(probe.height, 480);
        EXPECT_GE(probe.frames, 25);
        EXPECT_TRUE(probe.firstIsKey);
    }
#endif
}

#if defined(LV_CAMSIM_PATH) && defined(LUMIVANE_EXE)
// A camera at `fps`, recorded into `suffix` files until it has sent `seconds` of video and
// then frozen, so that the file holds exactly what it sent; the program then ends on SIGTERM.
// ffprobe must find the camera's codec, size and rate, and a file as long as the camera took.
void ExpectRecordingAtTheCamerasRate(int fps, const char* suffix, double seconds)
{
    SCOPED_TRACE(std::to_string(fps) + " fps " + suffix);
    test::CamsimProcess camera(LV_CAMSIM_PATH, kCameraIp,
                               {"--size=640x480", "--no-audio", "--log-frames", "--fps=" + std::to_string(fps),
                                "--stream-port=9001", "--control-port=9000"});
    ASSERT_TRUE(camera.ready(60000));
    test::TempConfigDir config;
    test::TempPath file(suffix);
    ChildProcess program({LUMIVANE_EXE, "--connect", kCameraIp, "--video=software", "--record=" + file.str()});
    ASSERT_TRUE(program.waitForOutput({"Recording: " + file.str() + ", H.264 640x480\n"}, 60s)) << program.output();
    const size_t wanted = static_cast<size_t>(seconds * fps);
    ASSERT_TRUE(test::WaitUntil([&] { return VideoSentFromFirstKey(camera.logPath()).size() >= wanted; }, 60000));
    ::kill(camera.pid(), SIGSTOP);
    ASSERT_TRUE(test::WaitUntil([&] { return IsStopped(camera.pid()); }, 10000));
    const long sent = static_cast<long>(VideoSentFromFirstKey(camera.logPath()).size());
    EXPECT_TRUE(test::WaitUntil([&] { return CountOf(program.output(), "sampleSize = ") >= sent; }, 30000));
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(60s)) << program.output();
    ::kill(camera.pid(), SIGCONT);
    const std::string output = program.output();
    EXPECT_EQ(program.exitCode(), 0) << output;
    const long written = std::atol(LineAfter(output, "Recording: " + file.str() + " closed, ").c_str());
    const std::vector<long> times = VideoSentFromFirstKey(camera.logPath());
    ASSERT_GT(written, 1) << output;
    ASSERT_LE(written, static_cast<long>(times.size())) << "more frames written than the camera sent";

    const test::MediaProbe probe = test::ProbeMedia(file.str());
    ASSERT_TRUE(probe.ran) << probe.errors;
    EXPECT_EQ(probe.codec, "h264");
    EXPECT_EQ(probe.width, 640);
    EXPECT_EQ(probe.height, 480);
    EXPECT_EQ(probe.frames, written);
    EXPECT_NEAR(probe.frameRate, fps, fps * 0.02) << output;
    EXPECT_NEAR(test::RateOfTimes(test::PacketTimes(file.str())), fps, fps * 0.02);
    // As long as the camera took to send the frames written, and one frame for the last.
    const double sentSpan =
        static_cast<double>(times[static_cast<size_t>(written) - 1] - times[0]) / 1000.0 + 1.0 / fps;
    EXPECT_NEAR(probe.duration, sentSpan, sentSpan * 0.05);
    EXPECT_EQ(probe.errors, "");
}
#endif

// The rate a recording declares is the camera's, whatever it is: 25, 15 or 5 fps, each for
// long enough to hold 20 frames and more.
struct RecordedRate {
    int fps;
    double seconds;
};

class ProgramRecording : public ::testing::TestWithParam<RecordedRate> {};

TEST_P(ProgramRecording, DeclaresTheCamerasRate)
{
#if !defined(LV_CAMSIM_PATH) || !defined(LUMIVANE_EXE)
    GTEST_SKIP() << "the simulated camera or the program is not built";
#else
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    for (const char* suffix : {".mkv", ".mp4"})
        ExpectRecordingAtTheCamerasRate(GetParam().fps, suffix, GetParam().seconds);
#endif
}

INSTANTIATE_TEST_SUITE_P(Rates, ProgramRecording,
                         ::testing::Values(RecordedRate{25, 4}, RecordedRate{15, 5}, RecordedRate{5, 8}),
                         [](const ::testing::TestParamInfo<RecordedRate>& info) {
                             return std::to_string(info.param.fps) + "fps";
                         });

// Killed while it records a 5 fps camera: what reached the disk plays, and still says 5 fps.
TEST(ProgramEndToEnd, ARecordingCutBySigkillKeepsTheCamerasRate)
{
#if !defined(LV_CAMSIM_PATH) || !defined(LUMIVANE_EXE)
    GTEST_SKIP() << "the simulated camera or the program is not built";
#else
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    constexpr int kFps = 5;
    test::CamsimProcess camera(LV_CAMSIM_PATH, kCameraIp,
                               {"--size=640x480", "--no-audio", "--fps=5", "--stream-port=9001", "--control-port=9000"});
    ASSERT_TRUE(camera.ready(60000));
    for (const char* suffix : {".mkv", ".mp4"}) {
        SCOPED_TRACE(suffix);
        test::TempConfigDir config;
        test::TempPath file(suffix);
        ChildProcess program({LUMIVANE_EXE, "--connect", kCameraIp, "--video=software", "--record=" + file.str()});
        ASSERT_TRUE(program.waitForOutput({"Recording: " + file.str() + ", H.264 640x480\n"}, 60s))
            << program.output();
        // Six seconds of frames: the first second's and whole clusters or fragments after it
        // are on disk.
        ASSERT_TRUE(test::WaitUntil([&] { return CountOf(program.output(), "sampleSize = ") >= 6 * kFps; }, 60000));
        program.signal(SIGKILL);
        program.waitForExit(60s);
        EXPECT_EQ(program.exitCode(), -1);

        const test::MediaProbe probe = test::ProbeMedia(file.str());
        ASSERT_TRUE(probe.ran) << probe.errors;
        EXPECT_EQ(probe.codec, "h264");
        EXPECT_EQ(probe.width, 640);
        EXPECT_EQ(probe.height, 480);
        EXPECT_GE(probe.frames, 3 * kFps);
        EXPECT_TRUE(probe.firstIsKey);
        EXPECT_NEAR(probe.frameRate, kFps, kFps * 0.02);
        EXPECT_NEAR(test::RateOfTimes(test::PacketTimes(file.str())), kFps, kFps * 0.02);
    }
#endif
}

}  // namespace
}  // namespace lv
