// Connects to 0.0.0.0, which the loopback guard counts as outside the machine (and which leads
// nowhere without it). Under Wine it is Wine's server that makes the connect, so the guard,
// preloaded into the server too, must stop it there and name the address in the server's log.
#include <cstdio>

#include "net/socket.h"

int main()
{
    const int sock = lv::ConnectTcp("0.0.0.0", 9, 2000);
    std::printf("connect to 0.0.0.0 returned %d: the loopback guard is not in place\n", sock);
    std::fflush(stdout);
    return 1;
}
