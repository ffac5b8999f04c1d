/*
 * Keeps the responsive mark per thread and one process-wide atomic count of breaks. A break always
 * counts; then a debug build aborts, and a release build traces each distinct rule text once.
 */
#include "base/thread_rules.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "base/trace.h"

namespace lv {

namespace {
thread_local bool t_responsive = false;
std::atomic<unsigned long> g_breaks{0};
}  // namespace

void MarkThreadResponsive() { t_responsive = true; }

bool ThreadMustStayResponsive() { return t_responsive; }

unsigned long ThreadRuleBreaks() { return g_breaks.load(); }

void ThreadRuleBroken(const char* rule)
{
    g_breaks.fetch_add(1);
#ifndef NDEBUG
    std::fprintf(stderr, "lumivane: thread rule broken: %s\n", rule);
    std::abort();
#else
    static std::mutex mutex;
    // The set is keyed by the whole text, so each different "what" passed to LV_BLOCKING_WAIT is
    // reported once.
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(rule).second)
        Trace("thread rule broken: %s\n", rule);
#endif
}

}  // namespace lv
