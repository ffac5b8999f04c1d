// ThreadSanitizer suppressions for test programs that share connection objects across threads.
//
// libstdc++ 12's std::atomic<std::shared_ptr> (g_pCameraStream, g_pCameraControl) takes its
// internal lock bit with acquire order but releases it after a load() with relaxed order, so
// ThreadSanitizer pairs the pointer read of a load() with the next store() and reports a race
// inside the library. Every access of our own stays checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:std::_Sp_atomic\n";
}
