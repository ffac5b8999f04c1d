#pragma once
// For targets that keep a decoder across inputs, as a connection does: their inputs end with
// more blocks taken than given back, and libFuzzer would search the whole heap for leaks after
// nearly every input (tens of ms each). Called from LLVMFuzzerInitialize, this turns that
// search off; the leak search at the end of the run stays. Flags given later override it.
#include <vector>

namespace lv::fuzz {

inline void NoLeakSearchPerInput(int* argc, char*** argv)
{
    static char flag[] = "-detect_leaks=0";
    static std::vector<char*> args(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flag);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
}

}  // namespace lv::fuzz
