// The command line of lumivane-cli's ptz verbs: a group verb of two words, options of the verb's
// own, and every value refused that the head's messages could not carry.
#include <gtest/gtest.h>

#include "cli/cli_options.h"
#include "cli/verbs.h"

namespace lv::cli {
namespace {

using A = CliOptions::Action;

// Once "ptz add-preset" is read as a two-word verb, its own options may sit before or after the
// address, in "--opt value" or "--opt=value" form. Each lands in verbValues under its option name,
// while --json is a general flag and is kept out of that map.
TEST(CliPtzOptions, AGroupVerbTakesItsOwnOptionsAnywhereAfterIt)
{
    // "front gate" is one argument holding a space, so it must stay whole as the value of --name.
    const CliOptions o = ParseCliOptions({"ptz", "add-preset", "--group", "2", "127.0.0.2", "--id=7", "--name",
                                          "front gate", "--json", "--interval", "15"});
    ASSERT_EQ(o.action, A::kRun) << o.error;
    EXPECT_EQ(o.verb, "ptz add-preset");
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.addresses, std::vector<std::string>{"127.0.0.2"});
    // Every word that is not an address was taken as an option's value, so no plain argument is
    // left over.
    EXPECT_TRUE(o.arguments.empty());
    const std::map<std::string, std::string> values = {
        {"--group", "2"}, {"--id", "7"}, {"--name", "front gate"}, {"--interval", "15"}};
    EXPECT_EQ(o.verbValues, values);

    // For move, the two addresses are kept in order, and focus-far is left as the single argument
    // naming the direction.
    const CliOptions move = ParseCliOptions({"ptz", "move", "127.0.0.2", "127.0.0.3", "focus-far", "--for=1.5"});
    ASSERT_EQ(move.action, A::kRun) << move.error;
    EXPECT_EQ(move.addresses, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(move.arguments, std::vector<std::string>{"focus-far"});

    // The other verbs keep theirs as they were.
    const CliOptions send = ParseCliOptions({"send", "127.0.0.2", "1:84", "1"});
    // send is not a ptz verb, so "1:84" and "1" stay arguments and the per-verb option map stays
    // empty.
    ASSERT_EQ(send.action, A::kRun) << send.error;
    EXPECT_TRUE(send.verbValues.empty());

    // --help after the group word alone, or after a full two-word verb, asks for help rather than
    // giving a usage error.
    EXPECT_EQ(ParseCliOptions({"ptz", "--help"}).action, A::kHelp);
    EXPECT_EQ(ParseCliOptions({"ptz", "lens", "--help"}).action, A::kHelp);
    // The usage text must list the presets verb with its optional group, on its own line indented
    // by two spaces.
    EXPECT_NE(CliUsage().find("\n  ptz presets ADDRESS... [--group N]"), std::string::npos);
}

// Each case sits on a bound the parser enforces: group 1 and 4, id 1 and 128, an empty name and
// one of 25 bytes, interval 0 and 255, and --for 30 just under --timeout 31. Presets without
// --group and move with --for 9.5 and no --timeout are accepted too.
TEST(CliPtzOptions, AcceptedValuesAtTheirLimits)
{
    const std::vector<std::vector<std::string>> accepted = {
        {"ptz", "presets", "127.0.0.2"},
        {"ptz", "presets", "127.0.0.2", "--group=4"},
        {"ptz", "add-preset", "127.0.0.2", "--group=1", "--id=1", "--name=", "--interval=0"},
        {"ptz", "add-preset", "127.0.0.2", "--group=4", "--id=128", "--name=" + std::string(25, 'n'), "--interval=255"},
        {"ptz", "delete-preset", "127.0.0.2", "--group=3", "--id=128"},
        {"ptz", "cruise", "127.0.0.2", "off", "--group=1"},
        {"ptz", "move", "127.0.0.2", "zoom-out", "--for=9.5"},
        {"ptz", "move", "127.0.0.2", "up", "--for=30", "--timeout=31"},
        {"ptz", "lens", "127.0.0.2", "--timeout=40"},
        {"ptz", "head-version", "127.0.0.2"},
    };
    for (const auto& args : accepted) {
        // The argument list is printed with any failure, so the failing case is named.
        SCOPED_TRACE(testing::PrintToString(args));
        const CliOptions o = ParseCliOptions(args);
        EXPECT_EQ(o.action, A::kRun) << o.error;
    }
}

// Each wrong command line must give kUsageError with exactly the listed message, so the wording
// itself is under test.
TEST(CliPtzOptions, MistakesAreUsageErrorsThatNameThem)
{
    const std::string addPreset[] = {"ptz", "add-preset", "127.0.0.2"};
    // add builds an add-preset command line from the fixed three words plus the case's own
    // options, so a case can leave out or spoil one option at a time.
    auto add = [&](std::vector<std::string> more) {
        std::vector<std::string> args(std::begin(addPreset), std::end(addPreset));
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Expected for ptz alone and for ptz followed by a word that is not a sub-verb. The "--json
    // presets" case shows that a general option placed before the sub-verb does not let the parser
    // skip ahead to find it.
    const char* kSubVerbs = "ptz needs one of: presets, add-preset, delete-preset, cruise, move, lens, head-version, exposure, "
         "ir-led, aperture, focus, specific-lens, setup-preset";
    // The same message is expected whether the direction is unknown or missing.
    const char* kDirection =
        "ptz move needs a direction (up, down, left, right, focus-near, focus-far, zoom-out, zoom-in) after the addresses";
    // A --group that is out of range or not a number gives the range message, but a --group with
    // nothing after it gives "needs a value". An --id of "7x" or "-1" is refused like 0 and 129. A
    // 26-byte name is one past the 25 accepted.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"ptz"}, kSubVerbs},
        {{"ptz", "--json", "presets"}, kSubVerbs},
        {{"ptz", "spin", "127.0.0.2"}, "unknown verb: ptz spin"},
        {{"ptz", "presets"}, "ptz presets needs at least one camera address"},
        {{"ptz", "presets", "127.0.0.2", "--group", "5"}, "--group needs a cruise group from 1 to 4"},
        {{"ptz", "presets", "127.0.0.2", "--group=0"}, "--group needs a cruise group from 1 to 4"},
        {{"ptz", "presets", "127.0.0.2", "--group=two"}, "--group needs a cruise group from 1 to 4"},
        {{"ptz", "presets", "127.0.0.2", "--group"}, "--group needs a value"},
        {{"ptz", "presets", "127.0.0.2", "--id=3"}, "ptz presets does not take --id"},
        {{"ptz", "presets", "127.0.0.2", "extra"}, "ptz presets takes no arguments after the addresses"},
        {{"info", "127.0.0.2", "--group", "1"}, "info does not take --group"},
        {add({"--id=7", "--name=x", "--interval=5"}), "ptz add-preset needs --group"},
        {add({"--group=1", "--name=x", "--interval=5"}), "ptz add-preset needs --id"},
        {add({"--group=1", "--id=7", "--interval=5"}), "ptz add-preset needs --name"},
        {add({"--group=1", "--id=7", "--name=x"}), "ptz add-preset needs --interval"},
        {add({"--group=1", "--id=0", "--name=x", "--interval=5"}), "--id needs a preset point ID from 1 to 128"},
        {add({"--group=1", "--id=129", "--name=x", "--interval=5"}), "--id needs a preset point ID from 1 to 128"},
        {add({"--group=1", "--id=7x", "--name=x", "--interval=5"}), "--id needs a preset point ID from 1 to 128"},
        {add({"--group=1", "--id=-1", "--name=x", "--interval=5"}), "--id needs a preset point ID from 1 to 128"},
        {add({"--group=1", "--id=7", "--name=x", "--interval=256"}), "--interval needs a number of seconds from 0 to 255"},
        {add({"--group=1", "--id=7", "--name=x", "--interval=-1"}), "--interval needs a number of seconds from 0 to 255"},
        {add({"--group=1", "--id=7", "--name=" + std::string(26, 'n'), "--interval=5"}), "--name takes at most 25 bytes"},
        {add({"--group=1", "--id=7", "--name=x", "--interval=5", "spare"}),
         "ptz add-preset takes no arguments after the addresses"},
        {{"ptz", "delete-preset", "127.0.0.2", "--id=7"}, "ptz delete-preset needs --group"},
        {{"ptz", "delete-preset", "127.0.0.2", "--group=1", "--id=200"}, "--id needs a preset point ID from 1 to 128"},
        {{"ptz", "cruise", "127.0.0.2", "--group=1"}, "ptz cruise needs on or off after the addresses"},
        {{"ptz", "cruise", "127.0.0.2", "maybe", "--group=1"}, "ptz cruise needs on or off after the addresses"},
        {{"ptz", "cruise", "127.0.0.2", "on"}, "ptz cruise needs --group"},
        {{"ptz", "move", "127.0.0.2", "up"}, "ptz move needs --for"},
        {{"ptz", "move", "127.0.0.2", "sideways", "--for=1"}, kDirection},
        {{"ptz", "move", "127.0.0.2", "--for=1"}, kDirection},
        {{"ptz", "move", "127.0.0.2", "up", "--for=0"}, "--for needs a number of seconds"},
        {{"ptz", "move", "127.0.0.2", "up", "--for=soon"}, "--for needs a number of seconds"},
        {{"ptz", "move", "127.0.0.2", "up", "--for=10", "--timeout=10"}, "--for must be shorter than --timeout"},
        {{"ptz", "lens", "127.0.0.2", "now"}, "ptz lens takes no arguments after the addresses"},
    };
    // The same trace-then-check loop as above, but each case must fail with its own message.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions o = ParseCliOptions(c.args);
        EXPECT_EQ(o.action, A::kUsageError);
        EXPECT_EQ(o.error, c.error);
    }
}

}  // namespace
}  // namespace lv::cli
