// Every long operation of the window against every way the simulated camera misbehaves. Each
// cell starts a camera with one fault aimed at the operation's own message, connects the panels
// to it (the test's thread is the UI thread: a wait for the camera on it would abort a debug
// build), runs the operation until it ends, and then checks that the program is ready for the
// next camera: Disconnect ends every thread of the session, and Connect to a sound camera works.
// Each cell is a test case of its own, on a loopback network of its own, so that cells run side
// by side; each prints its row of the matrix with what the operator saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "base/job_runner.h"
#include "base/thread_keeper.h"
#include "base/thread_rules.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/file_chooser.h"
#include "app/ui_thread.h"
#include "camera_fault.h"
#include "camsim_process.h"
#include "firmware_log.h"
#include "case_address.h"
#include "deadpixel/dpc_display.h"
#include "drain_until.h"
#include "e2e_support.h"
#include "fake_surface.h"
#include "message_recorder.h"
#include "panels/firmware_upgrade.h"
#include "panels/network_panel.h"
#include "panels/ptz_panel.h"
#include "privileged_tests.h"
#include "temp_config.h"
#include "timed_dispatcher.h"
#include "trace_capture.h"

#include "discovery_cell.h"
#include "test_context.h"

namespace lv {
namespace {

using test::CameraFault;
using test::CellResult;

// The cell's camera: this process's own address, as the sound camera after it takes the same.
std::string CameraIp() { return test::CaseAddress(93); }
// Short waits for a camera that never answers, so that a cell costs seconds; the code paths are
// the ones of the real ten seconds, thirty seconds and five minutes.
constexpr ControlTimeouts kShortTimeouts{1500, 2500, 2500};
// Long enough for any operation to end under any fault; reaching it means it did not end.
constexpr int kCellBoundMs = 45000;
constexpr int kReadyMs = 30000;
// The longest a button or a task it posts may hold the UI thread. The program's shortest wait for
// the camera is ten seconds and its busiest task takes milliseconds, so this bound cannot flake.
constexpr auto kUiHoldLimit = std::chrono::seconds(1);
const std::vector<std::string> kSmallCamera = {"--size=320x240", "--loop-seconds=1", "--gop=5", "--no-audio",
                                               "--noise=0"};
const std::vector<std::string> kDome = {"--identity=8.4.3.1", "--head-version=3.7", "--presets=1:1:door:5",
                                        "--lens=1234,1", "--head-upgrade-ms=1500"};

std::string ClassCode(std::pair<int, int> cc) { return std::to_string(cc.first) + ":" + std::to_string(cc.second); }

size_t Count(const std::vector<std::string>& all, const std::string& what)
{
    return static_cast<size_t>(std::count(all.begin(), all.end(), what));
}

void WriteRandomFile(const std::string& path, std::vector<uint8_t> header, size_t bodySize)
{
    std::mt19937 random(static_cast<uint32_t>(bodySize));
    for (size_t i = 0; i < bodySize; ++i)
        header.push_back(static_cast<uint8_t>(random()));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
}

// The program's window as the panels see it, for one cell: the UI thread's queue, the job runner,
// the connection threads' keeper, the network and PTZ panels over fake controls.
class Window {
public:
    Window()
    {
        ResetContext();
        MarkThreadResponsive();
        SetUiDispatcher(&dispatcher);
        dispatcher.adoptCurrentThread();
        TestContext().g_jobRunner = &jobs;
        TestContext().settings.g_auto_mac_flag = 0;   // the cells leave the MAC counter alone
        view.declare(netctl::kAutoSetup, "Auto  Setup")
            .declare(netctl::kStatus, "Not connect")
            .declare(netctl::kDpcMode, "Dead Pixel Mode", false)
            .declare(netctl::kDpcSearch, "Search for the Dead Pixel", false)
            .declare(netctl::kDpcDelete, "Delete the dead Pixel", false);
        ptzView.declare(ptzctl::kHeadVersion, "0.0", false)
            .declare(ptzctl::kPresetList, "", false)
            .declare(ptzctl::kAddPreset, "", false);
        panel.OnCreate(view, TestContext());
        SetFileDialog(TestContext(), [this](const std::string&, const std::string&, const std::string&) { return chosen; });
    }
    ~Window()
    {
        SetFileDialog(TestContext(), nullptr);
        if (ptzShown)
            ptzPanel.OnDestroy();
        test::CloseWindow(panel, jobs, keeper, dispatcher);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool DrainUntil(const std::function<bool()>& condition, int timeoutMs)
    {
        return test::DrainUntil(dispatcher, condition, timeoutMs);
    }
    void Use(const test::CamsimProcess& camera)
    {
        SetCameraServices(TestContext(), {&keeper, {}, camera.streamPort(), camera.controlPort(), 0, kShortTimeouts});
        view.setText(netctl::kIpAddress, CameraIp());
    }
    void ShowPtz()
    {
        ptzPanel.OnCreate(ptzView, TestContext());
        ptzShown = true;
    }
    static bool Connected()
    {
        const auto control = CurrentControl(TestContext());
        const auto stream = CurrentStream(TestContext());
        return control && control->m_bConnected && stream && stream->m_bConnected;
    }
    std::string Messages() const
    {
        std::string all;
        for (const auto& [text, caption] : recorder.messages())
            all += (all.empty() ? "\"" : ", \"") + text + "\"";
        return all.empty() ? "no message" : all;
    }
    // Disconnect, and the UI thread runs until the session has let go of its threads.
    bool Disconnect()
    {
        panel.OnCommand(netctl::kDisconnect);
        return DrainUntil([this] { return !CurrentSession(TestContext()) && !jobs.busy() && keeper.Reap() == 0; }, kReadyMs);
    }

    test::TraceCapture trace;   // the connections' trace lines would bury the table
    test::TempConfigDir config;
    test::MessageRecorder recorder;
    test::TimedDispatcher dispatcher;
    JobRunner jobs{dispatcher};
    ThreadKeeper keeper;
    test::FakeSurface view;
    test::FakeSurface ptzView;
    NetworkPanel panel;
    PtzPanel ptzPanel;
    bool ptzShown = false;
    std::string chosen;
    test::TempPath file{".bin"};
};

// How an operation should come out of a fault: it fails, with a message or a failed step; or it
// copes, because the fault leaves what it needs whole.
enum class Expect { kFails, kCopes };

// What an operation showed once it ended.
struct Seen {
    bool succeeded = false;
    std::string outcome;
};

struct Operation {
    const char* name;
    std::vector<std::string> camera;   // the sound camera it needs
    std::pair<int, int> aim;           // the message the faults aim at
    int spare = 0;                     // aimed messages the connect sends before the operation
    bool readsReply = true;            // false: it reads no reply, so reply faults cannot touch it
    // The pieces split replies come in. The camera pauses 2 ms between pieces: a reply of
    // thousands of bytes takes bigger ones, cut across its fields all the same.
    int splitBytes = 3;
    bool isConnect = false;            // the operation is the connect itself
    // The camera faults that stand for a reply fault where the operation reads none: the
    // picture it measures stops, turns to garbage, is cut.
    std::map<CameraFault, std::vector<std::string>> streamFaults;
    // Where it does not simply fail; split replies are always to be coped with.
    std::map<CameraFault, Expect> expect;
    // Set: the expectation follows from the camera's log (CameraLog::timeline) of the cell,
    // which tells what the fault struck.
    std::function<Expect(const std::vector<std::string>& timeline)> expectFromLog;
    std::function<void(Window&)> prepare;   // once connected, before it starts; may be empty
    std::function<bool(Window&)> prepared;
    // The firmware data messages after which the stream drops (a transfer's own moment to
    // lose the picture); none: stream drops do not apply.
    std::vector<int> dropsAtChunks;
    std::function<void(Window&)> start;
    // Nothing while it runs.
    std::function<std::optional<Seen>(Window&, const test::CamsimProcess&)> ended;
};

// The camera's options for one fault aimed at `op`, or nothing where the fault cannot touch it.
std::optional<std::vector<std::string>> FaultOptions(const Operation& op, CameraFault fault)
{
    const std::string aim = ClassCode(op.aim);
    const std::string only = "--fault-only=" + aim;
    std::vector<std::string> spare;
    if (op.spare > 0)
        spare.push_back("--fault-spare=" + std::to_string(op.spare));
    auto with = [&spare](std::vector<std::string> v) {
        v.insert(v.end(), spare.begin(), spare.end());
        return v;
    };
    switch (fault) {
    case CameraFault::kStreamDrops: {
        if (op.dropsAtChunks.empty())
            return std::nullopt;
        std::vector<std::string> drops;
        for (int chunk : op.dropsAtChunks)
            drops.push_back("--fault-stream-drop-at-chunk=" + std::to_string(chunk));
        return drops;
    }
    case CameraFault::kZeroHeaders:
        // Only replies carry a header; an operation that reads none cannot tell.
        if (!op.readsReply)
            return std::nullopt;
        return std::vector<std::string>{"--reply-header=zero"};
    case CameraFault::kRebootMidOperation:
        return with({"--fault-reboot-on=" + aim, "--reboot-downtime-ms=1000"});
    case CameraFault::kRefusal:
        // The camera goes away in the middle and refuses every client from then on.
        if (op.isConnect)
            return std::vector<std::string>{"--refuse-control"};
        return with({"--fault-reboot-on=" + aim, "--reboot-downtime-ms=3600000"});
    default:
        break;
    }
    if (!op.readsReply) {
        const auto it = op.streamFaults.find(fault);
        if (it == op.streamFaults.end())
            return std::nullopt;
        return it->second;
    }
    switch (fault) {
    case CameraFault::kCloseMidReply: return with({"--fault-control-close-mid-reply", only});
    case CameraFault::kSilence: return with({"--fault-control-silent", only});
    case CameraFault::kGarbage: return with({"--fault-control-garbage", only});
    case CameraFault::kSplitReplies: return with({"--fault-split-replies=" + std::to_string(op.splitBytes), only});
    case CameraFault::kWithheldReply: return with({"--fault-withhold=" + aim});
    default: return std::nullopt;
    }
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The auto-setup's steps as the camera sees them: the message that begins each, and whether the
// step measures the picture. A fault that strikes after a measured step's message leaves that
// step no true picture (no picture, or one of a camera that did not do what it was told), so the
// set-up must not come out correct; the steps after the measurements go out unlooked-at, and a
// fault there changes no verdict.
struct SetupStep {
    const char* message;   // as CameraLog::timeline writes it
    bool measured;
};
constexpr SetupStep kSetupSteps[] = {
    {"1:84 00000000", true},    // filter out, R0 (and the filter set for the light test)
    {"1:84 01000000", true},    // filter in, R1
    {"1:83 00000000", true},    // lights on, L0
    {"1:83 01000000", true},    // lights off, L1
    {"1:85 ", false},           // IR daytime
    {"1:108 ", false},          // white balance
    {"1:82 00000000", false},   // the switching mode
};
// What the camera logs when an aimed fault strikes.
constexpr const char* kStrikes[] = {"event stream-fault", "event reboot"};

Expect AutoSetupExpectation(const std::vector<std::string>& timeline)
{
    const SetupStep* step = nullptr;
    for (const std::string& entry : timeline) {
        for (const SetupStep& s : kSetupSteps)
            if (entry == s.message)
                step = &s;
        if (std::find(std::begin(kStrikes), std::end(kStrikes), entry) != std::end(kStrikes))
            return step && step->measured ? Expect::kFails : Expect::kCopes;
    }
    return Expect::kCopes;   // nothing struck
}

std::vector<Operation> Operations()
{
    std::vector<Operation> ops;

    // Connect, whose last step asks the camera where it stands in its dead-pixel procedure.
    ops.push_back({.name = "connect + 1:74",
                   .camera = kSmallCamera,
                   .aim = {1, 74},
                   .isConnect = true,
                   .start = [](Window& w) { w.panel.OnCommand(netctl::kConnect); },
                   .ended = [](Window& w, const test::CamsimProcess& camera) -> std::optional<Seen> {
                       // The camera's verdict on 1:74, or the connection found unusable.
                       const bool lost = w.view.text(netctl::kStatus) == "Connecting";
                       if (!lost && (!camera.received("1:74") || TestContext().g_dpcStage == 0))
                           return std::nullopt;
                       Seen seen;
                       seen.succeeded = w.view.text(netctl::kStatus) == "Connected" && TestContext().g_dpcMsgIndex == 0 &&
                                        TestContext().g_dpcStage == 1;
                       seen.outcome = w.view.text(netctl::kStatus) + ", dead-pixel row " +
                                      std::to_string(TestContext().g_dpcMsgIndex) + " stage " + std::to_string(TestContext().g_dpcStage) +
                                      ", " + w.Messages();
                       return seen;
                   }});

    // Manual upgrade of the camera's firmware: 2,955 chunks, none of them answered, about 3 s:
    // long enough that a dropped stream is back, and the control connection opened again
    // unless the transfer holds it, before the last chunk.
    ops.push_back({.name = "camera firmware",
                   .camera = kSmallCamera,
                   .aim = {1, 43},
                   .readsReply = false,
                   // One drop in each image.
                   .expect = {{CameraFault::kStreamDrops, Expect::kCopes}},
                   // The file is made before the button is pressed: the button alone is timed.
                   .prepare =
                       [](Window& w) {
                           std::vector<uint8_t> header(8);
                           PutU32(header.data(), 2000000);
                           PutU32(header.data() + 4, 1000000);
                           WriteRandomFile(w.file.str(), header, 3000000);
                           w.chosen = w.file.str();
                       },
                   .dropsAtChunks = {300, 2100},
                   .start = [](Window& w) { w.panel.OnCommand(netctl::kManualUpgrade); },
                   .ended = [](Window& w, const test::CamsimProcess&) -> std::optional<Seen> {
                       if (w.jobs.busy())
                           return std::nullopt;
                       const int bar = w.view.progress(netctl::kUpgradeProgress);
                       Seen seen;
                       seen.succeeded = w.recorder.texts() == std::vector<std::string>{"Updating completed!"};
                       seen.outcome = w.Messages() + ", bar " + std::to_string(bar) + " %, " +
                                      w.view.text(netctl::kStatus);
                       return seen;
                   }});

    // The head's firmware, then its progress asked once a second until 100 % and the version.
    ops.push_back({.name = "head firmware + watcher",
                   .camera = Joined(kSmallCamera, kDome),
                   .aim = {0, 104},
                   // The first drop during the transfer's three chunks; the second when the
                   // stream is back, while the watcher asks the head.
                   .expect = {{CameraFault::kStreamDrops, Expect::kCopes}},
                   .dropsAtChunks = {1, 3},
                   .start =
                       [](Window& w) {
                           WriteRandomFile(w.file.str(), {}, 3000);
                           TestContext().g_ptzPanel.m_szYTFile = w.file.str();
                           TestContext().g_ptzPanel.view = &w.ptzView;
                           UpdateHeadFirmware(TestContext());
                       },
                   .ended = [](Window& w, const test::CamsimProcess& camera) -> std::optional<Seen> {
                       // The watcher is the third thread beside the connection's two.
                       if (w.jobs.busy() || !camera.received("0:104") || w.keeper.Reap() > 2)
                           return std::nullopt;
                       // The head's version is read by a thread of its own once "Updating
                       // completed!" was closed; what it posted before it ended (the version,
                       // the bar back to 0) is shown before the cell is judged, however late
                       // the UI thread comes to look; a read the drain itself started is waited for.
                       w.dispatcher.drainTimed();
                       if (w.jobs.busy() || w.keeper.Reap() > 2)
                           return std::nullopt;
                       Seen seen;
                       seen.succeeded = w.recorder.texts() == std::vector<std::string>{"Updating completed!"} &&
                                        w.ptzView.text(ptzctl::kHeadVersion) == "3.7";
                       seen.outcome = w.Messages() + ", bar " +
                                      std::to_string(w.ptzView.progress(ptzctl::kHeadUpgradeProgress)) + " %";
                       return seen;
                   }});

    // The dead-pixel search of a camera that reports when its search is done (path C).
    ops.push_back({.name = "dead-pixel search C",
                   .camera = Joined(kSmallCamera, {"--dpc=-1,8"}),
                   .aim = {1, 50},
                   // The first half of the 32-byte status holds the mode: cut there, the camera's
                   // answer has arrived all the same.
                   .expect = {{CameraFault::kCloseMidReply, Expect::kCopes}},
                   .prepared = [](Window& w) { return TestContext().g_dpcMsgIndex == 2 && TestContext().g_dpcStage == 2 && !w.jobs.busy(); },
                   .start = [](Window& w) { w.panel.OnCommand(netctl::kDpcSearch); },
                   .ended = [](Window& w, const test::CamsimProcess&) -> std::optional<Seen> {
                       if (w.jobs.busy() || TestContext().g_dpcSearching)
                           return std::nullopt;
                       Seen seen;
                       seen.succeeded = TestContext().g_dpcMsgIndex == 12 && w.recorder.messages().empty();
                       seen.outcome = "row " + std::to_string(TestContext().g_dpcMsgIndex) + " \"" +
                                      w.view.text(netctl::kDpcMessage) + "\", " + w.Messages();
                       return seen;
                   }});

    // The factory auto-setup: it measures the live picture while it moves the filter and
    // switches the lights, and reads no reply.
    ops.push_back({.name = "auto-setup",
                   .camera = kSmallCamera,
                   .aim = {1, 83},
                   .readsReply = false,
                   // The stream's faults strike once the lights were told to go on (1:83), on
                   // every stream connection from then: the light test has no picture.
                   .streamFaults = {{CameraFault::kCloseMidReply, {"--fault-stream-on=1:83", "--fault-close-mid-frame=0"}},
                                    {CameraFault::kSilence, {"--fault-stream-on=1:83", "--fault-silence=60@0"}},
                                    {CameraFault::kGarbage, {"--fault-stream-on=1:83", "--fault-garbage-after=0"}},
                                    {CameraFault::kSplitReplies, {"--fault-stream-split=200"}}},
                   .expectFromLog = AutoSetupExpectation,
                   .start = [](Window& w) { w.panel.OnCommand(netctl::kAutoSetup); },
                   .ended = [](Window& w, const test::CamsimProcess&) -> std::optional<Seen> {
                       if (w.jobs.busy() || w.recorder.messages().empty())
                           return std::nullopt;
                       const auto [summary, caption] = w.recorder.messages().back();
                       Seen seen;
                       seen.succeeded = caption == "Set up correct";
                       std::string lines = summary;
                       std::replace(lines.begin(), lines.end(), '\n', '|');
                       seen.outcome = caption + ": " + lines;
                       return seen;
                   }});

    // The presets the head holds, read again when the PTZ tab is shown (0:32, 16,444 bytes).
    ops.push_back({.name = "preset refresh",
                   .camera = Joined(kSmallCamera, kDome),
                   .aim = {0, 32},
                   .spare = 1,
                   // 170 pieces rather than 5,482: 0.3 s of pauses rather than 11 s.
                   .splitBytes = 97,
                   .start = [](Window& w) { w.ShowPtz(); },
                   .ended = [](Window& w, const test::CamsimProcess& camera) -> std::optional<Seen> {
                       if (w.jobs.busy() || Count(camera.commands(), "0:32") < 2)
                           return std::nullopt;
                       const auto rows = w.ptzView.at(ptzctl::kPresetList).rows;
                       Seen seen;
                       seen.succeeded = rows == std::vector<std::vector<std::string>>{{"1", "1", "door", "5"}};
                       seen.outcome = std::to_string(rows.size()) + " preset rows, " + w.Messages();
                       return seen;
                   }});

    // The lens correction: the camera measures, then answers its value and verdict.
    ops.push_back({.name = "lens correction",
                   .camera = Joined(kSmallCamera, kDome),
                   .aim = {0, 100},
                   .prepare = [](Window& w) { w.ShowPtz(); },
                   .prepared = [](Window& w) { return !w.jobs.busy(); },
                   .start = [](Window& w) { w.ptzPanel.OnCommand(ptzctl::kLensCorrection); },
                   .ended = [](Window& w, const test::CamsimProcess& camera) -> std::optional<Seen> {
                       if (w.jobs.busy() || !camera.received("0:100"))
                           return std::nullopt;
                       Seen seen;
                       seen.succeeded = w.ptzView.text(ptzctl::kLensValue) == "1234" &&
                                        w.recorder.texts() == std::vector<std::string>{"Gasket thinner"};
                       seen.outcome = "value \"" + w.ptzView.text(ptzctl::kLensValue) + "\", " + w.Messages();
                       return seen;
                   }});
    return ops;
}

// Connects the window to `camera` and waits until the connect's last step has been asked.
bool ConnectAndSettle(Window& w, const test::CamsimProcess& camera)
{
    w.Use(camera);
    w.panel.OnCommand(netctl::kConnect);
    return w.DrainUntil([&] { return Window::Connected() && camera.received("1:74") && TestContext().g_dpcStage != 0; },
                        kReadyMs);
}

Expect Expected(const Operation& op, CameraFault fault)
{
    if (const auto it = op.expect.find(fault); it != op.expect.end())
        return it->second;
    // The protocol leaves a reply's header open: every operation reads zero headers as well.
    return fault == CameraFault::kSplitReplies || fault == CameraFault::kZeroHeaders ? Expect::kCopes
                                                                                      : Expect::kFails;
}

// Runs one cell; `expect` is set to what the cell should come out as.
CellResult RunCell(const Operation& op, CameraFault fault, std::string* trouble, Expect* expect)
{
    CellResult cell;
    *expect = Expected(op, fault);
    const auto faultOptions = FaultOptions(op, fault);
    if (!faultOptions) {
        cell.applies = false;
        return cell;
    }
    Window w;
    {
        test::CamsimProcess camera(LV_CAMSIM_PATH, CameraIp(), Joined(op.camera, *faultOptions));
        if (!camera.ready(kReadyMs)) {
            *trouble = "the camera did not start";
            return cell;
        }
        if (op.isConnect) {
            w.Use(camera);
        } else {
            if (!ConnectAndSettle(w, camera)) {
                *trouble = "could not connect before the operation";
                return cell;
            }
            if (op.prepare)
                op.prepare(w);
            if (op.prepared && !w.DrainUntil([&] { return op.prepared(w); }, kReadyMs)) {
                *trouble = "the operation's starting point was not reached";
                return cell;
            }
        }
        w.recorder.clear();

        // The button's handler and every task the operation posts are timed, and no thread rule
        // may break meanwhile: a release build only traces a break, and the trace is captured.
        const unsigned long breaksBefore = ThreadRuleBreaks();
        w.dispatcher.resetLongest();
        w.dispatcher.runTimed([&] { op.start(w); });
        std::optional<Seen> seen;
        cell.ended = w.DrainUntil(
            [&] {
                seen = op.ended(w, camera);
                return seen.has_value();
            },
            kCellBoundMs);
        const auto heldMs = std::chrono::duration_cast<std::chrono::milliseconds>(w.dispatcher.longest()).count();
        const unsigned long breaks = ThreadRuleBreaks() - breaksBefore;
        cell.windowLive = w.dispatcher.longest() < kUiHoldLimit && breaks == 0;
        if (seen) {
            cell.succeeded = seen->succeeded;
            cell.outcome = seen->outcome;
        } else {
            cell.outcome = "still running: " + w.Messages() + ", " + w.view.text(netctl::kStatus);
        }
        if (!cell.windowLive)
            cell.outcome += " [the UI thread was held " + std::to_string(heldMs) + " ms; " + std::to_string(breaks) +
                            " thread rule(s) broken]";
        if (!w.Disconnect()) {
            *trouble = "Disconnect left threads running";
            return cell;
        }
        if (op.expectFromLog)
            *expect = op.expectFromLog(test::CameraLog(camera.logPath()).timeline());
    }
    // The next camera, a sound one at the same address.
    test::CamsimProcess sound(LV_CAMSIM_PATH, CameraIp(), op.camera);
    if (!sound.ready(kReadyMs)) {
        *trouble = "the sound camera did not start";
        return cell;
    }
    cell.nextWorks = ConnectAndSettle(w, sound) && w.view.text(netctl::kStatus) == "Connected" && w.Disconnect();
    return cell;
}

bool AsExpected(bool succeeded, Expect expect) { return succeeded == (expect == Expect::kCopes); }

std::string Mark(const CellResult& c, Expect expect)
{
    if (!c.applies)
        return "n/a";
    if (!c.ended)
        return "HANG";
    if (!c.windowLive)
        return "FROZE";
    if (!c.nextWorks)
        return "STUCK";
    if (!AsExpected(c.succeeded, expect))
        return c.succeeded ? "FALSE OK" : "BROKEN";
    return c.succeeded ? "copes" : "fails clean";
}

void PrintMatrix(const std::vector<std::string>& rows, const std::vector<std::vector<std::string>>& marks)
{
    std::printf("\n%-24s", "operation \\ fault");
    for (CameraFault f : test::kAllCameraFaults)
        std::printf(" | %-15s", std::string(test::FaultName(f)).c_str());
    std::printf("\n");
    for (size_t r = 0; r < rows.size(); ++r) {
        std::printf("%-24s", rows[r].c_str());
        for (const std::string& m : marks[r])
            std::printf(" | %-15s", m.c_str());
        std::printf("\n");
    }
    std::fflush(stdout);
}

// LV_FAULT_MATRIX_ROWS="connect,lens" runs the rows whose names start so, to chase one.
const char* RowFilter() { return std::getenv("LV_FAULT_MATRIX_ROWS"); }

bool RowChosen(std::string_view name)
{
    const char* only = RowFilter();
    if (!only || !*only)
        return true;
    for (std::string_view rest = only; !rest.empty();) {
        const std::string_view word = rest.substr(0, rest.find(','));
        if (!word.empty() && name.starts_with(word))
            return true;
        rest.remove_prefix(std::min(rest.size(), word.size() + 1));
    }
    return false;
}

// The row's marks with one cell filled in, the others not run here ("-").
std::vector<std::string> RowWithOneCell(CameraFault fault, const std::string& mark)
{
    std::vector<std::string> marks;
    for (CameraFault f : test::kAllCameraFaults)
        marks.push_back(f == fault ? mark : "-");
    return marks;
}

// One cell: an operation (by its row in Operations()) against one fault.
class FaultMatrixCell : public ::testing::TestWithParam<std::tuple<size_t, CameraFault>> {};

TEST_P(FaultMatrixCell, EndsCleanlyAndLeavesTheProgramReady)
{
#ifndef LV_CAMSIM_PATH
    GTEST_SKIP() << "the simulated camera is not built";
#else
    const auto [row, fault] = GetParam();
    const Operation op = Operations()[row];
    if (!RowChosen(op.name))
        GTEST_SKIP() << "row not chosen by LV_FAULT_MATRIX_ROWS";
    std::string trouble;
    Expect expect = Expect::kFails;
    const CellResult cell = RunCell(op, fault, &trouble, &expect);
    const std::string mark = trouble.empty() ? Mark(cell, expect) : "ERROR";
    std::printf("%-24s %-15s %-12s %s%s\n", op.name, std::string(test::FaultName(fault)).c_str(), mark.c_str(),
                cell.outcome.c_str(), trouble.empty() ? "" : (" [" + trouble + "]").c_str());
    PrintMatrix({op.name}, {RowWithOneCell(fault, mark)});
    EXPECT_EQ(trouble, "");
    if (!cell.applies)
        return;
    EXPECT_TRUE(cell.ended) << cell.outcome;
    EXPECT_TRUE(cell.windowLive);
    EXPECT_TRUE(cell.nextWorks);
    EXPECT_TRUE(AsExpected(cell.succeeded, expect))
        << cell.outcome << " (expected it to " << (expect == Expect::kCopes ? "cope" : "fail") << ")";
#endif
}

std::string CellName(const ::testing::TestParamInfo<FaultMatrixCell::ParamType>& info)
{
    std::string name = std::string(Operations()[std::get<0>(info.param)].name) + "_" +
                       std::string(test::FaultName(std::get<1>(info.param)));
    std::string out;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrixCell,
                         ::testing::Combine(::testing::Range<size_t>(0, Operations().size()),
                                            ::testing::ValuesIn(test::kAllCameraFaults)),
                         CellName);

TEST(FaultMatrix, TheDiscoveryRowListsNoCameraUnderAnyFault)
{
#ifndef LV_CAMSIM_PATH
    GTEST_SKIP() << "the simulated camera is not built";
#else
    std::vector<std::string> rows;
    std::vector<std::vector<std::string>> marks;
    auto chosen = RowChosen;
    // "Search camera ip": whatever the camera's answer became, only a whole answer may list a
    // camera, so every fault that applies lists none. Withheld replies and reboots have no
    // meaning for a probe that is answered at once or not at all, nor have the stream and the
    // control port's headers.
    if (chosen("discovery")) {
        // Without namespaces the row cannot run: a skip here, a failure where it must run.
        const std::string unavailable = test::DiscoveryCellsUnavailable();
        LV_SKIP_UNLESS_PRIVILEGED(unavailable.empty() ? "" : "the discovery row: " + unavailable);
        rows.push_back("discovery");
        marks.emplace_back();
        for (CameraFault fault : test::kAllCameraFaults) {
            const CellResult cell = test::RunDiscoveryCell(fault);
            marks.back().push_back(Mark(cell, Expect::kFails));
            std::printf("%-24s %-15s %-12s %s\n", "discovery", std::string(test::FaultName(fault)).c_str(),
                        marks.back().back().c_str(), cell.outcome.c_str());
            std::fflush(stdout);
            SCOPED_TRACE("discovery / " + std::string(test::FaultName(fault)));
            const bool applies =
                fault != CameraFault::kWithheldReply && fault != CameraFault::kRebootMidOperation &&
                fault != CameraFault::kStreamDrops && fault != CameraFault::kZeroHeaders;
            EXPECT_EQ(cell.applies, applies);
            if (!cell.applies)
                continue;
            EXPECT_TRUE(cell.ended) << cell.outcome;
            EXPECT_FALSE(cell.succeeded) << cell.outcome;
            EXPECT_EQ(cell.outcome, "found 0");
            EXPECT_TRUE(cell.windowLive);
            EXPECT_TRUE(cell.nextWorks);
        }
    }
    if (!rows.empty())
        PrintMatrix(rows, marks);
#endif
}

// A filter that names no row would run nothing and pass.
TEST(FaultMatrix, TheRowFilterNamesARow)
{
    const char* only = RowFilter();
    bool any = RowChosen("discovery");
    for (const Operation& op : Operations())
        any = any || RowChosen(op.name);
    EXPECT_TRUE(any) << "LV_FAULT_MATRIX_ROWS=" << (only ? only : "") << " names no row";
}

#ifdef LV_CAMSIM_PATH
// The cell's liveness verdict bites: an operation whose button holds the UI thread, as a wait for
// the camera on it would, is marked frozen although it ends well.
Operation HoldingOperation(std::function<void()> hold)
{
    return {.name = "holds the UI thread",
            .camera = kSmallCamera,
            .aim = {1, 42},
            .start = [hold](Window&) { hold(); },
            .ended = [](Window&, const test::CamsimProcess&) -> std::optional<Seen> { return Seen{true, "ended"}; }};
}

TEST(FaultMatrix, AButtonThatHoldsTheUiThreadFreezesItsCell)
{
    std::string trouble;
    Expect expect = Expect::kCopes;
    const CellResult cell = RunCell(
        HoldingOperation([] { std::this_thread::sleep_for(kUiHoldLimit + std::chrono::milliseconds(200)); }),
        CameraFault::kSplitReplies, &trouble, &expect);
    EXPECT_EQ(trouble, "");
    EXPECT_EQ(Mark(cell, expect), "FROZE") << cell.outcome;
}

#ifdef NDEBUG
// A debug build stops at the broken rule itself; a release build goes on, and the cell must not.
TEST(FaultMatrix, ABrokenThreadRuleFreezesItsCell)
{
    std::string trouble;
    Expect expect = Expect::kCopes;
    const CellResult cell = RunCell(HoldingOperation([] { LV_BLOCKING_WAIT("a test's pretended wait"); }),
                                    CameraFault::kSplitReplies, &trouble, &expect);
    EXPECT_EQ(trouble, "");
    EXPECT_EQ(Mark(cell, expect), "FROZE") << cell.outcome;
}
#endif
#endif

}  // namespace
}  // namespace lv
