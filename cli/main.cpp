// lumivane-cli: every camera operation of the window, from the command line, for factory
// stations and scripts.
#include <csignal>
#include <cstdio>

#include "cli/cli_run.h"

int main(int argc, char** argv)
{
    // A camera that closes a connection must not end the tool: sends report it instead.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return lv::cli::RunCli(args, stdout, stderr);
}
