// lumivane-cli against simulated cameras, run as a factory script runs it: one JSON object per
// camera, several cameras in parallel, a snapshot that is the camera's picture, a refused camera
// reported with its reason while the others succeed, and the exit statuses.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli_e2e_support.h"
#include "scene_picture.h"

namespace lv {
namespace {

using test::CamsimProcess;
using test::CliEndToEnd;
using test::JsonLines;
using test::kSmall;
using test::ProcessRun;
using test::With;
using Json = nlohmann::json;

// An RGB picture, 3 bytes a pixel.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

Rgb ReadPng(const std::string& path)
{
    Rgb rgb;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(context, codec, nullptr) == 0 && av_new_packet(packet, static_cast<int>(bytes.size())) == 0) {
        std::copy(bytes.begin(), bytes.end(), packet->data);
        if (avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, frame) == 0 &&
            frame->format == AV_PIX_FMT_RGB24) {
            rgb.width = frame->width;
            rgb.height = frame->height;
            for (int y = 0; y < frame->height; ++y)
                rgb.pixels.insert(rgb.pixels.end(), frame->data[0] + y * frame->linesize[0],
                                  frame->data[0] + y * frame->linesize[0] + frame->width * 3);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return rgb;
}

// Frame `index` of the simulated camera's scene, as RGB.
Rgb Scene(int width, int height, int index, int loopFrames)
{
    std::vector<uint8_t> y(static_cast<size_t>(width) * height), u(y.size() / 4), v(y.size() / 4);
    camsim::PicturePlanes planes{y.data(), width, u.data(), width / 2, v.data(), width / 2, width, height};
    camsim::RenderScene(planes, index, loopFrames, camsim::SceneLook{});
    Rgb rgb{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_RGB24, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    const uint8_t* src[3] = {y.data(), u.data(), v.data()};
    const int srcStride[3] = {width, width / 2, width / 2};
    uint8_t* dst[1] = {rgb.pixels.data()};
    const int dstStride[1] = {width * 3};
    sws_scale(sws, src, srcStride, 0, height, dst, dstStride);
    sws_freeContext(sws);
    return rgb;
}

double MeanDifference(const Rgb& a, const Rgb& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int{a.pixels[i]} - int{b.pixels[i]});
    return sum / static_cast<double>(a.pixels.size());
}

TEST_F(CliEndToEnd, InfoReportsABoxAndADomeAsJson)
{
    auto box = Camera("{net}.1", kSmall);
    auto dome = Camera("{net}.2", With({"--identity=8.4.3.1", "--head-version=2.5"}));
    const ProcessRun run = Cli({"info", "--json", "{net}.1", "{net}.2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], Json::parse(R"({"address":"{net}.1","ok":true,"version":"8.4.21.1",
        "description":"DM365 release version.MT9M034.Box camera with IR-cut","width":640,"height":480,
        "codec":"H.264","ir_cut":true,"ir_led":false,"ptz":false})"));
    EXPECT_EQ(lines[1], Json::parse(R"({"address":"{net}.2","ok":true,"version":"8.4.3.1",
        "description":"DM365 release version.MT9M034.High speed dome","width":640,"height":480,
        "codec":"H.264","ir_cut":true,"ir_led":false,"ptz":true,"head_version":"2.5"})"));
    // The same report for people, one line a camera.
    const ProcessRun text = Cli({"info", "{net}.2"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "{net}.2: version=8.4.3.1 description=\"DM365 release version.MT9M034.High speed dome\" "
                        "width=640 height=480 codec=H.264 ir_cut=true ir_led=false ptz=true head_version=2.5\n");
}

TEST_F(CliEndToEnd, SendAndRebootReachTheCamera)
{
    auto camera = Camera("{net}.3", With({"--reboot-downtime-ms=100"}));
    const ProcessRun send = Cli({"send", "{net}.3", "1:84", "1", "--json"});
    EXPECT_EQ(send.exitCode, 0) << send.err;
    EXPECT_EQ(JsonLines(send.out).at(0), Json::parse(R"({"address":"{net}.3","ok":true,"command":"1:84","value":1})"));
    const ProcessRun awb = Cli({"send", "{net}.3", "1:108", "--param=1"});
    EXPECT_EQ(awb.exitCode, 0) << awb.err;
    const ProcessRun reboot = Cli({"reboot", "{net}.3"});
    EXPECT_EQ(reboot.exitCode, 0) << reboot.err;
    EXPECT_EQ(reboot.out, "{net}.3: command=1:42\n");
    const auto commands = camera->commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "1:84"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "1:108"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "1:42"), commands.end());
}

TEST_F(CliEndToEnd, SnapshotIsTheCamerasPicture)
{
    auto camera = Camera("{net}.4", kSmall);
    const std::string file = testing::TempDir() + "lumivane-snapshot-{ip}.png";
    const std::string written = testing::TempDir() + "lumivane-snapshot-{net}.4.png";
    const ProcessRun run = Cli({"snapshot", "{net}.4", file, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(JsonLines(run.out).at(0)["file"], written);
    const std::string shotFile = test::InCaseNetwork(written);
    const Rgb shot = ReadPng(shotFile);
    std::remove(shotFile.c_str());
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The camera films a loop of 25 frames; the snapshot is one of them, up to the encoder's loss.
    double best = 1e9, worst = 0;
    for (int index = 0; index < 25; ++index) {
        const double d = MeanDifference(shot, Scene(640, 480, index, 25));
        best = std::min(best, d);
        worst = std::max(worst, d);
    }
    EXPECT_LT(best, 4.0);
    EXPECT_LT(best * 2, worst);   // the comparison tells the frames apart
}

TEST_F(CliEndToEnd, FourCamerasInParallelAndARefusedOneReportedWithItsReason)
{
    // Each dome answers its head queries late, so a tool that took the cameras one at a time
    // would finish with the first before the second is even connected.
    std::vector<std::unique_ptr<CamsimProcess>> cameras;
    for (int i = 2; i <= 5; ++i) {
        const std::string ip = "{net}." + std::to_string(i);
        cameras.push_back(Camera(ip, With({"--identity=8.4.3." + std::to_string(i), "--fault-reply-delay=1500"})));
    }
    // Watches the cameras' logs while the tool runs: when did each see its connect and its end.
    std::atomic<bool> running{true};
    std::vector<int> connectedAt(4, -1), endedAt(4, -1);
    std::atomic<int> ended{0};
    std::thread watcher([&] {
        for (int tick = 0; running; ++tick) {
            for (size_t i = 0; i < cameras.size(); ++i) {
                const auto events = cameras[i]->events();
                if (connectedAt[i] < 0 && std::find(events.begin(), events.end(), "connect") != events.end())
                    connectedAt[i] = tick;
                if (endedAt[i] < 0 && std::find(events.begin(), events.end(), "disconnect") != events.end()) {
                    endedAt[i] = tick;
                    ++ended;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const ProcessRun run = Cli({"info", "{net}.2", "{net}.3", "{net}.254", "{net}.4", "{net}.5", "--json",
                                "--timeout=60"});
    // A camera logs its end once it is done with what it was answering (the dead-pixel query
    // that ends every connect comes last, and the replies here come late).
    for (int wait = 0; wait < 1000 && ended < 4; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    running = false;
    watcher.join();

    EXPECT_EQ(run.exitCode, 1);
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    const char* order[] = {"{net}.2", "{net}.3", "{net}.254", "{net}.4", "{net}.5"};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(lines[i]["address"], order[i]);
        if (i == 2) {
            EXPECT_EQ(lines[i]["ok"], false);
            EXPECT_EQ(lines[i]["error"], "stream port 9001 refused");
            continue;
        }
        EXPECT_EQ(lines[i]["ok"], true);
        EXPECT_EQ(lines[i]["version"], std::string("8.4.3.") + order[i][6]);
        EXPECT_EQ(lines[i]["head_version"], "1.0");
    }
    // All four were connected before any of them was let go.
    const int lastConnect = *std::max_element(connectedAt.begin(), connectedAt.end());
    const int firstEnd = *std::min_element(endedAt.begin(), endedAt.end());
    ASSERT_GE(*std::min_element(connectedAt.begin(), connectedAt.end()), 0);
    ASSERT_GE(firstEnd, 0);
    EXPECT_LT(lastConnect, firstEnd);

    // Without --json the failure goes to standard error, one line naming the camera.
    const ProcessRun text = Cli({"info", "{net}.254"});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.err, "{net}.254: stream port 9001 refused\n");
    EXPECT_EQ(text.out, "");
}

TEST_F(CliEndToEnd, UsageErrorsAndHelp)
{
    const ProcessRun bad = Cli({"info", "--frobnicate", "{net}.2"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("lumivane-cli: unknown option: --frobnicate\nUsage: lumivane-cli VERB", 0), 0u) << bad.err;
    const ProcessRun help = Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: lumivane-cli VERB ADDRESS...", 0), 0u);
    const ProcessRun version = Cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "lumivane-cli 8.3.0.8\n");
}

TEST_F(CliEndToEnd, ACameraThatNeverAnswersTimesOutWithWhatItWaitedFor)
{
    auto silent = Camera("{net}.5", With({"--fault-control-silent", "--identity=8.4.3.1"}));
    const ProcessRun run = Cli({"info", "{net}.5", "--timeout=3", "--json"});
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["error"], "timed out waiting for the head version");
}

}  // namespace
}  // namespace lv
