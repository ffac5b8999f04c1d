#pragma once
// The headers the simulated camera can put in front of its replies (--reply-header). The client
// judges a reply by its length and body only, so every end-to-end test of a query or a transfer
// runs once per kind: INSTANTIATE_TEST_SUITE_P(Headers, Suite, ReplyHeaders(), ReplyHeaderName).
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv::test {

// The query's own header, and zeros.
inline auto ReplyHeaders() { return ::testing::Values(std::string("echo"), std::string("zero")); }
// Those and random bytes, where a run costs little.
inline auto AllReplyHeaders() { return ::testing::Values(std::string("echo"), std::string("zero"), std::string("random")); }

inline std::string ReplyHeaderOption(const std::string& kind) { return "--reply-header=" + kind; }

inline std::string ReplyHeaderName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

}  // namespace lv::test
