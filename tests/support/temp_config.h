#pragma once
// A fresh configuration directory for one test: XDG_CONFIG_HOME points into a new temporary
// folder for the test's life, so ipcamera.ini starts missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace lv::test {

class TempConfigDir {
public:
    // `base`: where the folder is made.
    explicit TempConfigDir(const std::string& base = "/tmp")
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old)
            m_old = old;
        m_hadOld = old != nullptr;
        const char* oldData = std::getenv("XDG_DATA_HOME");
        m_hadOldData = oldData != nullptr;
        if (oldData)
            m_oldData = oldData;
#ifdef _WIN32
        // No mkdtemp, and no /tmp: a folder of a random name in the system's temporary folder.
        (void)base;
        std::random_device random;
        m_dir = std::filesystem::temp_directory_path() / ("lumivane-test-" + std::to_string(random()));
        std::filesystem::create_directories(m_dir);
        _putenv_s("XDG_CONFIG_HOME", m_dir.string().c_str());
        _putenv_s("XDG_DATA_HOME", (m_dir / "data").string().c_str());
#else
        std::string tmpl = base + "/lumivane-test-XXXXXX";
        m_dir = mkdtemp(tmpl.data());
        setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
#endif
    }
    ~TempConfigDir()
    {
#ifdef _WIN32
        _putenv_s("XDG_CONFIG_HOME", m_hadOld ? m_old.c_str() : "");
        _putenv_s("XDG_DATA_HOME", m_hadOldData ? m_oldData.c_str() : "");
#else
        if (m_hadOld)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        if (m_hadOldData)
            setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
#endif
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // The station record of the programs the test runs.
    std::filesystem::path stationLogPath() const { return m_dir / "data" / "lumivane" / "station-log.jsonl"; }
    std::filesystem::path iniPath() const { return m_dir / "lumivane" / "ipcamera.ini"; }
    void writeIni(const std::string& text) const
    {
        std::filesystem::create_directories(iniPath().parent_path());
        std::ofstream(iniPath()) << text;
    }
    std::string readIni() const
    {
        std::ifstream in(iniPath());
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::filesystem::path m_dir;
    std::string m_old;
    bool m_hadOld = false;
    std::string m_oldData;
    bool m_hadOldData = false;
};

}  // namespace lv::test
