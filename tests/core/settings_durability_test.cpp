// ipcamera.ini when things go wrong: a program killed at any moment of its MAC writes leaves the
// file whole with the old or the new counter, a full file system keeps the old file and says so,
// and two programs handing out addresses at once never give the same one twice. The programs are
// lv_mac_counter_child, which hands out addresses through the real code path.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ops/mac_counter.h"
#include "ops/settings.h"
#include "ops/settings_lock.h"
#include "base/ini_file.h"
#include "base/trace.h"
#include "privileged_tests.h"
#include "temp_config.h"
#include "trace_capture.h"

extern char** environ;

namespace lv {
namespace {

using test::TraceCapture;

// A settings file as a factory station has it: the six keys, a comment and keys of others.
std::string StationIni(int32_t mac)
{
    return "; station 3, line B\n[NET]\nMAC=" + std::to_string(mac) +
           "\nMACSTEP=1\nLINE=7\n[AUTOSET]\ng_auto_mac_flag=1\ng_auto_ir_flag=0\n"
           "g_auto_light_on_flag=1\ng_auto_ir_switch_mod_flag=0\n[Vendor]\nkey=value\n";
}

// One lv_mac_counter_child, its standard output read through a pipe; its standard error is the
// test's.
class Child {
public:
    explicit Child(long count, long pauseUs = 0)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = LV_MAC_COUNTER_CHILD;
        std::string countText = std::to_string(count), pauseText = std::to_string(pauseUs);
        char* argv[] = {program.data(), countText.data(), pauseText.data(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_pid > 0 && m_out >= 0; }
    int fd() const { return m_out; }
    const std::string& output() const { return m_text; }

    // Reads what is there; false at the end of its output.
    bool read()
    {
        char buf[4096];
        const ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n > 0)
            m_text.append(buf, static_cast<size_t>(n));
        return n > 0 || (n < 0 && errno == EINTR);
    }
    // Waits (generously) for its first address.
    bool waitForOutput()
    {
        pollfd p{m_out, POLLIN, 0};
        while (m_text.empty()) {
            if (::poll(&p, 1, 60000) <= 0 || !read())
                return false;
        }
        return true;
    }
    void readToEnd()
    {
        while (read()) {
        }
    }
    void kill() { ::kill(m_pid, SIGKILL); }
    // The wait status.
    int wait()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
};

// The counters a child handed out, one per line; every line is whole, as each went out in one
// write of a few bytes to a pipe.
std::vector<int32_t> Counters(const std::string& text)
{
    std::vector<int32_t> counters;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        counters.push_back(static_cast<int32_t>(std::stol(text.substr(start, end - start))));
    EXPECT_EQ(start, text.size()) << "a line cut short";
    return counters;
}

// A kill tests what a program leaves behind, which does not depend on the disk; in memory the
// thousands of writes take seconds, where each write's fsync on a busy disk takes milliseconds.
std::string MemoryFolder()
{
    std::error_code ec;
    return std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

class SettingsDurabilityTest : public ::testing::Test {
protected:
    test::TempConfigDir dir{MemoryFolder()};
};

TEST_F(SettingsDurabilityTest, KilledAtAnyMomentTheFileHoldsTheOldOrTheNewCounter)
{
    // Killed a few milliseconds into its run, each child is caught somewhere in its read, send,
    // temporary file, fsync or rename; every round checks the file it left.
    constexpr int kMinKills = 80;
    constexpr int kMinWrites = 3000;
    constexpr int kMaxRounds = 20000;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayUs(0, 30000);

    int32_t mac = 1000;
    dir.writeIni(StationIni(mac));
    int kills = 0, writes = 0, caughtMidWrite = 0, tempLeft = 0;
    for (int round = 0; round < kMaxRounds && (kills < kMinKills || writes < kMinWrites); ++round) {
        Child child(0);
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.waitForOutput()) << "the child handed out no address";
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        child.kill();
        const int status = child.wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself: " << status;
        ++kills;
        child.readToEnd();

        // The addresses handed out run on from the file's counter without a gap or a repeat.
        const std::vector<int32_t> sent = Counters(child.output());
        ASSERT_FALSE(sent.empty());
        for (size_t i = 0; i < sent.size(); ++i)
            ASSERT_EQ(sent[i], mac + 1 + static_cast<int32_t>(i)) << "round " << round;
        writes += static_cast<int>(sent.size());

        // The last address's write was done, or cut short with the file as before it.
        const int32_t last = sent.back();
        const std::string text = dir.readIni();
        if (text == StationIni(last - 1))
            ++caughtMidWrite;
        else
            ASSERT_EQ(text, StationIni(last)) << "round " << round << ", last address handed out " << last;
        mac = IniFile(dir.iniPath()).readInt("NET", "MAC", 0);
        std::error_code ec;
        tempLeft += std::filesystem::exists(dir.iniPath().string() + ".tmp", ec);
    }
    std::printf("%d kills over %d MAC writes: %d between the send and the rename, %d with a temporary file left\n",
                kills, writes, caughtMidWrite, tempLeft);
    EXPECT_GE(kills, kMinKills);
    EXPECT_GE(writes, kMinWrites);
    // The kills did reach the writes, and a temporary file left by one does not stop the next.
    EXPECT_GT(caughtMidWrite, 0);
}

TEST_F(SettingsDurabilityTest, TwoProgramsAtOnceNeverHandOutTheSameAddress)
{
    constexpr long kEach = 500;
    constexpr long kPauseUs = 300;
    constexpr int32_t kStart = 5000;
    dir.writeIni(StationIni(kStart));
    Child a(kEach, kPauseUs), b(kEach, kPauseUs);
    ASSERT_TRUE(a.started() && b.started());
    pollfd fds[2] = {{a.fd(), POLLIN, 0}, {b.fd(), POLLIN, 0}};
    Child* children[2] = {&a, &b};
    for (int open = 2; open > 0;) {
        ASSERT_GT(::poll(fds, 2, 120000), 0) << "the children stopped handing out addresses";
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && !children[i]->read()) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (Child* child : children) {
        const int status = child->wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child failed an advance: " << status;
    }

    const std::vector<int32_t> fromA = Counters(a.output()), fromB = Counters(b.output());
    ASSERT_EQ(fromA.size(), static_cast<size_t>(kEach));
    ASSERT_EQ(fromB.size(), static_cast<size_t>(kEach));
    std::set<int32_t> all(fromA.begin(), fromA.end());
    all.insert(fromB.begin(), fromB.end());
    EXPECT_EQ(all.size(), fromA.size() + fromB.size()) << "two cameras got the same address";
    EXPECT_EQ(*all.begin(), kStart + 1);
    EXPECT_EQ(*all.rbegin(), kStart + 2 * static_cast<int32_t>(kEach));
    EXPECT_EQ(dir.readIni(), StationIni(kStart + 2 * static_cast<int32_t>(kEach)));
    // How often the counter went from one program to the other: they did run at once.
    const std::set<int32_t> ofA(fromA.begin(), fromA.end());
    int turns = 0;
    for (int32_t c = kStart + 2; c <= *all.rbegin(); ++c)
        turns += ofA.count(c) != ofA.count(c - 1);
    std::printf("the counter passed between the two programs %d times\n", turns);
}

// A tmpfs of 64 KiB mounted on the settings folder for one test, unmounted however it ends.
class TinyFileSystem {
public:
    explicit TinyFileSystem(const std::filesystem::path& where) : m_where(where)
    {
        std::filesystem::create_directories(where);
        if (::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    ~TinyFileSystem()
    {
        if (m_mounted && ::umount2(m_where.c_str(), 0) != 0)
            ::umount2(m_where.c_str(), MNT_DETACH);
    }
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }

    // Writes a file until the file system has no room left; the errno of the write that failed.
    int fill() const
    {
        std::FILE* f = std::fopen((m_where / "filler").c_str(), "wb");
        if (!f)
            return errno;
        const std::vector<char> block(4096, 'x');
        int error = 0;
        while (error == 0) {
            if (std::fwrite(block.data(), 1, block.size(), f) != block.size() || std::fflush(f) != 0)
                error = errno;
        }
        std::fclose(f);
        return error;
    }
    void empty() const { std::filesystem::remove(m_where / "filler"); }

private:
    std::filesystem::path m_where;
    bool m_mounted = false;
    std::string m_error;
};


struct FullDiskCase {
    const char* name;
    std::function<bool()> write;   // true when the write says it reached the file
    const char* trace;
};

TEST_F(SettingsDurabilityTest, AFullFileSystemKeepsTheOldFileAndTracesTheFailure)
{
    LV_SKIP_UNLESS_PRIVILEGED(::geteuid() != 0 ? "mounting a small file system needs root" : "");
    const TinyFileSystem fs(dir.iniPath().parent_path());
    LV_SKIP_UNLESS_PRIVILEGED(fs.mounted() ? "" : "no tmpfs could be mounted: " + fs.error());

    const FullDiskCase cases[] = {
        {"a setting", [] {
             WriteSetting("AUTOSET", "g_auto_ir_flag", "1");
             return false;
         },
         "ipcamera.ini write failed: [AUTOSET] g_auto_ir_flag\n"},
        {"the MAC counter", [] {
             bool sent = false;
             const MacAssignment a = AdvanceMacCounter(1, [&](const std::array<uint8_t, 6>&) { return sent = true; });
             EXPECT_TRUE(a.locked && a.sent);
             EXPECT_EQ(a.counter, 78);
             return a.saved;
         },
         "ipcamera.ini write failed: [NET] MAC\n"},
    };
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        dir.writeIni(StationIni(77));
        { const SettingsLock made; }   // the lock file exists already at a station
        ASSERT_EQ(fs.fill(), ENOSPC);
        const TraceCapture trace;
        EXPECT_FALSE(c.write()) << "a write on a full file system reported success";
        EXPECT_EQ(dir.readIni(), StationIni(77));
        EXPECT_NE(trace.text().find(c.trace), std::string::npos) << trace.text();
        EXPECT_FALSE(std::filesystem::exists(dir.iniPath().string() + ".tmp")) << "a temporary file was left";
        fs.empty();
    }
    // With room again, the counter goes on from the file.
    EXPECT_EQ(AdvanceMacCounter(1, [](const std::array<uint8_t, 6>&) { return true; }).counter, 78);
    EXPECT_EQ(dir.readIni(), StationIni(78));
}

}  // namespace
}  // namespace lv
