/*
 * Keeps a per-thread "must stay responsive" flag and reports broken thread rules. Debug builds
 * print the rule and abort. Other builds trace each distinct rule text once.
 */
#include "app/base/thread_rules.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "app/base/trace.h"

namespace lv {

namespace {
thread_local bool t_responsive = false;
}  // namespace

void MarkThreadResponsive() { t_responsive = true; }

bool ThreadMustStayResponsive() { return t_responsive; }

void ThreadRuleBroken(const char* rule)
{
#ifndef NDEBUG
    std::fprintf(stderr, "lumivane: thread rule broken: %s\n", rule);
    std::abort();
#else
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    // insert reports false for a text already in the set, so repeated rules stay silent.
    if (reported.insert(rule).second)
        Trace("thread rule broken: %s\n", rule);
#endif
}

}  // namespace lv
