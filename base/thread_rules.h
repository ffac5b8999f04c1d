#pragma once
// Rules about threads that the code relies on, checked where they matter: records of the panels
// are written on the UI thread only, and no thread that must stay responsive (the UI thread)
// waits for the camera. A broken rule is a fault of the program: debug builds stop at once,
// release builds write one trace line per rule and go on.

namespace lv {

// Marks the calling thread as one that must never block on the network (the UI thread).
void MarkThreadResponsive();
// Whether the calling thread was marked.
bool ThreadMustStayResponsive();

void ThreadRuleBroken(const char* rule);

// How many times a rule was broken in this process, in every build type: a release build goes
// on after its one trace line, and tests must still see the break.
unsigned long ThreadRuleBreaks();

}  // namespace lv

// A blocking wait for the camera is about to start on this thread.
#define LV_BLOCKING_WAIT(what)                                                    \
    do {                                                                          \
        if (::lv::ThreadMustStayResponsive())                                     \
            ::lv::ThreadRuleBroken("blocking wait on a responsive thread: " what); \
    } while (0)
