#pragma once
// A fresh configuration directory for one test: XDG_CONFIG_HOME points into a new temporary
// folder for the test's life, so ipcamera.ini starts missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lv::test {

class TempConfigDir {
public:
    // `base`: where the folder is made.
    explicit TempConfigDir(const std::string& base = "/tmp")
    {
        std::string tmpl = base + "/lumivane-test-XXXXXX";
        m_dir = mkdtemp(tmpl.data());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old)
            m_old = old;
        m_hadOld = old != nullptr;
        setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    ~TempConfigDir()
    {
        if (m_hadOld)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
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
};

}  // namespace lv::test
