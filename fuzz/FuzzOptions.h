#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// libFuzzer takes its longest input from the largest seed unless told: a target calls
// this from LLVMFuzzerInitialize to try inputs up to its own sensible length, unless the
// command line already gives -max_len.
inline int KRFuzzDefaultMaxLen(int* argc, char*** argv, size_t maxLen) {
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    }
    static std::string option;
    static std::vector<char*> arguments;
    option = "-max_len=" + std::to_string(maxLen);
    arguments.assign(*argv, *argv + *argc);
    arguments.push_back(option.data());
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}
