#pragma once
// A /24 of the loopback network that belongs to one test process alone while it runs.
//
// ctest runs every test case as a process of its own, side by side with the cases of the same
// program, and the simulated camera often listens on a real camera's fixed ports 9001 and 9000.
// Two cases on one address would meet there. So each process claims a network 127.N.M.0/24 by
// holding an exclusive lock on a file named after it; the kernel lets the lock go when the
// process ends, however it ends. Linux answers on every address of 127.0.0.0/8.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace lv::test {

namespace detail {

// Networks 127.64.0.0 to 127.191.255.0: clear of the 127.0.x.y addresses that tests which need
// no fixed port still spell out.
constexpr int kFirstSecondOctet = 64;
constexpr int kNetworks = 128 * 256;

inline int ClaimNetwork()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumivane-test-networks";
    ::mkdir(folder.c_str(), 0777);
    const int start = static_cast<int>(::getpid() % kNetworks);
    for (int i = 0; i < kNetworks; ++i) {
        const int net = (start + i) % kNetworks;
        const std::string path = folder + "/" + std::to_string(net) + ".lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return net;  // the descriptor stays open, and the lock held, until the process ends
        ::close(fd);
    }
    throw std::runtime_error("no free loopback network for this test under " + folder);
}

}  // namespace detail

// Address `host` (1..254) of this process's own network, e.g. "127.93.17.1".
inline std::string CaseAddress(int host = 1)
{
    static const int net = detail::ClaimNetwork();
    return "127." + std::to_string(detail::kFirstSecondOctet + net / 256) + "." + std::to_string(net % 256) + "." +
           std::to_string(host);
}

// This process's network, its first three parts: "127.93.17".
inline std::string CaseNetwork()
{
    const std::string address = CaseAddress();
    return address.substr(0, address.rfind('.'));
}

// Tests that check a program's text output spell the addresses of their network "{net}.3":
// InCaseNetwork makes that the address to use, FromCaseNetwork turns the output back, so the
// expected text stays a literal.
inline std::string InCaseNetwork(std::string text)
{
    const std::string net = CaseNetwork();
    for (auto at = text.find("{net}"); at != std::string::npos; at = text.find("{net}", at + net.size()))
        text.replace(at, 5, net);
    return text;
}
inline std::string FromCaseNetwork(std::string text)
{
    const std::string net = CaseNetwork() + ".";
    for (auto at = text.find(net); at != std::string::npos; at = text.find(net, at + 6))
        text.replace(at, net.size(), "{net}.");
    return text;
}

}  // namespace lv::test
