#pragma once
// Each test's own window context, made fresh when the test first asks for it. The one of an
// earlier test is emptied then (its session, views and runners let go) but kept, so that a task
// that test left queued finds its panels gone, as an update for a closed panel does.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/context.h"

namespace lv {

inline AppContext& TestContext()
{
    struct Contexts {
        std::vector<std::unique_ptr<AppContext>> all;
        const ::testing::TestInfo* test = nullptr;
    };
    static Contexts contexts;
    const ::testing::TestInfo* now = ::testing::UnitTest::GetInstance()->current_test_info();
    if (contexts.all.empty() || now != contexts.test) {
        if (!contexts.all.empty())
            *contexts.all.back() = AppContext{};
        contexts.all.push_back(std::make_unique<AppContext>());
        contexts.test = now;
    }
    return *contexts.all.back();
}

// The test's context back to its start-up values, as a new start of the program finds them;
// the message sink the test installed stays.
inline void ResetContext()
{
    AppContext& context = TestContext();
    MessageSink* const sink = context.messageSink;
    context = AppContext{};
    context.messageSink = sink;
}

}  // namespace lv
