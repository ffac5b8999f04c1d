// ipcamera.ini as hostile text: read, one key written, read again. A write changes its own key
// and nothing any other section holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    lv::IniText ini(text);
    const auto mac = ini.value("NET", "MAC");
    if (mac)
        (void)lv::ParseProfileInt(*mac);
    (void)lv::ParseProfileInt(text);

    ini.set("AUTOSET", "g_auto_ir_flag", "1");
    const lv::IniText again(ini.str());
    if (again.value("AUTOSET", "g_auto_ir_flag") != "1" || again.value("NET", "MAC") != mac)
        std::abort();
    return 0;
}
