/*
 * Turns the IP field's dotted text into four octets and steps an address on to the next camera
 * address; both work on copies and neither can fail.
 */
#include "ops/address_rules.h"

#include <algorithm>

namespace lv {

Ipv4 ParseIpField(const std::string& text)
{
    Ipv4 ip{};
    size_t at = 0;
    // Without a dot a group runs to the end of the text; `at` then passes the end and the loop
    // stops, so "10.0" gives 10.0.0.0.
    for (size_t octet = 0; octet < ip.size() && at <= text.size(); ++octet) {
        const size_t dot = std::min(text.find('.', at), text.size());
        unsigned value = 0;
        bool digits = dot > at;
        for (size_t i = at; i < dot; ++i) {
            const char c = text[i];
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            // Clamping after each digit stops overflow on long groups: "999" goes 9, 99, then
            // min(999, 255) = 255.
            value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 255u);
        }
        ip[octet] = digits ? static_cast<uint8_t>(value) : 0;
        at = dot + 1;
    }
    return ip;
}

Ipv4 NextCameraAddress(const Ipv4& ip)
{
    Ipv4 next = ip;
    const uint8_t last = ip[3];
    if (last == 99 || last == 199)
        next[3] = static_cast<uint8_t>(last + 2);
    else if (last < 254)
        next[3] = static_cast<uint8_t>(last + 1);
    return next;
}

}  // namespace lv
