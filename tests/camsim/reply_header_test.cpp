// --reply-header: what the simulated camera puts in the 8-byte header of each reply that has one,
// and that the rest of every reply stays as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_responder.h"
#include "control_server.h"
#include "control_test_support.h"

namespace camsim {
namespace {

struct Query {
    const char* name;
    uint16_t cls, code;
    size_t size;              // the whole reply
    std::string echoHeader;   // hex; empty: the reply has no header
};

// Every query the camera answers. 1:50 answers each search step of a camera that reported -1.
const std::vector<Query> kQueries = {
    {"0:32 PTZ record", 0, 32, 16444, "00002000" "0000" "3c40"},
    {"0:100 lens", 0, 100, 8, ""},
    {"0:101 head version", 0, 101, 12, "00006500" "0000" "0c00"},
    {"0:104 progress", 0, 104, 12, "00006800" "0000" "0c00"},
    {"1:74 dead-pixel state", 1, 74, 32, "01004a00" "0000" "2000"},
    {"1:50 dead-pixel search", 1, 50, 32, "01003200" "0000" "2000"},
};

// The replies of a camera with these options to every query, in the order of kQueries, twice.
std::vector<std::vector<uint8_t>> Replies(const std::vector<std::string>& args)
{
    Cli cli;
    auto options = RegisterControlOptions(cli);
    std::vector<std::string> all = {"camsim", "--head-version=2.5", "--lens=1234,1", "--dpc=-1,1,6"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    EXPECT_TRUE(cli.parse(static_cast<int>(argv.size()), argv.data()));
    CameraState state;
    ControlResponder responder(*options, state, nullptr, [] { return int64_t{1000}; });
    std::vector<std::vector<uint8_t>> replies;
    for (int round = 0; round < 2; ++round) {
        for (const Query& q : kQueries) {
            ControlAction a = responder.handle({{q.cls, q.code, 0, 8}, {}});
            EXPECT_TRUE(a.reply) << q.name;
            replies.push_back(a.reply.value_or(std::vector<uint8_t>{}));
        }
    }
    return replies;
}

std::string Head(const std::vector<uint8_t>& reply) { return test::Hex({reply.begin(), reply.begin() + 8}); }
std::vector<uint8_t> Body(const std::vector<uint8_t>& reply) { return {reply.begin() + 8, reply.end()}; }

TEST(ReplyHeader, EchoNamesTheQueryZeroAndRandomReplaceOnlyTheHeader)
{
    const auto byDefault = Replies({});
    const auto echo = Replies({"--reply-header=echo"});
    const auto zero = Replies({"--reply-header=zero"});
    const auto random = Replies({"--reply-header=random"});
    EXPECT_EQ(byDefault, echo);
    for (size_t i = 0; i < echo.size(); ++i) {
        const Query& q = kQueries[i % kQueries.size()];
        SCOPED_TRACE(q.name);
        ASSERT_EQ(echo[i].size(), q.size);
        ASSERT_EQ(zero[i].size(), q.size);
        ASSERT_EQ(random[i].size(), q.size);
        if (q.echoHeader.empty()) {
            // 0:100's 8 bytes are its value and state, whatever the option says.
            EXPECT_EQ(test::Hex(echo[i]), "d204000001000000");
            EXPECT_EQ(zero[i], echo[i]);
            EXPECT_EQ(random[i], echo[i]);
            continue;
        }
        EXPECT_EQ(Head(echo[i]), q.echoHeader);
        EXPECT_EQ(Head(zero[i]), "0000000000000000");
        EXPECT_NE(Head(random[i]), q.echoHeader);
        EXPECT_NE(Head(random[i]), "0000000000000000");
        EXPECT_EQ(Body(zero[i]), Body(echo[i]));
        EXPECT_EQ(Body(random[i]), Body(echo[i]));
    }
    // The bodies are the camera's answers: version 2.5, mode -1 to 1:74, mode 1 to the search.
    EXPECT_EQ(test::Hex(Body(zero[2])), "02050000");
    EXPECT_EQ(test::Hex({zero[4].begin() + 8, zero[4].begin() + 12}), "ffffffff");
    EXPECT_EQ(zero[5][8], 1);
    // Random headers are drawn anew for every reply.
    EXPECT_NE(Head(random[2]), Head(random[2 + kQueries.size()]));
    EXPECT_NE(Head(random[2]), Head(random[3]));
}

TEST(ReplyHeader, OnlyTheThreeKindsAreAccepted)
{
    EXPECT_EQ(ParseReplyHeader("echo"), ReplyHeader::kEcho);
    EXPECT_EQ(ParseReplyHeader("zero"), ReplyHeader::kZero);
    EXPECT_EQ(ParseReplyHeader("random"), ReplyHeader::kRandom);
    for (const char* bad : {"", "Echo", "zeros", "none", "1"})
        EXPECT_FALSE(ParseReplyHeader(bad)) << bad;
    Cli cli;
    auto options = RegisterControlOptions(cli);
    std::vector<std::string> args = {"camsim", "--reply-header=none"};
    std::vector<char*> argv = {args[0].data(), args[1].data()};
    EXPECT_FALSE(cli.parse(2, argv.data()));
}

}  // namespace
}  // namespace camsim
