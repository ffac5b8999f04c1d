#pragma once
// Runs the simulated camera (lumivane-camsim) as a child process for end-to-end tests: on its
// own loopback address, with ports the camera picks itself unless a test names them, waits for
// its "listening" line (which tells the ports), and stops it with SIGTERM when the test is done.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_camera.h"

namespace lv::test {

class CamsimProcess {
public:
    // `program` is the camsim binary; `options` come after the address and port options. The
    // camera binds free ports (its --stream-port=0, --control-port=0) unless they are given (a
    // real camera's 9001 and 9000, say): nothing can take them between a pick and its bind.
    CamsimProcess(const std::string& program, const std::string& ip, std::vector<std::string> options,
                  uint16_t streamPort = 0, uint16_t controlPort = 0)
        : m_ip(ip), m_streamPort(streamPort), m_controlPort(controlPort)
    {
        char logName[] = "/tmp/lumivane-camsim-log-XXXXXX";
        const int logFd = ::mkstemp(logName);
        if (logFd >= 0)
            ::close(logFd);
        m_log = logName;

        std::vector<std::string> args = {program, "--bind=" + ip, "--stream-port=" + std::to_string(m_streamPort),
                                         "--control-port=" + std::to_string(m_controlPort), "--log=" + m_log};
        args.insert(args.end(), options.begin(), options.end());

        // Everything the child needs is made before the fork: between fork and exec it may
        // only make async-signal-safe calls.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_out = out[0];
    }
    ~CamsimProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 300 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (::waitpid(m_pid, &status, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
            }
        }
        if (m_out >= 0)
            ::close(m_out);
        if (!m_log.empty())
            std::remove(m_log.c_str());
    }

    // Waits for the camera's "listening" line and takes the ports it bound from it.
    bool ready(int timeoutMs = 60000)
    {
        if (m_ready)
            return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string seen;
        while (m_out >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{m_out, POLLIN, 0};
            if (::poll(&pfd, 1, 100) != 1)
                continue;
            char buf[256];
            const long n = ::read(m_out, buf, sizeof buf);
            if (n <= 0)
                return false;
            seen.append(buf, static_cast<size_t>(n));
            const auto at = seen.find("camsim: listening");
            const auto end = at == std::string::npos ? at : seen.find('\n', at);
            if (end != std::string::npos) {
                m_ready = ReadPorts(seen.substr(at, end - at));
                return m_ready;
            }
        }
        return false;
    }

    // The events it logged ("connect", "disconnect", ...) in order.
    std::vector<std::string> events() const
    {
        std::vector<std::string> out;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find("\"event\":\"");
            if (at != std::string::npos)
                out.push_back(line.substr(at + 9, line.find('"', at + 9) - (at + 9)));
        }
        return out;
    }

    // The control messages it logged, as "class:code" texts in order.
    std::vector<std::string> commands() const
    {
        std::vector<std::string> out;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) {
            const auto cls = line.find("\"class\":");
            const auto code = line.find("\"code\":");
            if (cls == std::string::npos || code == std::string::npos || line.find("\"event\"") != std::string::npos)
                continue;
            out.push_back(std::to_string(std::atoi(line.c_str() + cls + 8)) + ":" +
                          std::to_string(std::atoi(line.c_str() + code + 7)));
        }
        return out;
    }
    bool received(const std::string& command) const
    {
        for (const std::string& c : commands())
            if (c == command)
                return true;
        return false;
    }

    const std::string& ip() const { return m_ip; }
    // Its JSON-lines log (--log), which the tests may read while it runs.
    const std::string& logPath() const { return m_log; }
    // The camera's process, for tests that freeze it (SIGSTOP) to stop its video.
    pid_t pid() const { return m_pid; }
    // The camera's ports; known once ready() has said yes.
    uint16_t streamPort() const { return m_streamPort; }
    uint16_t controlPort() const { return m_controlPort; }

private:
    // "camsim: listening stream 127.64.3.1:40123 control 127.64.3.1:40124"
    bool ReadPorts(const std::string& line)
    {
        const auto stream = line.find(" stream ");
        const auto control = line.find(" control ");
        if (stream == std::string::npos || control == std::string::npos)
            return false;
        const auto portAfterColon = [](const std::string& address) {
            const auto colon = address.rfind(':');
            const long port = colon == std::string::npos ? 0 : std::strtol(address.c_str() + colon + 1, nullptr, 10);
            return static_cast<uint16_t>(port > 0 && port < 65536 ? port : 0);
        };
        m_streamPort = portAfterColon(line.substr(stream + 8, control - stream - 8));
        m_controlPort = portAfterColon(line.substr(control + 9));
        return m_streamPort != 0 && m_controlPort != 0;
    }

    std::string m_ip;
    uint16_t m_streamPort = 0;
    uint16_t m_controlPort = 0;
    std::string m_log;
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_ready = false;
};

}  // namespace lv::test
