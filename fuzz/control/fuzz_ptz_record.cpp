// The PTZ information record (16,444 bytes, the reply to 0:32) as hostile input. The input's
// first two bytes say where in the record the rest lands (so that short inputs reach the cruise
// groups near its end as well as the preset names), the next two how much of the record arrived.
// One record buffer serves every input, as the client keeps one record per camera.
#include <array>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "control/cruise_list.h"
#include "control/replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::array<uint8_t, lv::kPtzRecordSize> record;
    if (size < 4)
        return 0;
    const size_t at = (data[0] | size_t{data[1]} << 8) % record.size();
    const size_t received = (data[2] | size_t{data[3]} << 8) * 2 % (record.size() + 1);
    record.fill(0);
    std::memcpy(record.data() + at, data + 4, std::min(size - 4, record.size() - at));

    for (const size_t length : {received, record.size()}) {
        const std::span<const uint8_t> reply(record.data(), length);
        for (int group = -1; group <= lv::kCruiseGroups; ++group) {
            const int count = lv::PtzCruiseCount(reply, group);
            if (count < -0x2000 || count >= 0x2000)
                std::abort();
            const auto rows = lv::CruiseRows(reply, group);
            if (rows.size() > static_cast<size_t>(lv::kCruiseEntries) || (count <= 0 && !rows.empty()))
                std::abort();
            for (const auto& row : rows)
                if (row.name.size() > lv::kPresetNameSize || row.id < 1 || row.id > 0x10000)
                    std::abort();
            for (const int i : {-1, 0, 1, lv::kPresetsPerGroup - 1, lv::kPresetsPerGroup}) {
                (void)lv::PtzCruiseEntry(reply, group, i);
                if (lv::PtzPresetName(reply, group, i).size() > lv::kPresetNameSize)
                    std::abort();
            }
        }
    }
    return 0;
}
