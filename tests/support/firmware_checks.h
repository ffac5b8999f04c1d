#pragma once
// What the simulated camera's log must show after a firmware transfer that went through.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "firmware_log.h"

namespace lv::test {

// The image arrived whole, in order, closed once with the checksum of its bytes.
inline void ExpectImage(const CameraLog& camera, int cls, int code, const std::vector<uint8_t>& image)
{
    SCOPED_TRACE(std::to_string(cls) + ":" + std::to_string(code));
    EXPECT_TRUE(camera.image(cls, code) == image)
        << "the camera got " << camera.image(cls, code).size() << " bytes of " << image.size();
    const std::vector<nlohmann::json> closing = camera.messages(cls, code, 0xFFFF);
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(LoggedChecksum(closing[0]), ExpectedChecksum(image));
}

// Both stream drops struck before `end`, and until then the camera saw one control client only:
// the connection the transfer began on carried it.
inline void ExpectTwoDropsOnOneConnection(const CameraLog& camera, double end)
{
    const std::vector<nlohmann::json> drops = camera.events("stream-drop");
    ASSERT_EQ(drops.size(), 2u);
    for (const nlohmann::json& d : drops)
        EXPECT_LT(d.value("t", 1e9), end) << d.dump();
    int connects = 0;
    for (const nlohmann::json& c : camera.events("connect"))
        connects += c.value("t", 1e9) < end;
    EXPECT_EQ(connects, 1);
}

}  // namespace lv::test
