#pragma once
// Small helpers of the end-to-end tests: environment variables set for a scope, temporary file
// names, and reading whole files.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/dispatcher.h"
#include "base/job_runner.h"
#include "base/thread_keeper.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/ui_thread.h"
#include "panels/auto_setup.h"
#include "panels/network_panel.h"
#include "drain_until.h"
#include "test_context.h"
#include "test_files.h"
#include "fake_camera.h"

namespace lv::test {

// Sets (or removes, for nullopt) one environment variable and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The end of a test that played the program's window, in the program's order: a running
// auto-setup switches the lights off, Disconnect, the jobs stopped, the connection threads
// joined (false when one would not end), the UI thread's queue run out, the panel gone, and the
// program's globals as a fresh program has them.
inline bool CloseWindow(NetworkPanel& panel, JobRunner& jobs, ThreadKeeper& keeper, ManualDispatcher& ui)
{
    StopAutoSetupBeforeExit(TestContext());
    DisconnectCurrentCamera(TestContext());
    jobs.stop();
    const bool joined = keeper.StopAll();
    ui.drain();
    panel.OnDestroy();
    TestContext().g_jobRunner = nullptr;
    SetCurrentSession(TestContext(), nullptr);
    SetCameraServices(TestContext(), {});
    SetUiDispatcher(nullptr);
    ResetContext();
    return joined;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace lv::test
