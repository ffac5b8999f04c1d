// Replies of the control connection and ipcamera.ini text, as hostile input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/base/ini_file.h"
#include "control/dpc_reply.h"
#include "control/protocol.h"
#include "control/replies.h"
#include "discovery/frames.h"
#include "stream/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    (void)lv::DecodeControlHeader(bytes);
    for (int g = -1; g <= lv::kCruiseGroups; ++g) {
        (void)lv::PtzCruiseCount(bytes, g);
        (void)lv::PtzCruiseEntry(bytes, g, static_cast<int>(size % 130));
        (void)lv::PtzPresetName(bytes, g, static_cast<int>(size % 130));
    }
    (void)lv::ParseReply(bytes);
    (void)lv::ParseDpcInfo(bytes);
    (void)lv::IsProbe(bytes);
    if (size >= lv::kStreamHelloSize)
        (void)lv::ParseStreamHello(bytes.first<lv::kStreamHelloSize>());
    if (size >= lv::kFrameHeaderSize)
        (void)lv::ParseFrameHeader(bytes.first<lv::kFrameHeaderSize>());
    (void)lv::AddChunkToChecksum(0, bytes);

    std::string_view text(reinterpret_cast<const char*>(data), size);
    lv::IniText ini(text);
    (void)ini.value("NET", "MAC");
    ini.set("AUTOSET", "g_auto_ir_flag", "1");
    (void)lv::ParseProfileInt(ini.str());
    return 0;
}
