// The control side's command-line options and their values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_options.h"
#include "control_server.h"

namespace camsim {
namespace {

// argv[0] is the program name the parser skips. The char pointers point into `args`, which lives
// until parse returns.
bool Parse(Cli& cli, std::vector<std::string> args)
{
    args.insert(args.begin(), "camsim");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    return cli.parse(static_cast<int>(argv.size()), argv.data());
}

TEST(ControlOptions, Defaults)
{
    Cli cli;
    // parse fills the registered options object in place, so the test reads it through `o` after
    // parsing.
    auto o = RegisterControlOptions(cli);
    ASSERT_TRUE(Parse(cli, {}));
    EXPECT_EQ(BindAddress(*o), "127.0.0.1");
    EXPECT_EQ(o->controlPort, 9000);
    EXPECT_EQ(o->rebootDowntimeMs, 3000);
    EXPECT_TRUE(o->iface.empty());
    EXPECT_EQ(o->discoveryAnswers, 1);
    EXPECT_TRUE(o->logPath.empty());
    EXPECT_FALSE(o->dpcSilent);
    EXPECT_EQ(o->replyHeader, ReplyHeader::kEcho);
}

TEST(ControlOptions, EveryOptionReachesItsField)
{
    Cli cli;
    auto o = RegisterControlOptions(cli);
    // Both the --name=value and the --name value forms appear here. The repeated --fault-withhold
    // and --fault-reboot-on collect into sets rather than the last one winning.
    ASSERT_TRUE(Parse(cli, {"--bind=127.0.0.9", "--control-port", "9100", "--head-version=2.5", "--lens=1234,-1",
                            "--dpc=-1,8", "--presets=1:7:gate:15,4:2:yard:5", "--reboot-downtime-ms=100",
                            "--head-upgrade-ms=2000", "--iface=veth0", "--mac=00:11:22:33:44:AA",
                            "--ip=192.168.1.201", "--discovery-answers=200", "--log=/tmp/x.jsonl", "--fault-split-replies=3",
                            "--fault-reply-delay=250", "--fault-withhold=1:74", "--fault-withhold=0:32",
                            "--fault-control-close-mid-reply", "--fault-control-silent", "--fault-control-garbage",
                            "--refuse-control", "--fault-only=0:32", "--fault-reboot-on=1:43",
                            "--fault-reboot-on=0:104", "--fault-spare=1",
                            "--reply-header=zero"}));
    EXPECT_EQ(BindAddress(*o), "127.0.0.9");
    EXPECT_EQ(o->controlPort, 9100);
    EXPECT_EQ(o->headMajor, 2);
    EXPECT_EQ(o->headMinor, 5);
    EXPECT_EQ(o->lensValue, 1234);
    EXPECT_EQ(o->lensState, -1);
    EXPECT_EQ(o->dpcScenario, (std::vector<int>{-1, 8}));
    ASSERT_EQ(o->presets.size(), 2u);
    EXPECT_EQ(o->presets[0], (PresetSeed{1, 7, "gate", 15}));
    EXPECT_EQ(o->presets[1], (PresetSeed{4, 2, "yard", 5}));
    EXPECT_EQ(o->rebootDowntimeMs, 100);
    EXPECT_EQ(o->headUpgradeMs, 2000);
    EXPECT_EQ(o->iface, "veth0");
    EXPECT_EQ(o->mac, (std::array<uint8_t, 6>{0x00, 0x11, 0x22, 0x33, 0x44, 0xAA}));
    EXPECT_EQ(o->ip, (std::array<uint8_t, 4>{192, 168, 1, 201}));
    EXPECT_EQ(o->discoveryAnswers, 200);
    EXPECT_EQ(o->logPath, "/tmp/x.jsonl");
    EXPECT_EQ(o->faults.splitReplies, 3);
    EXPECT_EQ(o->faults.replyDelayMs, 250);
    EXPECT_EQ(o->faults.withheld, (std::set<std::pair<int, int>>{{1, 74}, {0, 32}}));
    EXPECT_TRUE(o->faults.closeMidReply);
    EXPECT_TRUE(o->faults.silent);
    EXPECT_TRUE(o->faults.garbage);
    EXPECT_TRUE(o->faults.refuse);
    EXPECT_EQ(o->faults.only, (std::set<std::pair<int, int>>{{0, 32}}));
    EXPECT_EQ(o->faults.rebootOn, (std::set<std::pair<int, int>>{{1, 43}, {0, 104}}));
    EXPECT_EQ(o->faults.spare, 1);
    EXPECT_EQ(o->replyHeader, ReplyHeader::kZero);

    // The same Cli parses a second time into the same options, and "none" as the --dpc value sets
    // dpcSilent.
    ASSERT_TRUE(Parse(cli, {"--dpc=none"}));
    EXPECT_TRUE(o->dpcSilent);
}

struct BadValue {
    const char* arg;
};

class BadValues : public ::testing::TestWithParam<BadValue> {};

TEST_P(BadValues, AreRefused)
{
    Cli cli;
    auto o = RegisterControlOptions(cli);
    // Each single argument on its own must make parse fail.
    EXPECT_FALSE(Parse(cli, {GetParam().arg}));
}

// Refused values: a host name for --bind, a port above 65535, a head version without a minor part
// or with 300 as major, and a lens with one number. Also refused: a dpc list with a non-number or
// nothing, preset group 5, preset ID 129, a 26-letter preset name, a MAC of five groups or with a
// non-hex pair, an IP of three parts, a withheld message without the class:code colon, and zero
// for the split and discovery counts.
INSTANTIATE_TEST_SUITE_P(Control, BadValues,
                         ::testing::Values(BadValue{"--bind=localhost"}, BadValue{"--control-port=70000"},
                                           BadValue{"--head-version=2"}, BadValue{"--head-version=300.1"},
                                           BadValue{"--lens=5"}, BadValue{"--dpc=1,x"}, BadValue{"--dpc="},
                                           BadValue{"--presets=5:1:x:1"}, BadValue{"--presets=1:129:x:1"},
                                           BadValue{"--presets=1:1:abcdefghijklmnopqrstuvwxyz:1"},
                                           BadValue{"--mac=00-11-22-33-44"}, BadValue{"--mac=00-11-22-33-44-GG"},
                                           BadValue{"--ip=1.2.3"}, BadValue{"--fault-withhold=174"},
                                           BadValue{"--fault-split-replies=0"}, BadValue{"--discovery-answers=0"}));

TEST(ControlOptions, IdentityDefaultsToTheBindAddressAndIsAppliedOnce)
{
    ControlOptions o;
    o.bindAddress = "127.0.0.7";
    o.mac = std::array<uint8_t, 6>{2, 0, 0, 0, 0, 1};
    CameraState state;
    ApplyIdentity(o, state);
    EXPECT_EQ(state.ip, (std::array<uint8_t, 4>{127, 0, 0, 7}));
    EXPECT_EQ(state.mac, (std::array<uint8_t, 6>{2, 0, 0, 0, 0, 1}));
    // 2:0 owns the address afterwards; a second start of either side does not undo it.
    state.ip = {10, 0, 0, 1};
    // The second ApplyIdentity must leave the changed address in place, so identity is written
    // into the state only on the first call.
    ApplyIdentity(o, state);
    EXPECT_EQ(state.ip, (std::array<uint8_t, 4>{10, 0, 0, 1}));
}

TEST(ControlOptions, FormatsIdentity)
{
    // The MAC is printed with dashes and upper-case hex, while --mac above is given with colons.
    // The IP is printed in dotted decimal.
    EXPECT_EQ(FormatMac({0x00, 0x00, 0x12, 0x34, 0x56, 0xAB}), "00-00-12-34-56-AB");
    EXPECT_EQ(FormatIp({192, 168, 1, 201}), "192.168.1.201");
}

}  // namespace
}  // namespace camsim
