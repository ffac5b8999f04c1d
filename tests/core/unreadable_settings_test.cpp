// An ipcamera.ini that is there but cannot be read (mode 000 for a user who does not own it):
// the start-up, a check box, the MAC counter and Change mac leave it byte for byte as it was,
// and no MAC address goes out. Root reads any file, so the programs run in a child process that
// has become the unprivileged user nobody; the folder is the child's to write, so only the code
// keeps the file from being replaced.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "app/context.h"
#include "base/write_all.h"
#include "ops/mac_counter.h"
#include "ops/settings.h"
#include "panels/address_assignment.h"
#include "temp_config.h"
#include "test_context.h"

namespace lv {
namespace {

constexpr uid_t kNobody = 65534;

const char kStation[] = "; station 3\n[NET]\nMAC=1234\nMACSTEP=1\n[AUTOSET]\ng_auto_mac_flag=1\n"
                        "g_auto_ir_flag=0\ng_auto_light_on_flag=0\ng_auto_ir_switch_mod_flag=0\n[Vendor]\nkey=value\n";

// In the child: every way the program writes the file or hands out an address, one line each.
std::string TryEverything(const std::filesystem::path& ini)
{
    std::string report;
    const int fd = ::open(ini.c_str(), O_RDONLY);
    if (fd >= 0)
        return "the child could read the file\n";
    report += std::string("open: ") + std::strerror(errno) + "\n";

    LoadSettings(TestContext());
    report += "start-up: MAC=" + std::to_string(TestContext().settings.g_mac) + " MACSTEP=" + std::to_string(TestContext().settings.g_macStep) +
              " flags=" + std::to_string(TestContext().settings.g_auto_mac_flag) + std::to_string(TestContext().settings.g_auto_ir_flag) +
              std::to_string(TestContext().settings.g_auto_light_on_flag) + std::to_string(TestContext().settings.g_auto_ir_switch_mod_flag) + "\n";

    WriteSetting("AUTOSET", "g_auto_ir_flag", "1");   // a check box

    bool sent = false;
    const MacAssignment counter = AdvanceMacCounter(1, [&sent](const std::array<uint8_t, 6>&) { return sent = true; });
    report += "counter: sent=" + std::to_string(sent) + " why=" + counter.unreadable + "\n";

    const MacChange change = AssignNextMac(nullptr, "1", TestContext().settings.g_mac);
    report += "change mac: refused=" + std::to_string(change.refused) + " counter=" + std::to_string(change.counter) +
              " " + change.message + "\n";
    return report;
}

// Runs TryEverything in a child that cannot read the file; what it reported, or why it could not.
std::string InAChildThatCannotRead(const std::filesystem::path& ini)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            _exit(3);
        const bool written = WriteAll(pipeFds[1], TryEverything(ini));
        _exit(written ? 0 : 4);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
        if (n > 0)
            report.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += "child status " + std::to_string(status) + "\n";
    return report;
}

TEST(UnreadableSettings, NothingWritesTheFileAndNoAddressGoesOut)
{
    const test::TempConfigDir dir;
    const std::filesystem::path ini = dir.iniPath();
    dir.writeIni(kStation);
    ASSERT_EQ(::chmod(ini.c_str(), 0), 0);
    if (::geteuid() == 0) {
        // The child reaches the folder and may write in it, as a user does in their own.
        ASSERT_EQ(::chmod(ini.parent_path().parent_path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(ini.parent_path().c_str(), kNobody, kNobody), 0);
    }

    const std::string expected =
        "open: Permission denied\n"
        "start-up: MAC=0 MACSTEP=1 flags=1111\n"
        "counter: sent=0 why=Permission denied\n"
        "change mac: refused=1 counter=0 The MAC address was not changed: the settings file " + ini.string() +
        " cannot be read (Permission denied). Nothing was sent to the camera.\n";
    EXPECT_EQ(InAChildThatCannotRead(ini), expected);

    struct stat st{};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u) << "the file was replaced";
    ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
    EXPECT_EQ(dir.readIni(), kStation);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ini.parent_path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"ipcamera.ini", "ipcamera.ini.lock"}));

    // Readable again, the counter goes on from where the file had it.
    EXPECT_EQ(AdvanceMacCounter(1, [](const std::array<uint8_t, 6>&) { return true; }).counter, 1235);
}

}  // namespace
}  // namespace lv
