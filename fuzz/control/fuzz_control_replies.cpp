// Replies of the control connection, the firmware image file's sizes and ipcamera.ini text, as
// hostile input.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/base/ini_file.h"
#include "control/cruise_list.h"
#include "control/firmware_file.h"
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
        (void)lv::CruiseRows(bytes, g);
    }
    (void)lv::ParseReply(bytes);
    (void)lv::ParseDpcInfo(bytes);
    (void)lv::IsProbe(bytes);
    if (size >= lv::kStreamHelloSize)
        (void)lv::ParseStreamHello(bytes.first<lv::kStreamHelloSize>());
    if (size >= lv::kFrameHeaderSize)
        (void)lv::ParseFrameHeader(bytes.first<lv::kFrameHeaderSize>());
    (void)lv::AddChunkToChecksum(0, bytes);
    (void)lv::HeadUpgradePercent(bytes);

    // A firmware file's first bytes with lengths around what they claim, and the length the
    // input itself has.
    const auto head = bytes.first(std::min<size_t>(size, lv::kFirmwareThreeSizesSize));
    const lv::FirmwareLayout layout = lv::CheckFirmwareFile(head, size);
    const uint64_t claimed = uint64_t{8} + layout.size1 + layout.size2;
    for (uint64_t length : {claimed - 1, claimed, claimed + 1, claimed + 4, uint64_t{size}, ~uint64_t{0}}) {
        const lv::FirmwareLayout l = lv::CheckFirmwareFile(head, length);
        if (l.check == lv::FirmwareFileCheck::kTwoImages &&
            (uint64_t{8} + l.size1 + l.size2 != length || l.size1 > lv::kFirmwareMaxImage || l.size2 > lv::kFirmwareMaxImage))
            __builtin_trap();   // a file that does not add up must never be sent
        (void)lv::FirmwareChunkCount(l.size1);
    }

    std::string_view text(reinterpret_cast<const char*>(data), size);
    lv::IniText ini(text);
    (void)ini.value("NET", "MAC");
    ini.set("AUTOSET", "g_auto_ir_flag", "1");
    (void)lv::ParseProfileInt(ini.str());
    return 0;
}
