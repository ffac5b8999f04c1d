// The program as a whole: its options, and a first start that writes the settings file.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>

#include "temp_config.h"
#include "ui/command_line.h"

namespace lv {
namespace {

// Output of one run of the program; exitCode is -1 when it did not exit normally.
struct ProgramRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Starts the program at LUMIVANE_EXE as a child process with the given environment and waits for
// it to end.
ProgramRun RunProgram(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(LUMIVANE_EXE, args);
    // On timeout this records a failure but goes on, returning whatever output was collected.
    EXPECT_TRUE(process.waitForFinished(30000));
    // exitCode() carries no meaning after a crash, so a crash becomes -1 and cannot pass for a
    // real code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// Without a display: --help and --version must not need one.
QProcessEnvironment Headless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Removed as well, so a platform setting inherited from the test's own environment cannot give
    // the child a display.
    env.remove("QT_QPA_PLATFORM");
    return env;
}

TEST(ProgramTest, HelpAndVersionExitZeroWithoutADisplay)
{
    const ProgramRun help = RunProgram({"--help"}, Headless());
    EXPECT_EQ(help.exitCode, 0);
    // The full help text goes to standard output, exactly as written here.
    EXPECT_EQ(help.out,
              "Usage: lumivane [--connect ADDRESS] [--video=auto|opengl|software] [--verbose]\n"
              "Test and maintenance client for DM355/DM365 network cameras.\n"
              "\n"
              "Options:\n"
              "  --connect ADDRESS  put ADDRESS (a.b.c.d) into the network panel's IP field\n"
              "  --video=PATH       how the video area draws: auto (the default) uses OpenGL on a\n"
              "                     graphics card and the software view where OpenGL itself is\n"
              "                     software (llvmpipe and the like); opengl or software force one\n"
              "  --verbose          keep FFmpeg's messages of every level in the trace, not only\n"
              "                     its warnings and errors\n"
              "  --help             show this help and exit\n"
              "  --version          show the version and exit\n"
              "\n"
              "Settings are kept in $XDG_CONFIG_HOME/lumivane/ipcamera.ini\n"
              "(~/.config/lumivane/ipcamera.ini when XDG_CONFIG_HOME is not set).\n");
    const ProgramRun version = RunProgram({"--version"}, Headless());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Lumivane 8.3.0.8\n");
}

TEST(ProgramTest, UnknownOptionPrintsUsageAndExitsTwo)
{
    // An unknown option gives exit code 2, with the usage text and the refused option on standard
    // error.
    const ProgramRun run = RunProgram({"--frobnicate"}, Headless());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("Usage: lumivane"), std::string::npos);
    EXPECT_NE(run.err.find("--frobnicate"), std::string::npos);
}

TEST(ProgramTest, FirstStartWritesTheSettingsFileWithDefaultsAndEndsCleanly)
{
    test::TempConfigDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // TempConfigDir sets XDG_CONFIG_HOME in this process; copying it into the child makes the
    // program use the same temporary directory that readIni() reads.
    env.insert("XDG_CONFIG_HOME", qEnvironmentVariable("XDG_CONFIG_HOME"));
    // The program ends itself after 200 ms, so no window has to be closed.
    const ProgramRun run = RunProgram({"--quit-after-ms=200", "--connect", "127.0.0.254"}, env);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The first panel traces its tab as "iSel = 0" once the window has been built.
    EXPECT_NE(run.out.find("iSel = 0\n"), std::string::npos);
    // With no settings file, the defaults are MAC=0 and MACSTEP=1 in [NET] and all four auto-setup
    // flags at 1 in [AUTOSET], in this order.
    EXPECT_EQ(config.readIni(),
              "[NET]\nMAC=0\nMACSTEP=1\n[AUTOSET]\ng_auto_mac_flag=1\ng_auto_ir_flag=1\n"
              "g_auto_light_on_flag=1\ng_auto_ir_switch_mod_flag=1\n");
}

// SIGTERM and SIGINT end the program as closing its window does: exit status 0, the settings
// file as it was.
TEST(ProgramTest, SigtermAndSigintEndTheProgramLikeClosingTheWindow)
{
    // Each signal gets its own settings directory and process, so the second run cannot see the
    // first run's file.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        test::TempConfigDir config;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", qEnvironmentVariable("XDG_CONFIG_HOME"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(LUMIVANE_EXE, {"--connect", "127.0.0.254"});
        ASSERT_TRUE(process.waitForStarted(30000));
        // The window exists once the first panel has traced its tab.
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        // Collects output in 100 ms reads until the marker appears, for 30 seconds at most.
        while (!out.contains("iSel = 0\n") && timer.elapsed() < 30000) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("iSel = 0\n")) << out.toStdString();
        const std::string iniBefore = config.readIni();
        const QDateTime writtenBefore = QFileInfo(QString::fromStdString(config.iniPath().string())).lastModified();
        // Without the pause, a rewrite right after the snapshot could keep the same modification
        // time.
        QThread::msleep(20);   // a rewrite would show in the modification time

        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        out += process.readAllStandardOutput();
        // A child killed by a signal's default action is reported as CrashExit, so a normal exit
        // shows the program caught the signal.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(signal == SIGTERM ? "SIGTERM: closing\n" : "SIGINT: closing\n")) << out.toStdString();
        // The session's stream object went through its destructor: its thread was joined.
        EXPECT_TRUE(out.contains("CIPCameraStream::~CIPCameraStream\n")) << out.toStdString();
        // The contents and modification time are both checked, so even rewriting the same bytes
        // would be caught.
        EXPECT_EQ(config.readIni(), iniBefore);
        EXPECT_EQ(QFileInfo(QString::fromStdString(config.iniPath().string())).lastModified(), writtenBefore);
    }
}

TEST(CommandLineTest, OptionsAreReadOrRefused)
{
    using A = CommandLine::Action;
    const struct {
        std::vector<std::string> args;
        A action;
        std::string connect;
        int quitAfterMs;
    } cases[] = {
        {{}, A::Run, "", -1},
        {{"--help"}, A::Help, "", -1},
        {{"-h"}, A::Help, "", -1},
        {{"--version"}, A::Version, "", -1},
        {{"--connect", "192.168.1.20"}, A::Run, "192.168.1.20", -1},
        {{"--connect=10.0.0.1", "--quit-after-ms=50"}, A::Run, "10.0.0.1", 50},
        {{"--connect"}, A::Error, "", -1},
        {{"--connect", "camera.local"}, A::Error, "", -1},
        {{"--quit-after-ms=soon"}, A::Error, "", -1},
        {{"--bogus"}, A::Error, "", -1},
        {{"extra"}, A::Error, "", -1},
        {{"--video=auto", "--verbose"}, A::Run, "", -1},
        {{"--video", "software"}, A::Run, "", -1},
        {{"--video=opengl"}, A::Run, "", -1},
        {{"--video=gl"}, A::Error, "", -1},
        {{"--video"}, A::Error, "", -1},
        {{"--verbose=yes"}, A::Error, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine parsed = ParseCommandLine(c.args);
        EXPECT_EQ(parsed.action, c.action);
        // The connect address and quit delay are compared only when parsing succeeds and the
        // action is Run.
        if (c.action == A::Run) {
            EXPECT_EQ(parsed.connectAddress, c.connect);
            EXPECT_EQ(parsed.quitAfterMs, c.quitAfterMs);
        }
    }
    EXPECT_EQ(ParseCommandLine({}).video, VideoOption::Auto);
    EXPECT_FALSE(ParseCommandLine({}).verbose);
    EXPECT_EQ(ParseCommandLine({"--video", "software"}).video, VideoOption::Software);
    EXPECT_EQ(ParseCommandLine({"--video=opengl"}).video, VideoOption::OpenGl);
    EXPECT_TRUE(ParseCommandLine({"--video=auto", "--verbose"}).verbose);
    // The single-dash "-platform", the form Qt's own options take, is flagged as a possible
    // toolkit option; the double-dash form is not.
    EXPECT_TRUE(ParseCommandLine({"-platform"}).mayBeToolkitOption);
    EXPECT_FALSE(ParseCommandLine({"--platform"}).mayBeToolkitOption);
}

}  // namespace
}  // namespace lv
