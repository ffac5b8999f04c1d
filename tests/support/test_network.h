#pragma once
// Network namespaces and veth links made by a test and removed by it, also on failure: the
// place where discovery tests send raw Ethernet frames without reaching any real network.
// Needs root and `ip netns`; tests skip otherwise (see SkipWithoutNamespaces).
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lv::test {

inline int RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class TestNetwork {
public:
    // Namespace names get the tag appended, so that parallel runs do not meet.
    explicit TestNetwork(std::string prefix) : m_tag(prefix + std::to_string(::getpid() % 100000)) {}
    ~TestNetwork()
    {
        for (const auto& ns : m_namespaces)
            RunQuietly("ip netns del " + ns);
    }
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // The full name of namespace `name`, made with its loopback up; empty when it cannot be.
    std::string addNamespace(const std::string& name)
    {
        const std::string ns = m_tag + "-" + name;
        if (RunQuietly("ip netns add " + ns) != 0)
            return {};
        m_namespaces.push_back(ns);
        return RunQuietly("ip -n " + ns + " link set lo up") == 0 ? ns : std::string();
    }
    // A veth pair between two namespaces with the given MACs, both ends up. Deleting the
    // namespaces deletes the pair.
    static bool link(const std::string& nsA, const std::string& ifA, const std::string& macA, const std::string& nsB,
                     const std::string& ifB, const std::string& macB)
    {
        return RunQuietly("ip link add " + ifA + " address " + macA + " netns " + nsA + " type veth peer name " + ifB +
                          " address " + macB + " netns " + nsB) == 0 &&
               RunQuietly("ip -n " + nsA + " link set " + ifA + " up") == 0 &&
               RunQuietly("ip -n " + nsB + " link set " + ifB + " up") == 0;
    }
    static bool addAddress(const std::string& ns, const std::string& iface, const std::string& cidr)
    {
        return RunQuietly("ip -n " + ns + " addr add " + cidr + " dev " + iface) == 0;
    }

private:
    std::string m_tag;
    std::vector<std::string> m_namespaces;
};

// The path of the `ip` tool, for running a program inside a namespace ("ip netns exec NS ...").
inline std::string IpTool()
{
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (::access(path, X_OK) == 0)
            return path;
    return "ip";
}

// Why this machine cannot make test namespaces, or an empty text when it can.
inline std::string NamespacesUnavailable()
{
    if (::geteuid() != 0)
        return "raw sockets and network namespaces need root";
    static const bool works = [] {
        TestNetwork probe("lvprobe");
        return !probe.addNamespace("x").empty();
    }();
    return works ? std::string() : "ip netns is not available here";
}

// Runs `fn` on a thread moved into the named namespace; sockets it opens and threads it starts
// stay in it. False when the namespace cannot be entered.
template <typename Fn>
bool InNamespace(const std::string& ns, Fn fn)
{
    bool entered = false;
    std::thread t([&] {
        const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (entered)
            fn();
    });
    t.join();
    return entered;
}

}  // namespace lv::test
