// lumivane-cli's command line: what it takes, where options may stand, and every mistake
// refused as a usage error that names it.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include "cli/progress_display.h"
#include "cli/verbs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace lv::cli {
namespace {

using A = CliOptions::Action;

// Parses one command three ways, with --json before, between and after the two addresses. Each
// spelling must give the same run: both addresses kept in the order given and nothing left over as
// an argument. So the parser neither stops at the first option nor stops collecting addresses
// after one.
TEST(CliOptions, OptionsMayStandAnywhereAfterTheVerb)
{
    const std::vector<std::vector<std::string>> spellings = {
        {"info", "--json", "127.0.0.2", "127.0.0.3"},
        {"info", "127.0.0.2", "--json", "127.0.0.3"},
        {"info", "127.0.0.2", "127.0.0.3", "--json"},
    };
    for (const auto& args : spellings) {
        // Prints the argument list with every failure, so a failing spelling or table row names
        // itself.
        SCOPED_TRACE(testing::PrintToString(args));
        const CliOptions o = ParseCliOptions(args);
        // Uses ASSERT because nothing that follows means anything unless the parse succeeded.
        // Streaming o.error shows the parser's own reason when it did not.
        ASSERT_EQ(o.action, A::kRun) << o.error;
        EXPECT_EQ(o.verb, "info");
        EXPECT_TRUE(o.json);
        // Dotted addresses land in addresses, and every other non-option word goes to arguments,
        // which must stay empty for info.
        EXPECT_EQ(o.addresses, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
        EXPECT_TRUE(o.arguments.empty());
    }
}

TEST(CliOptions, ValuesAndDefaults)
{
    // With no options at all, json and wait are off, the time-out is 10 s, and the stream and
    // control ports are 9001 and 9000.
    const CliOptions plain = ParseCliOptions({"reboot", "127.0.0.2"});
    ASSERT_EQ(plain.action, A::kRun);
    EXPECT_FALSE(plain.json);
    EXPECT_FALSE(plain.wait);
    EXPECT_EQ(plain.timeoutMs, 10000);
    EXPECT_EQ(plain.streamPort, 9001);
    EXPECT_EQ(plain.controlPort, 9000);

    // Mixes both spellings, "--name value" and "--name=value". The time-out is given in seconds
    // and stored in milliseconds: 2.5 s × 1000 = 2500.
    const CliOptions o = ParseCliOptions({"send", "--timeout=2.5", "127.0.0.2", "1:84", "-1", "--wait",
                                          "--stream-port", "19001", "--control-port=19000", "--param", "7"});
    ASSERT_EQ(o.action, A::kRun) << o.error;
    EXPECT_EQ(o.timeoutMs, 2500);
    EXPECT_TRUE(o.wait);
    EXPECT_EQ(o.streamPort, 19001);
    EXPECT_EQ(o.controlPort, 19000);
    EXPECT_EQ(o.param, 7);
    // A negative number is the command's value, not an option.
    EXPECT_EQ(o.arguments, (std::vector<std::string>{"1:84", "-1"}));
}

// For discover, --wait takes a number of seconds and fills waitMs, with a default of 3000 ms. Its
// value may be separate or joined by "=", and options may come in any order.
TEST(CliOptions, DiscoverTakesNoAddressesAndWaitsSeconds)
{
    const struct {
        std::vector<std::string> args;
        int waitMs;
        bool json;
    } cases[] = {
        {{"discover"}, 3000, false},
        {{"discover", "--wait", "2.5", "--json"}, 2500, true},
        {{"discover", "--json", "--wait=1"}, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions o = ParseCliOptions(c.args);
        ASSERT_EQ(o.action, A::kRun) << o.error;
        // discover runs without cameras, so no address is ever collected for it.
        EXPECT_TRUE(o.addresses.empty());
        EXPECT_EQ(o.waitMs, c.waitMs);
        EXPECT_EQ(o.json, c.json);
        // The value consumed by discover's --wait never sets the wait flag.
        EXPECT_FALSE(o.wait);
    }
    // For the other verbs --wait stays a flag.
    EXPECT_TRUE(ParseCliOptions({"info", "127.0.0.2", "--wait"}).wait);
    // ASSERT guards the two dereferences below, in case FindVerb returns null for a name it does
    // not list.
    ASSERT_NE(FindVerb("discover"), nullptr);
    EXPECT_TRUE(FindVerb("discover")->runAlone);
    EXPECT_FALSE(FindVerb("info")->runAlone);
}

// Help is reached by the option, by the word "help" in the verb's place, or by --help after a
// verb. Version is reached only through its option here.
TEST(CliOptions, HelpAndVersion)
{
    EXPECT_EQ(ParseCliOptions({"--help"}).action, A::kHelp);
    EXPECT_EQ(ParseCliOptions({"help"}).action, A::kHelp);
    EXPECT_EQ(ParseCliOptions({"info", "--help"}).action, A::kHelp);
    EXPECT_EQ(ParseCliOptions({"--version"}).action, A::kVersion);
    // Every VerbSpec's usage string must appear somewhere in the help text, so each verb in
    // Verbs() is documented.
    const std::string usage = CliUsage();
    for (const VerbSpec& verb : Verbs())
        EXPECT_NE(usage.find(std::string(verb.usage)), std::string::npos) << verb.name;
}

TEST(CliOptions, MistakesAreUsageErrorsThatNameThem)
{
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "no verb given"},
        {{"--json", "info", "127.0.0.2"}, "the verb comes first, options after it: --json"},
        {{"frobnicate", "127.0.0.2"}, "unknown verb: frobnicate"},
        {{"info"}, "info needs at least one camera address"},
        {{"info", "--json"}, "info needs at least one camera address"},
        {{"info", "127.0.0.2", "--bogus"}, "unknown option: --bogus"},
        {{"info", "127.0.0.256"}, "not a camera address: 127.0.0.256"},
        {{"info", "0.0.0.0"}, "not a camera address: 0.0.0.0"},
        {{"info", "camera.local"}, "info needs at least one camera address"},
        {{"info", "127.0.0.2", "extra"}, "info takes no arguments after the addresses"},
        {{"info", "127.0.0.2", "--timeout"}, "--timeout needs a number of seconds"},
        {{"info", "127.0.0.2", "--timeout=0"}, "--timeout needs a number of seconds"},
        {{"info", "127.0.0.2", "--timeout=soon"}, "--timeout needs a number of seconds"},
        {{"info", "127.0.0.2", "--stream-port=70000"}, "--stream-port needs a port number"},
        {{"info", "127.0.0.2", "--control-port=0"}, "--control-port needs a port number"},
        {{"send", "127.0.0.2"}, "send needs CLASS:CODE (class 0, 1 or 2, code 0 to 65535) and at most one 32-bit VALUE"},
        {{"send", "127.0.0.2", "3:1"}, "send needs CLASS:CODE (class 0, 1 or 2, code 0 to 65535) and at most one 32-bit VALUE"},
        {{"send", "127.0.0.2", "1:65536"}, "send needs CLASS:CODE (class 0, 1 or 2, code 0 to 65535) and at most one 32-bit VALUE"},
        {{"send", "127.0.0.2", "1:84", "2147483648"}, "send needs CLASS:CODE (class 0, 1 or 2, code 0 to 65535) and at most one 32-bit VALUE"},
        {{"send", "127.0.0.2", "1:84", "1", "2"}, "send needs CLASS:CODE (class 0, 1 or 2, code 0 to 65535) and at most one 32-bit VALUE"},
        {{"send", "127.0.0.2", "1:84", "--param=65536"}, "--param needs a number from 0 to 65535"},
        {{"snapshot", "127.0.0.2"}, "snapshot needs one FILE after the addresses"},
        {{"snapshot", "127.0.0.2", "127.0.0.3", "shot.png"}, "with several cameras the snapshot FILE must contain {ip}"},
        {{"set-ip", "127.0.0.2"}, "set-ip needs one camera ADDRESS and its NEW address, or --next and one ADDRESS"},
        {{"set-ip", "127.0.0.2", "127.0.0.3", "--next"}, "set-ip needs one camera ADDRESS and its NEW address, or --next and one ADDRESS"},
        {{"set-ip", "127.0.0.2", "new"}, "not an address a camera can have: new"},
        {{"set-mac", "127.0.0.2", "--step"}, "--step needs a whole number"},
        {{"set-mac", "127.0.0.2", "--step=2147483648"}, "--step needs a whole number"},
        {{"set-mac", "127.0.0.2", "7"}, "set-mac takes no arguments after the addresses but --step N"},
        {{"upgrade", "127.0.0.2"}, "upgrade needs one FILE.wiu after the addresses"},
        {{"upgrade-head", "127.0.0.2", "a.bin", "b.bin"}, "upgrade-head needs one FILE.bin after the addresses"},
        {{"autosetup", "127.0.0.2", "extra"}, "autosetup takes no arguments after the addresses"},
        {{"autosetup", "127.0.0.2", "--report"}, "--report needs a folder"},
        {{"autosetup", "127.0.0.2", "--report="}, "--report needs a folder"},
        {{"info", "127.0.0.2", "--report=/tmp/r"}, "info does not take --report"},
        {{"info", "--wait=3", "127.0.0.2"}, "unknown option: --wait=3"},
        {{"discover", "127.0.0.2"}, "discover takes no addresses or arguments"},
        {{"discover", "now"}, "discover takes no addresses or arguments"},
        {{"discover", "--wait"}, "--wait needs a number of seconds"},
        {{"discover", "--wait=0"}, "--wait needs a number of seconds"},
        {{"discover", "--wait", "soon"}, "--wait needs a number of seconds"},
        {{"discover", "--wait", "--json"}, "--wait needs a number of seconds"},
        {{"image", "127.0.0.2"}, "image needs at least one option (see --help)"},
        {{"image", "127.0.0.2", "--light", "dim"}, "--light needs on or off"},
        {{"image", "127.0.0.2", "--standard=PAL"}, "--standard needs P or N"},
        {{"image", "127.0.0.2", "--frame-rate", "1/5"}, "--frame-rate needs full, 1/2, 1/3 or 1/4"},
        {{"image", "127.0.0.2", "--light-sets", "5"}, "--light-sets needs 1, 2, 3 or 4"},
        {{"image", "127.0.0.2", "--resolution", "1920x1080"}, "--resolution needs 1280x720 or 960x720"},
        {{"image", "127.0.0.2", "--ir-cut"}, "--ir-cut needs a value"},
        {{"image", "127.0.0.2", "--ir-iris=1"}, "unknown option: --ir-iris=1"},
        {{"image", "127.0.0.2", "--ir-iris", "now"}, "image takes no arguments after the addresses"},
        {{"awb", "127.0.0.2", "1"}, "awb takes no arguments after the addresses"},
        {{"ptz", "exposure", "127.0.0.2"}, "ptz exposure needs on or off after the addresses"},
        {{"ptz", "focus", "127.0.0.2", "on"}, "ptz focus needs auto or manual after the addresses"},
        {{"ptz", "setup-preset", "127.0.0.2", "1"}, "ptz setup-preset takes no arguments after the addresses"},
        {{"record", "127.0.0.2", "a.mkv"}, "record needs --for SECONDS"},
        {{"record", "127.0.0.2", "a.mkv", "--for=0"}, "record needs --for SECONDS"},
        {{"record", "127.0.0.2", "--for=3"}, "record needs one FILE.mkv or FILE.mp4 after the addresses"},
        {{"record", "127.0.0.2", "a.avi", "--for=3"}, "record writes FILE.mkv or FILE.mp4: a.avi"},
        {{"record", "127.0.0.2", "127.0.0.3", "a.mp4", "--for=3"}, "with several cameras the record FILE must contain {ip}"},
        {{"record", "127.0.0.2", "a.mp4", "--for=5", "--timeout=5.5"}, "--for must be shorter than --timeout by a second"},
    };
    // Uses EXPECT rather than ASSERT, so every row is checked even after one fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions o = ParseCliOptions(c.args);
        // Both the action and the full message text must match. A row whose error changes wording
        // fails here.
        EXPECT_EQ(o.action, A::kUsageError);
        EXPECT_EQ(o.error, c.error);
    }
}

// The image verb's options are its steps: each as often as it is given, in the order given,
// the buttons among them without a value.
TEST(CliOptions, ImageKeepsItsOptionsInTheOrderGiven)
{
    // --json and --timeout are general options and do not become steps. --light appears twice and
    // must yield two steps, not one overwritten value.
    const CliOptions o = ParseCliOptions({"image", "127.0.0.2", "--light", "off", "--json", "--ir-iris",
                                          "--standard=N", "--light", "on", "--timeout", "5"});
    ASSERT_EQ(o.action, A::kRun) << o.error;
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"--light", "off"}, {"--ir-iris", ""}, {"--standard", "N"}, {"--light", "on"}};
    EXPECT_EQ(o.verbSteps, steps);
    EXPECT_TRUE(o.json);
    // "--timeout 5" given as a separate word still converts: 5 s becomes 5000 ms.
    EXPECT_EQ(o.timeoutMs, 5000);
}

TEST(CliOptions, AddressVerbsTakeTheirOwnValues)
{
    // For set-ip, the second dotted word is the camera's new address. It goes to arguments, not
    // addresses, so the tool never connects to it.
    const CliOptions to = ParseCliOptions({"set-ip", "127.0.0.2", "10.0.0.9"});
    ASSERT_EQ(to.action, A::kRun) << to.error;
    EXPECT_EQ(to.addresses, (std::vector<std::string>{"127.0.0.2"}));   // the new address is not a camera
    EXPECT_EQ(to.arguments, (std::vector<std::string>{"10.0.0.9"}));
    EXPECT_FALSE(to.nextAddress);
    // --next may come before the address. It replaces the NEW address, so arguments stays empty.
    const CliOptions next = ParseCliOptions({"set-ip", "--next", "127.0.0.2"});
    ASSERT_EQ(next.action, A::kRun) << next.error;
    EXPECT_TRUE(next.nextAddress);
    EXPECT_TRUE(next.arguments.empty());
    // "-3" after --step is read as the step's value, not as an option, the same way "-1" was a
    // command value above.
    const CliOptions mac = ParseCliOptions({"set-mac", "127.0.0.2", "127.0.0.3", "--step", "-3"});
    ASSERT_EQ(mac.action, A::kRun) << mac.error;
    EXPECT_EQ(mac.macStep, -3);
    // macStep is optional and stays empty when --step is absent, which keeps "not given" distinct
    // from a step of 0.
    EXPECT_EQ(ParseCliOptions({"set-mac", "127.0.0.2"}).macStep, std::nullopt);
}

TEST(CliProgress, BarsAreDrawnInPlaceOnATerminalAndAsTenthsOtherwise)
{
    // The bar is 20 cells wide. 45% fills 45 × 20 / 100 = 9 cells and leaves 11 blank, and the
    // percent is padded to three characters. 250 is shown as 100 with a full bar.
    EXPECT_EQ(ProgressDisplay::Bar("127.0.0.2", "upgrade", 45), "127.0.0.2 upgrade [#########           ]  45%");
    EXPECT_EQ(ProgressDisplay::Bar("127.0.0.2", "head", 250), "127.0.0.2 head [####################] 100%");
    for (bool terminal : {false, true}) {
        char* text = nullptr;
        size_t size = 0;
        // open_memstream collects everything the display writes into a heap buffer, so both modes
        // can be compared as text.
        std::FILE* out = open_memstream(&text, &size);
        ProgressDisplay display(out, terminal);
        // Off a terminal, a line is printed only when the tenth changes. So 5 and 9 stay silent
        // after 0, the repeated 10 is dropped, and 55 prints as a new tenth: four lines for the
        // first camera.
        for (int p : {0, 5, 9, 10, 10, 55, 100})
            display.Update("127.0.0.2", "upgrade", p);
        display.Update("127.0.0.3", "upgrade", 0);
        display.Finish();
        // The stream is closed before text and size are read, because open_memstream publishes
        // them on flush or close. The buffer is then freed with free.
        std::fclose(out);
        const std::string shown(text, size);
        std::free(text);
        if (terminal) {
            // On a terminal, the only newline is the final one from Finish. Every update redraws
            // the line after a carriage return, with all cameras' bars side by side, two spaces
            // apart.
            EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "one line, redrawn";
            EXPECT_NE(shown.find("\r127.0.0.2 upgrade [####################] 100%  127.0.0.3 upgrade ["), std::string::npos)
                << shown;
        } else {
            EXPECT_EQ(shown, "127.0.0.2: upgrade 0%\n127.0.0.2: upgrade 10%\n127.0.0.2: upgrade 55%\n"
                             "127.0.0.2: upgrade 100%\n127.0.0.3: upgrade 0%\n");
        }
    }
}

// A firmware file's transfer time is added to the default time-out, not to one given: 1,016,000
// bytes go out in 1000 messages, and two closing ones, at 1.5 ms each, then 400 ms of settling.
TEST(CliOptions, UpgradeWithoutATimeoutGetsItsFilesTransferTime)
{
    // The firmware file is 1,016,000 bytes. Seeking to its last byte and writing a single zero
    // gives the full size without writing the rest.
    const std::string path = ::testing::TempDir() + "lumivane-options-firmware.wiu";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fseek(file, 1016 * 1000 - 1, SEEK_SET), 0);
        ASSERT_EQ(std::fputc(0, file), 0);
        std::fclose(file);
    }
    const std::pair<const char*, int> defaults[] = {{"upgrade", 10000}, {"upgrade-head", 60000}};
    for (const auto& [verb, defaultMs] : defaults) {
        SCOPED_TRACE(verb);
        // The added time is 1000 + 2 messages × 1.5 ms = 1503 ms, plus 400 ms of settling. For
        // upgrade, that gives 10000 + 1903 = 11903 ms.
        EXPECT_EQ(ParseCliOptions({verb, "127.0.0.2", path}).timeoutMs, defaultMs + 1503 + 400);
        // An explicit --timeout replaces the default outright, with no transfer time added.
        EXPECT_EQ(ParseCliOptions({verb, "127.0.0.2", path, "--timeout=5"}).timeoutMs, 5000);
        // An unreadable file keeps the default; the transfer itself says why it failed.
        EXPECT_EQ(ParseCliOptions({verb, "127.0.0.2", path + ".missing"}).timeoutMs, defaultMs);
    }
    // Deletes the temporary firmware file so repeated runs start clean.
    std::remove(path.c_str());
}

TEST(CliOptions, AutoSetupTakesAReportFolderAndMoreTime)
{
    // --report's value is consumed as the folder, so the dotted word after it is still collected
    // as a second camera.
    const CliOptions o = ParseCliOptions({"autosetup", "127.0.0.2", "--report", "/tmp/r", "127.0.0.3", "--json"});
    ASSERT_EQ(o.action, A::kRun) << o.error;
    EXPECT_EQ(o.addresses, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(o.reportDir, "/tmp/r");
    // Its picture waits alone take 11 s.
    EXPECT_EQ(o.timeoutMs, 60000);
    // A given time-out of 90 s replaces the 60 s default: 90000 ms.
    EXPECT_EQ(ParseCliOptions({"autosetup", "127.0.0.2", "--timeout=90"}).timeoutMs, 90000);
    // Without --report, reportDir stays empty.
    EXPECT_EQ(ParseCliOptions({"autosetup", "127.0.0.2"}).reportDir, "");
}

TEST(CliOptions, SeveralCamerasNameTheirFiles)
{
    const CliOptions o = ParseCliOptions({"snapshot", "127.0.0.2", "127.0.0.3", "/tmp/shot-{ip}.png"});
    ASSERT_EQ(o.action, A::kRun) << o.error;
    // Parsing keeps the {ip} pattern in arguments. FileForCamera expands it per camera and
    // replaces every occurrence, and a name without {ip} comes back unchanged.
    EXPECT_EQ(FileForCamera(o.arguments[0], "127.0.0.3"), "/tmp/shot-127.0.0.3.png");
    EXPECT_EQ(FileForCamera("{ip}/{ip}.png", "10.0.0.1"), "10.0.0.1/10.0.0.1.png");
    EXPECT_EQ(FileForCamera("plain.png", "10.0.0.1"), "plain.png");
}

// Each verb with the options it takes besides those of every verb; every other option the tool
// knows is refused as a usage error that names the option and the verb.
TEST(CliOptions, EachVerbRefusesTheOptionsOfOthers)
{
    // These are the options every camera verb takes. plus copies a verb's own list and appends
    // them. discover, log and the store verbs list theirs in full instead.
    const std::vector<std::string> kConnection = {"--timeout", "--wait", "--stream-port", "--control-port"};
    auto plus = [&kConnection](std::vector<std::string> own) {
        own.insert(own.end(), kConnection.begin(), kConnection.end());
        return own;
    };
    const std::map<std::string, std::vector<std::string>> owns = {
        {"info", plus({})},
        {"send", plus({"--param"})},
        {"reboot", plus({"--unit"})},
        {"snapshot", plus({})},
        {"discover", {"--wait"}},
        {"upgrade", plus({"--unit"})},
        {"upgrade-head", plus({"--unit"})},
        {"set-ip", plus({"--next", "--unit"})},
        {"set-mac", plus({"--step", "--unit", "--store"})},
        {"dpc", plus({"--run", "--unit"})},
        {"autosetup", plus({"--report", "--unit", "--store"})},
        {"ptz presets", plus({"--group"})},
        {"ptz add-preset", plus({"--group", "--id", "--name", "--interval"})},
        {"ptz delete-preset", plus({"--group", "--id"})},
        {"ptz cruise", plus({"--group"})},
        {"ptz move", plus({"--for"})},
        {"ptz lens", plus({})},
        {"ptz head-version", plus({})},
        {"image", plus({"--standard", "--light-mode", "--ir-cut-mode", "--resolution", "--frame-rate", "--ir-cut",
                        "--light", "--light-sets", "--ir-led-test", "--ir-iris", "--ir-daytime"})},
        {"light-leak", plus({})},
        {"awb", plus({})},
        {"invert", plus({})},
        {"record", plus({"--for"})},
        {"ptz exposure", plus({})},
        {"ptz ir-led", plus({})},
        {"ptz aperture", plus({})},
        {"ptz focus", plus({})},
        {"ptz specific-lens", plus({})},
        {"ptz setup-preset", plus({})},
        {"log", {"--since", "--mac", "--address", "--op", "--csv", "--store"}},
        {"store init", {"--from-ini", "--store"}},
        {"store pending", {"--store"}},
    };
    // Every option some verb takes, with a value it accepts.
    const std::vector<std::pair<std::string, std::string>> options = {
        {"--param", "--param=7"},       {"--next", "--next"},         {"--step", "--step=2"},
        {"--run", "--run"},             {"--report", "--report=/tmp"}, {"--group", "--group=2"},
        {"--id", "--id=3"},             {"--name", "--name=gate"},    {"--interval", "--interval=5"},
        {"--for", "--for=1"},           {"--timeout", "--timeout=5"}, {"--wait", "--wait"},
        {"--stream-port", "--stream-port=19001"}, {"--control-port", "--control-port=19000"},
        {"--unit", "--unit=SN-7"},      {"--store", "--store=postgresql://u@127.0.0.1/db"},
        {"--since", "--since=2026-12-18"}, {"--mac", "--mac=00-00-00-00-00-01"},
        {"--address", "--address=127.0.0.3"}, {"--op", "--op=set-mac"}, {"--csv", "--csv"},
        {"--from-ini", "--from-ini"},
        {"--standard", "--standard=P"}, {"--light-mode", "--light-mode=natural"}, {"--ir-cut-mode", "--ir-cut-mode=hw"},
        {"--resolution", "--resolution=960x720"}, {"--frame-rate", "--frame-rate=1/2"}, {"--ir-cut", "--ir-cut=1"},
        {"--light", "--light=off"}, {"--light-sets", "--light-sets=3"}, {"--ir-led-test", "--ir-led-test"},
        {"--ir-iris", "--ir-iris"}, {"--ir-daytime", "--ir-daytime"},
    };
    // Compares the verbs the tool lists with the rows here. Adding a verb to Verbs() without a row
    // fails at the assertion below.
    std::set<std::string> listed;
    for (const VerbSpec& verb : Verbs())
        listed.insert(std::string(verb.name));
    std::set<std::string> tested;
    for (const auto& [verb, own] : owns)
        tested.insert(verb);
    ASSERT_EQ(listed, tested) << "a verb without its row here";

    for (const auto& [verb, own] : owns) {
        for (const auto& [name, spelled] : options) {
            SCOPED_TRACE(verb + " " + spelled);
            // The verb's words, an address for the verbs with cameras, and the option.
            std::vector<std::string> args;
            // Multi-word verbs such as "ptz presets" are split into separate arguments, as a shell
            // would pass them.
            std::istringstream words(verb);
            for (std::string word; words >> word;)
                args.push_back(word);
            // discover gets no address, since one would draw discover's own address error instead
            // of the refusal being tested.
            if (verb != "discover")
                args.push_back("127.0.0.2");
            args.push_back(spelled);
            const CliOptions o = ParseCliOptions(args);
            // This is the refusal message every verb gives for an option it does not own.
            const std::string refusal = verb + " does not take " + name;
            if (std::find(own.begin(), own.end(), name) != own.end()) {
                // An owned option only has to avoid the refusal. The command may still fail for
                // another reason, such as send lacking CLASS:CODE here.
                EXPECT_NE(o.error, refusal);
            } else {
                // A foreign option must be refused by name even where arguments are also missing.
                // So this refusal takes precedence over the verb's missing-argument errors.
                EXPECT_EQ(o.action, A::kUsageError);
                EXPECT_EQ(o.error, refusal);
            }
        }
    }
    // An option no verb takes stays unknown.
    EXPECT_EQ(ParseCliOptions({"send", "127.0.0.2", "1:84", "--bogus=1"}).error, "unknown option: --bogus=1");
}

// A verb's default time-out covers the connections (3 s each), the connect's queries that hold
// the control connection (a dome's 0:32 and 0:101, then 1:74; 10 s each), its own replies (10 s,
// the lens correction 30 s) and 4 s to spare. A --timeout given is kept.
TEST(CliOptions, EachVerbsDefaultTimeOutCoversItsWaits)
{
    // Each row is a verb's minimal valid command, its default time-out, and the line --help prints
    // for it. Each row is then run again with a time-out given.
    const struct {
        std::vector<std::string> args;
        int timeoutMs;
        const char* help;   // its line in --help
    } cases[] = {
        {{"info", "127.0.0.2"}, 30000, "  info                   30 s\n"},
        {{"send", "127.0.0.2", "1:84", "1"}, 10000, "  send                   10 s\n"},
        {{"reboot", "127.0.0.2"}, 10000, "  reboot                 10 s\n"},
        {{"snapshot", "127.0.0.2", "a.png"}, 10000, "  snapshot               10 s\n"},
        {{"upgrade", "127.0.0.2", "/nonexistent.wiu"}, 10000,
         "  upgrade                10 s, and 1.5 s per MiB of the file\n"},
        {{"upgrade-head", "127.0.0.2", "/nonexistent.bin"}, 60000,
         "  upgrade-head           60 s, and 1.5 s per MiB of the file\n"},
        {{"set-ip", "127.0.0.2", "10.0.0.9"}, 10000, "  set-ip                 10 s\n"},
        {{"set-mac", "127.0.0.2"}, 15000, "  set-mac                15 s\n"},
        {{"dpc", "127.0.0.2"}, 40000, "  dpc                    40 s; with --run 900 s\n"},
        {{"autosetup", "127.0.0.2"}, 60000, "  autosetup              60 s\n"},
        {{"ptz", "presets", "127.0.0.2"}, 50000, "  ptz presets            50 s\n"},
        {{"ptz", "add-preset", "127.0.0.2", "--group=1", "--id=2", "--name=a", "--interval=3"}, 60000,
         "  ptz add-preset         60 s\n"},
        {{"ptz", "delete-preset", "127.0.0.2", "--group=1", "--id=2"}, 60000, "  ptz delete-preset      60 s\n"},
        {{"ptz", "cruise", "127.0.0.2", "on", "--group=1"}, 10000, "  ptz cruise             10 s\n"},
        {{"ptz", "move", "127.0.0.2", "up", "--for=2.5"}, 12500, "  ptz move               10 s, and --for\n"},
        {{"ptz", "lens", "127.0.0.2"}, 70000, "  ptz lens               70 s\n"},
        {{"ptz", "head-version", "127.0.0.2"}, 30000, "  ptz head-version       30 s\n"},
        {{"image", "127.0.0.2", "--ir-iris"}, 10000, "  image                  10 s\n"},
        {{"light-leak", "127.0.0.2"}, 10000, "  light-leak             10 s\n"},
        {{"awb", "127.0.0.2"}, 10000, "  awb                    10 s\n"},
        {{"invert", "127.0.0.2"}, 10000, "  invert                 10 s\n"},
        {{"record", "127.0.0.2", "a.mkv", "--for=2.5"}, 12500, "  record                 10 s, and --for\n"},
        {{"ptz", "exposure", "127.0.0.2", "on"}, 10000, "  ptz exposure           10 s\n"},
        {{"ptz", "ir-led", "127.0.0.2", "off"}, 10000, "  ptz ir-led             10 s\n"},
        {{"ptz", "aperture", "127.0.0.2", "on"}, 10000, "  ptz aperture           10 s\n"},
        {{"ptz", "focus", "127.0.0.2", "manual"}, 10000, "  ptz focus              10 s\n"},
        {{"ptz", "specific-lens", "127.0.0.2"}, 10000, "  ptz specific-lens      10 s\n"},
        {{"ptz", "setup-preset", "127.0.0.2"}, 10000, "  ptz setup-preset       10 s\n"},
    };
    const std::string usage = CliUsage();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions o = ParseCliOptions(c.args);
        ASSERT_EQ(o.action, A::kRun) << o.error;
        EXPECT_EQ(o.timeoutMs, c.timeoutMs);
        EXPECT_FALSE(o.timeoutGiven);
        // Each row's line must appear exactly, including its column padding, so the help text and
        // the defaults cannot drift apart.
        EXPECT_NE(usage.find(c.help), std::string::npos) << usage;
        std::vector<std::string> given = c.args;
        // Appending --timeout=7.5 must override every default, including the ones extended by
        // --for. 2.5 s still leaves the required second, since 7.5 − 2.5 ≥ 1.
        given.push_back("--timeout=7.5");
        const CliOptions kept = ParseCliOptions(given);
        ASSERT_EQ(kept.action, A::kRun) << kept.error;
        EXPECT_EQ(kept.timeoutMs, 7500);
        // timeoutGiven separates a time-out the user gave from a computed default, even when the
        // values could match.
        EXPECT_TRUE(kept.timeoutGiven);
    }
}

}  // namespace
}  // namespace lv::cli
