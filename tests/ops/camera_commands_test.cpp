// The command table: one name per command, and every command the client sends in it once.
#include "ops/camera_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace lv {
namespace {

TEST(CameraCommands, EachCommandHasOneNameAndEachNameOneCommand)
{
    std::set<std::pair<uint16_t, uint16_t>> commands;
    std::set<std::string_view> names;
    for (const CameraCommandRow& row : kCameraCommands) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(commands.insert({row.command.msgClass, row.command.code}).second) << CommandText(row.command);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_LE(row.command.msgClass, kClassNetwork);
    }
    // 27 commands of the head, 22 of the camera, 2 of its network identity.
    EXPECT_EQ(std::size(kCameraCommands), 51u);
}

TEST(CameraCommands, TheCommandsKnownByTheirNumbers)
{
    // The ones operators and the README write out; the rest are pinned as bytes by the
    // operations' test.
    EXPECT_EQ(CommandText(cmd::kIrCut), "1:84");
    EXPECT_EQ(CommandText(cmd::kReboot), "1:42");
    EXPECT_EQ(CommandText(cmd::kAutoWhiteBalance), "1:108");
    EXPECT_EQ(CommandText(cmd::kDpcEnterMode), "1:73");
    EXPECT_EQ(CommandText(cmd::kDpcSearchStep), "1:50");
    EXPECT_EQ(CommandText(cmd::kDpcDelete), "1:70");
    EXPECT_EQ(CommandText(cmd::kDpcStatus), "1:74");
    EXPECT_EQ(CommandText(cmd::kGetPtzInfo), "0:32");
    EXPECT_EQ(CommandText(cmd::kSetIp), "2:0");
    EXPECT_EQ(CommandText(cmd::kSetMac), "2:5");
}

}  // namespace
}  // namespace lv
