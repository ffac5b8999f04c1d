/*
 * Copies the platform's Ethernet adapters, in list order, into a fixed table of name, MAC and IPv4
 * records.
 */
#include "discovery/adapters.h"

#include <algorithm>

#include "platform/adapters.h"

namespace lv {

int EnumerateAdapters(AdapterTable& table)
{
    table.count = 0;
    for (const platform::EthernetAdapter& adapter : platform::ListEthernetAdapters()) {
        if (table.count < kMaxAdapters) {
            AdapterRecord& r = table.records[table.count];
            r.name = adapter.name;
            std::copy(adapter.mac.begin(), adapter.mac.end(), r.mac.begin());
            std::copy(adapter.ipv4.begin(), adapter.ipv4.end(), r.ipv4.begin());
        }
        // Counted even when not stored: 20 adapters give count 20 with 16 records.
        ++table.count;
    }
    return table.count;
}

}  // namespace lv
