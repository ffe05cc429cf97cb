#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

// A target's per-process scratch path under /tmp (a file or a folder), removed with what it
// holds when the process exits, so that the seed replays every test run makes and the
// fuzzing runs leave nothing behind. Keep it in a function-local static made before
// anything that writes under it: statics go in the reverse order they were made.
class cKRFuzzScratch {
public:
    explicit cKRFuzzScratch(std::string path) : mPath(std::move(path)) {}
    cKRFuzzScratch(const char* stem, const char* suffix)
        : mPath("/tmp/" + std::string(stem) + std::to_string(getpid()) + suffix) {}
    cKRFuzzScratch(const cKRFuzzScratch&) = delete;
    cKRFuzzScratch& operator=(const cKRFuzzScratch&) = delete;
    ~cKRFuzzScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }

    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};
