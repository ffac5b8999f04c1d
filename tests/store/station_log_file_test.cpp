// The station record's file: whole lines under the lock, a torn line skipped without hiding the
// lines after it, roll-over with reading across the files, and two writers at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "store/station_log_file.h"

namespace lv::store {
namespace {

// Each test gets a fresh directory from mkdtemp, removed with all its files afterwards. The
// error_code overload of remove_all keeps TearDown from throwing when removal fails.
class StationLogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/lumivane-station-log-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Every field is fixed so written lines compare byte for byte. Only op and the n in details
    // vary, and n is what the tests use to check order.
    static StationEntry Entry(const std::string& op, int n)
    {
        StationEntry e;
        e.time = "2026-12-18T04:30:00.000Z";
        e.program = "test";
        e.version = "1";
        e.user = "u";
        e.host = "h";
        e.address = "127.0.0.1";
        e.op = op;
        e.outcome = "ok";
        e.details = {{"n", n}};
        return e;
    }
    std::string FileText(const std::string& name) const
    {
        std::ifstream in(dir / name);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Read collects ReadAll's warnings instead of failing on them. A nonempty return, meaning
    // ReadAll itself failed, fails the test.
    std::vector<StationEntry> Read(StationLogFile& log, std::vector<std::string>& warnings)
    {
        std::vector<StationEntry> entries;
        EXPECT_EQ(log.ReadAll(entries, [&](const std::string& w) { warnings.push_back(w); }), "");
        return entries;
    }

    std::filesystem::path dir;
};

// Fields come out in a fixed order, with camera and unit nested. The unset camera description is
// written as an empty string. Unit shows only the label, and the line ends with a single line
// feed.
TEST_F(StationLogFileTest, AnEntryIsOneWholeLineOfJson)
{
    StationLogFile log(dir);
    StationEntry e = Entry("set-mac", 1);
    e.cameraVersion = "8.4.3.1";
    e.unitLabel = "SN-0042";
    ASSERT_EQ(log.Append(e), "");
    EXPECT_EQ(FileText("station-log.jsonl"),
              R"({"time":"2026-12-18T04:30:00.000Z","program":"test","version":"1","user":"u","host":"h",)"
              R"("address":"127.0.0.1","camera":{"version":"8.4.3.1","description":""},"unit":{"label":"SN-0042"},)"
              R"("op":"set-mac","outcome":"ok","details":{"n":1}})"
              "\n");
}

TEST_F(StationLogFileTest, ATornLineIsSkippedWithAWarningAndHidesNothingAfterIt)
{
    StationLogFile log(dir);
    ASSERT_EQ(log.Append(Entry("reboot", 1)), "");
    ASSERT_EQ(log.Append(Entry("reboot", 2)), "");
    // A power cut in the middle of a write: half a line, no line feed.
    std::ofstream(dir / "station-log.jsonl", std::ios::app) << R"({"time":"2026-12-18T04:31:00.000Z","prog)";
    ASSERT_EQ(log.Append(Entry("reboot", 3)), "");
    ASSERT_EQ(log.Append(Entry("reboot", 4)), "");
    std::vector<std::string> warnings;
    const std::vector<StationEntry> entries = Read(log, warnings);
    ASSERT_EQ(entries.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(entries[static_cast<size_t>(i)].details.value("n", 0), i + 1);
    EXPECT_EQ(warnings, std::vector<std::string>{"station-log.jsonl line 3: not a whole record (torn by a crash?), skipped"});
}

// With a 700-byte limit, ten lines of about 200 bytes fill three numbered files and the current
// one. The names list gives files .1 to .3 and then the current file, and reading returns n from 1
// to 10. So ReadAll runs from the oldest file to the current one.
TEST_F(StationLogFileTest, RollsOverAtItsSizeKeepingTheOlderFilesAndReadsAcrossThem)
{
    // Each line is about 200 bytes: three fit under 700.
    StationLogFile log(dir, 700);
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(log.Append(Entry("set-ip", i)), "");
    std::vector<std::string> names;
    for (const auto& f : log.files())
        names.push_back(f.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"station-log.1.jsonl", "station-log.2.jsonl", "station-log.3.jsonl",
                                               "station-log.jsonl"}));
    for (const auto& f : log.files())
        EXPECT_LE(std::filesystem::file_size(f), 700u) << f;
    std::vector<std::string> warnings;
    const std::vector<StationEntry> entries = Read(log, warnings);
    ASSERT_EQ(entries.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(entries[static_cast<size_t>(i)].details.value("n", 0), i + 1);
    EXPECT_TRUE(warnings.empty());
}

// Two programs append at once (the window and a factory script): every line whole, and each
// program's lines in its own order.
TEST_F(StationLogFileTest, TwoProcessesAppendingAtOnceNeverInterleave)
{
    // Two forked children each append 400 lines, rolling over at 16 KiB. A child exits 1 on its
    // first failed Append, so the parent's exit-status check catches write errors. _exit skips the
    // parent's atexit handlers and test teardown in the child.
    constexpr int kEach = 400;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        if (children[c] == 0) {
            StationLogFile log(dir, 16 << 10);   // they roll over too, under the same lock
            for (int i = 0; i < kEach; ++i)
                if (!log.Append(Entry(c == 0 ? "set-mac" : "set-ip", i)).empty())
                    ::_exit(1);
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // No warnings means no line was torn or interleaved. Each op's n values must run 0 to 399 in
    // order, which shows each writer's lines kept their order across rollovers.
    StationLogFile log(dir, 16 << 10);
    std::vector<std::string> warnings;
    const std::vector<StationEntry> entries = Read(log, warnings);
    // The streamed warnings.front() is only evaluated when the expectation fails, that is, when
    // warnings is not empty.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_EQ(entries.size(), 2u * kEach);
    int next[2] = {0, 0};
    for (const StationEntry& e : entries) {
        const int c = e.op == "set-mac" ? 0 : 1;
        EXPECT_EQ(e.details.value("n", -1), next[c]++);
    }
    EXPECT_EQ(next[0], kEach);
    EXPECT_EQ(next[1], kEach);
}

// A writer killed at a random moment: SIGKILL cannot tear one write of a short line, so the
// test tears the last one itself, as a power cut would. Everything reads back but that line.
TEST_F(StationLogFileTest, AWriterKilledMidAppendLeavesEveryOtherLineWhole)
{
    // Each of three rounds forks a writer that appends forever and kills it after 20 to 99 ms. All
    // rounds write to the same directory, so the record holds three runs, each counting from 0.
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 3; ++round) {
        const pid_t child = ::fork();
        if (child == 0) {
            StationLogFile log(dir);
            for (int i = 0;; ++i)
                log.Append(Entry("upgrade", i));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 80));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    // The hand-made fragment is followed by one good reboot line. Exactly one warning is expected,
    // for the fragment, and the reboot must come back last.
    std::ofstream(dir / "station-log.jsonl", std::ios::app) << R"({"time":"2026-12-18T04:31)";
    StationLogFile log(dir);
    ASSERT_EQ(log.Append(Entry("reboot", 7)), "");
    std::vector<std::string> warnings;
    const std::vector<StationEntry> entries = Read(log, warnings);
    EXPECT_EQ(warnings.size(), 1u);
    ASSERT_GT(entries.size(), 3u);
    EXPECT_EQ(entries.back().op, "reboot");
    // Each writer's lines are consecutive from 0.
    int expected = 0;
    // The loop covers every entry but the final reboot. n resets to 0 where a killed writer's run
    // begins and otherwise must go up by one, so a lost or doubled line inside a run fails.
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        const int n = entries[i].details.value("n", -1);
        if (n == 0)
            expected = 0;
        EXPECT_EQ(n, expected++) << "entry " << i;
    }
}

// StationDataDir uses XDG_DATA_HOME when it is set and otherwise HOME/.local/share, with the
// program's folder under either. The old value is copied to a string before setenv, since the
// pointer from getenv may not outlive it.
TEST(StationDataDirTest, IsUnderXdgDataHomeOrTheHomeFolder)
{
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(StationDataDir(), "/srv/data/lumivane");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/op", 1);
    EXPECT_EQ(StationDataDir(), "/home/op/.local/share/lumivane");
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace lv::store
