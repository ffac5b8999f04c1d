/*
 * Turns the argument list into a CommandLine. --help, --version and the hidden OpenGL probe return
 * at once; the first bad or unknown argument returns an Error carrying its reason. The other
 * options fill fields that keep their defaults when absent. UsageText is the text shown for
 * --help.
 */
#include "ui/command_line.h"

#include <limits>

#include "base/ipv4.h"
#include "base/option_value.h"

namespace lv {

namespace {

// An Error result whose other fields all keep their defaults.
CommandLine Refuse(std::string why)
{
    CommandLine c;
    c.action = CommandLine::Action::Error;
    c.error = std::move(why);
    return c;
}

// A whole number of milliseconds, 0 or more.
bool ReadMilliseconds(const std::string& text, int& ms)
{
    // Accepts 0 up to INT_MAX. On failure `ms` is left alone, so a field keeps its -1 default.
    const std::optional<int> value = ParseOptionNumber<int>(text, 0, std::numeric_limits<int>::max());
    if (value)
        ms = *value;
    return value.has_value();
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine c;
    // Arguments are read in order, so a later repeat of an option overwrites an earlier one.
    // Parsing stops at the first help, version or probe flag: "--bogus --help" is refused, while
    // "--help --bogus" shows the help.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        bool missing = false;
        if (arg == "--help" || arg == "-h") {
            c.action = CommandLine::Action::Help;
            return c;
        }
        if (arg == "--version") {
            c.action = CommandLine::Action::Version;
            return c;
        }
        if (arg == "--probe-opengl") {
            c.action = CommandLine::Action::ProbeOpenGl;
            return c;
        }
        if (arg == "--verbose") {
            c.verbose = true;
        } else if (TakeOptionValue(args, i, "--video", value, missing)) {
            if (missing || !ParseVideoOption(value, c.video))
                return Refuse("--video needs auto, opengl or software");
        } else if (TakeOptionValue(args, i, "--connect", value, missing)) {
            if (missing)
                return Refuse("--connect needs an address");
            // The address is only checked; the text is stored as typed.
            if (!ParseIpv4(value))
                return Refuse("not an IPv4 address: " + value);
            c.connectAddress = value;
        } else if (TakeOptionValue(args, i, "--quit-after-ms", value, missing)) {
            if (missing || !ReadMilliseconds(value, c.quitAfterMs))
                return Refuse("--quit-after-ms needs a number of milliseconds");
        } else if (TakeOptionValue(args, i, "--tab", value, missing)) {
            if (missing || (value != "0" && value != "1" && value != "2"))
                return Refuse("--tab needs 0, 1 or 2");
            // The check above leaves only "0", "1" or "2", so the first character minus '0' is 0
            // to 2.
            c.startTab = value[0] - '0';
        } else if (TakeOptionValue(args, i, "--screenshot-delay-ms", value, missing)) {
            if (missing || !ReadMilliseconds(value, c.screenshotDelayMs))
                return Refuse("--screenshot-delay-ms needs a number of milliseconds");
        } else if (TakeOptionValue(args, i, "--screenshot-after-first-picture", value, missing)) {
            if (missing || !ReadMilliseconds(value, c.screenshotAfterFirstPictureMs))
                return Refuse("--screenshot-after-first-picture needs the longest wait in milliseconds");
        } else if (TakeOptionValue(args, i, "--record", value, missing)) {
            // An empty file name is refused just as a missing one is.
            if (missing || value.empty())
                return Refuse("--record needs a file name");
            c.recordPath = value;
        } else if (TakeOptionValue(args, i, "--screenshot", value, missing)) {
            if (missing || value.empty())
                return Refuse("--screenshot needs a file name");
            c.screenshotPath = value;
        } else {
            CommandLine refused = Refuse("unknown option: " + arg);
            // True for "-platform"; false for "--platform" and for a lone "-".
            refused.mayBeToolkitOption = arg.size() > 1 && arg[0] == '-' && arg[1] != '-';
            return refused;
        }
    }
    return c;
}

std::string UsageText()
{
    // Lists only the public options; the hidden hooks are left out.
    return "Usage: lumivane [--connect ADDRESS] [--video=auto|opengl|software] [--verbose]\n"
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
           "(~/.config/lumivane/ipcamera.ini when XDG_CONFIG_HOME is not set).\n";
}

}  // namespace lv
