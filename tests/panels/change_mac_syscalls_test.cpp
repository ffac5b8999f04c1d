// One press of "Change mac", as the kernel sees it: the settings file's lock is taken once and
// ipcamera.ini is rewritten once (one fsync of its temporary file, one rename into place), the
// step as typed and the new counter together. The case runs itself again under strace, doing
// the press there between two marker opens, and counts the calls between them.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/context.h"
#include "fake_surface.h"
#include "panel_test_support.h"
#include "panels/network_panel.h"
#include "privileged_tests.h"
#include "run_process.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace netctl;

constexpr char kChildVariable[] = "LV_CHANGE_MAC_UNDER_STRACE";
constexpr char kPressBegins[] = "/lv-change-mac-press-begins";
constexpr char kPressEnds[] = "/lv-change-mac-press-ends";

std::string Strace()
{
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/strace";
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// The trace lines between the two markers.
std::vector<std::string> PressLines(const std::string& trace)
{
    std::vector<std::string> lines;
    std::istringstream in(trace);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find(kPressBegins) != std::string::npos)
            inside = true;
        else if (line.find(kPressEnds) != std::string::npos)
            inside = false;
        else if (inside)
            lines.push_back(line);
    }
    return lines;
}

size_t Count(const std::vector<std::string>& lines, const std::string& call, const std::string& with)
{
    size_t n = 0;
    for (const std::string& line : lines) {
        // "1234  flock(5</tmp/.../ipcamera.ini.lock>, LOCK_EX|LOCK_NB) = 0", with -f's pid first.
        const size_t at = line.find(call + "(");
        if (at != std::string::npos && (at == 0 || line[at - 1] == ' ') && line.find(with) != std::string::npos &&
            line.find("= 0") != std::string::npos)
            ++n;
    }
    return n;
}

class ChangeMacSyscalls : public test::PanelTest {};

TEST_F(ChangeMacSyscalls, OnePressTakesTheLockOnceAndWritesTheFileOnce)
{
    if (std::getenv(kChildVariable)) {
        // Under strace: one press, with the step box as typed and a camera that takes the address.
        test::PanelTest::config.writeIni("; station 3\n[NET]\nMAC=255\nMACSTEP=1\n[Vendor]\nkey=value\n");
        LoadSettings(TestContext());
        UseConnectedCamera();
        NetworkPanel panel;
        test::FakeSurface view;
        panel.OnCreate(view, TestContext());
        view.setText(kMacStep, "2");
        ::close(::open(kPressBegins, O_RDONLY | O_CLOEXEC));
        panel.OnCommand(kChangeMac);
        ::close(::open(kPressEnds, O_RDONLY | O_CLOEXEC));
        panel.OnDestroy();
        EXPECT_EQ(camera().read(14), (std::vector<uint8_t>{2, 0, 5, 0, 0, 0, 14, 0, 1, 1, 0, 0, 0, 0}));
        EXPECT_EQ(config.readIni(), "; station 3\n[NET]\nMAC=257\nMACSTEP=2\n[Vendor]\nkey=value\n"
                                    "[AUTOSET]\ng_auto_mac_flag=1\ng_auto_ir_flag=1\ng_auto_light_on_flag=1\n"
                                    "g_auto_ir_switch_mod_flag=1\n");
        EXPECT_TRUE(messages.messages().empty());
        return;
    }
    const std::string strace = Strace();
    LV_SKIP_UNLESS_PRIVILEGED(strace.empty() ? "strace is not installed (scripts/setup.sh installs it)" : "");
    const std::filesystem::path trace = config.iniPath().parent_path().parent_path() / "press.strace";
    // LeakSanitizer cannot run under a tracer and fails the traced run at its exit; the run's
    // leaks are the untraced run's too, which keeps the check.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string untracedLeaks =
        "ASAN_OPTIONS=" + std::string(asanOptions ? asanOptions : "") + (asanOptions ? ":" : "") + "detect_leaks=0";
    const test::ProcessRun run = test::RunProcess(
        strace, {"-f", "-y", "-qq", "-o", trace.string(), "-E", std::string(kChildVariable) + "=1", "-E", untracedLeaks, "-e",
                 "trace=openat,flock,fsync,fdatasync,rename,renameat,renameat2",
                 std::filesystem::read_symlink("/proc/self/exe").string(),
                 "--gtest_filter=ChangeMacSyscalls.OnePressTakesTheLockOnceAndWritesTheFileOnce"},
        60000);
    std::ifstream file(trace);
    std::stringstream text;
    text << file.rdbuf();
    if (run.exitCode != 0 && text.str().empty())
        LV_SKIP_UNLESS_PRIVILEGED("strace could not trace a program here: " + run.err);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> press = PressLines(text.str());
    ASSERT_FALSE(press.empty()) << "no press between the markers:\n" << text.str();
    std::string lines;
    for (const std::string& line : press)
        lines += line + "\n";
    EXPECT_EQ(Count(press, "flock", "ipcamera.ini.lock>, LOCK_EX"), 1u) << lines;
    EXPECT_EQ(Count(press, "fsync", "ipcamera.ini.tmp>"), 1u) << lines;
    EXPECT_EQ(Count(press, "rename", "ipcamera.ini\""), 1u) << lines;
    // The station record is a file of its own with a lock of its own: the press appends one line.
    EXPECT_EQ(Count(press, "flock", "station-log.jsonl.lock>, LOCK_EX"), 1u) << lines;
    EXPECT_EQ(Count(press, "fdatasync", "station-log.jsonl>"), 1u) << lines;
    EXPECT_EQ(Count(press, "flock", "LOCK_EX"), 2u) << lines;
}

}  // namespace
}  // namespace lv
