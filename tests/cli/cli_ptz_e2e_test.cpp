// lumivane-cli's ptz verbs against simulated dome cameras: presets listed, added and deleted as
// the camera keeps them, the automatic cruise, a movement started and stopped, the lens
// correction with every answer a camera gives, and the head version.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_e2e_support.h"
#include "reply_headers.h"

namespace lv {
namespace {

using test::CliEndToEnd;
using test::JsonLines;
using test::ProcessRun;
using test::With;
using Json = nlohmann::json;

const std::vector<std::string> kDome = {"--identity=8.4.3.1", "--head-version=2.5"};

std::vector<std::string> Dome(std::vector<std::string> more)
{
    std::vector<std::string> all = kDome;
    all.insert(all.end(), more.begin(), more.end());
    return With(all);
}

// Once per kind of reply header the cameras send.
class CliPtzHeaders : public CliEndToEnd, public ::testing::WithParamInterface<std::string> {
protected:
    std::vector<std::string> Dome(std::vector<std::string> more)
    {
        more.push_back(test::ReplyHeaderOption(GetParam()));
        return lv::Dome(more);
    }
    std::vector<std::string> Box(std::vector<std::string> more)
    {
        more.push_back(test::ReplyHeaderOption(GetParam()));
        return With(more);
    }
};

TEST_P(CliPtzHeaders, PresetsAreListedAddedAndDeletedAsTheCameraKeepsThem)
{
    auto camera = Camera("{net}.1", Dome({"--presets=1:3:door:5,2:1:gate:10,2:5:yard:20"}));
    const ProcessRun list = Cli({"ptz", "presets", "{net}.1", "--group", "2", "--json"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(JsonLines(list.out).at(0), Json::parse(R"({"address":"{net}.1","ok":true,"group":2,"count":2,
        "presets":[{"id":1,"name":"gate","interval":10},{"id":5,"name":"yard","interval":20}]})"));
    // Without --group: the first group, as the panel starts with it.
    const ProcessRun first = Cli({"ptz", "presets", "{net}.1"});
    EXPECT_EQ(first.out, "{net}.1: group=1 count=1 presets=[{\"id\":3,\"name\":\"door\",\"interval\":5}]\n");

    const ProcessRun add = Cli({"ptz", "add-preset", "{net}.1", "--group=1", "--id=7", "--name", "gate", "--interval",
                                "15", "--json"});
    EXPECT_EQ(add.exitCode, 0) << add.err;
    EXPECT_EQ(JsonLines(add.out).at(0), Json::parse(R"({"address":"{net}.1","ok":true,"command":"0:19","group":1,
        "count":2,"presets":[{"id":3,"name":"door","interval":5},{"id":7,"name":"gate","interval":15}]})"));
    const ProcessRun again = Cli({"ptz", "add-preset", "{net}.1", "--group=1", "--id=7", "--name=gate",
                                  "--interval=15"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "{net}.1: preset point ID 7 already exists in group 1\n");

    const ProcessRun remove = Cli({"ptz", "delete-preset", "{net}.1", "--group=1", "--id=3", "--json"});
    EXPECT_EQ(remove.exitCode, 0) << remove.err;
    EXPECT_EQ(JsonLines(remove.out).at(0), Json::parse(R"({"address":"{net}.1","ok":true,"command":"0:20",
        "group":1,"count":1,"presets":[{"id":7,"name":"gate","interval":15}]})"));
    const ProcessRun gone = Cli({"ptz", "delete-preset", "{net}.1", "--group=1", "--id=3"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, "{net}.1: no preset point ID 3 in group 1\n");

    // One 0:19 and one 0:20 reached the camera: the refused ones sent nothing.
    const auto commands = camera->commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "0:19"), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "0:20"), 1);
}

TEST_F(CliEndToEnd, CruiseAndAMovementReachTheHeadInOrder)
{
    auto camera = Camera("{net}.2", Dome({}));
    const ProcessRun on = Cli({"ptz", "cruise", "{net}.2", "on", "--group", "3"});
    EXPECT_EQ(on.exitCode, 0) << on.err;
    EXPECT_EQ(on.out, "{net}.2: command=0:80 group=3 cruise=on\n");
    const ProcessRun off = Cli({"ptz", "cruise", "{net}.2", "off", "--group", "3"});
    EXPECT_EQ(off.exitCode, 0) << off.err;
    const ProcessRun move = Cli({"ptz", "move", "{net}.2", "zoom-in", "--for", "0.3", "--json"});
    EXPECT_EQ(move.exitCode, 0) << move.err;
    EXPECT_EQ(JsonLines(move.out).at(0),
              Json::parse(R"({"address":"{net}.2","ok":true,"move":"zoom-in","start":"0:7","stop":"0:25"})"));
    std::vector<std::string> head;
    for (const std::string& c : camera->commands())
        if (c == "0:80" || c == "0:81" || c == "0:7" || c == "0:25")
            head.push_back(c);
    EXPECT_EQ(head, (std::vector<std::string>{"0:80", "0:81", "0:7", "0:25"}));

    // A movement that cannot be stopped within the time-out is not started.
    const ProcessRun late = Cli({"ptz", "move", "{net}.2", "up", "--for", "4.5", "--timeout", "5"});
    EXPECT_EQ(late.exitCode, 1);
    const auto after = camera->commands();
    EXPECT_EQ(std::count(after.begin(), after.end(), "0:0"), 0);
}

TEST_P(CliPtzHeaders, LensCorrectionReportsEveryAnswerState)
{
    auto thinner = Camera("{net}.3", Box({"--lens=1234,1"}));
    auto thicker = Camera("{net}.4", Box({"--lens=-56,-1"}));
    auto corrected = Camera("{net}.5", Box({"--lens=0,0"}));
    auto unknown = Camera("{net}.6", Box({"--lens=9,7"}));
    const ProcessRun run = Cli({"ptz", "lens", "{net}.3", "{net}.4", "{net}.5", "{net}.6", "--json"});
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0], Json::parse(R"({"address":"{net}.3","ok":true,"value":1234,"state":1,"gasket":"thinner"})"));
    EXPECT_EQ(lines[1], Json::parse(R"({"address":"{net}.4","ok":true,"value":-56,"state":-1,"gasket":"thicker"})"));
    EXPECT_EQ(lines[2], Json::parse(R"({"address":"{net}.5","ok":true,"value":0,"state":0,"gasket":"corrected"})"));
    EXPECT_EQ(lines[3], Json::parse(R"({"address":"{net}.6","ok":false,"value":9,"state":7,
        "error":"lens correction: the camera reported state 7"})"));
}

TEST_P(CliPtzHeaders, HeadVersionOfADomeAndHeadVerbsRefusedForABoxCamera)
{
    auto dome = Camera("{net}.7", Dome({}));
    auto box = Camera("{net}.8", Box({}));
    const ProcessRun version = Cli({"ptz", "head-version", "{net}.7", "{net}.8"});
    EXPECT_EQ(version.exitCode, 1);
    EXPECT_EQ(version.out, "{net}.7: head_version=2.5\n");
    EXPECT_EQ(version.err, "{net}.8: the camera has no pan/tilt head\n");
    const ProcessRun presets = Cli({"ptz", "presets", "{net}.8"});
    EXPECT_EQ(presets.exitCode, 1);
    EXPECT_EQ(presets.err, "{net}.8: the camera has no pan/tilt head\n");
    EXPECT_FALSE(box->received("0:32"));
}

INSTANTIATE_TEST_SUITE_P(Headers, CliPtzHeaders, test::AllReplyHeaders(), test::ReplyHeaderName);

// A dome that never answers 0:32: the connect's own query waits its 10 s, then the verb's. The
// verb's default time-out covers both, so the camera fails with the verb's reason. The verb
// starts on the connect's "Connected", which comes before the connect's own queries; on a loaded
// machine the verb's 0:32 can go out first, and the run ends before the connect's follows.
TEST_F(CliEndToEnd, ARecordThatNeverComesFailsWithTheVerbsOwnReason)
{
    auto dome = Camera("{net}.9", Dome({"--fault-withhold=0:32"}));
    const ProcessRun run = Cli({"ptz", "presets", "{net}.9"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "{net}.9: PTZ information record: no reply\n");
    EXPECT_EQ(run.out, "");
    const auto commands = dome->commands();
    const auto asked = std::count(commands.begin(), commands.end(), "0:32");
    EXPECT_GE(asked, 1);
    EXPECT_LE(asked, 2);
}

}  // namespace
}  // namespace lv
