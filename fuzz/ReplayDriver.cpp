// Runs one fuzz target's entry point over files and folders of inputs, so the targets
// build and their corpora replay without libFuzzer:
//   fuzz_replay TARGET PATH...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzTargets.h"

namespace {

using FuzzEntry = int (*)(const uint8_t* data, size_t size);

// Matches the whole name, case included; null tells main to list the known targets and exit with
// 2.
FuzzEntry FindTarget(const char* name) {
    for (size_t i = 0; i < kKRFuzzTargetCount; ++i)
        if (std::strcmp(kKRFuzzTargets[i].name, name) == 0) return kKRFuzzTargets[i].entry;
    return nullptr;
}

// Returns 1 only if the file cannot be opened, so main can add up the results. The entry's own
// result is dropped: a target reports a broken check by ending the process, which also ends the
// replay.
int RunFile(FuzzEntry entry, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    // The extra parentheses keep this from parsing as a function declaration. An empty file gives
    // size 0, possibly with null data.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    entry(bytes.data(), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TARGET PATH...\n", argv[0]);
        return 2;
    }
    const FuzzEntry entry = FindTarget(argv[1]);
    if (!entry) {
        std::fprintf(stderr, "no fuzz target named %s; the targets are:\n", argv[1]);
        for (size_t i = 0; i < kKRFuzzTargetCount; ++i) std::fprintf(stderr, "  %s\n", kKRFuzzTargets[i].name);
        return 2;
    }
    int failures = 0, runs = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (auto& file : std::filesystem::recursive_directory_iterator(arg))
                if (file.is_regular_file()) failures += RunFile(entry, file.path()), ++runs;
        } else {
            // A missing path also lands here and counts as both a run and a failure.
            failures += RunFile(entry, arg), ++runs;
        }
    }
    std::printf("replayed %d inputs\n", runs);
    // Collapsed to 1 because POSIX keeps only eight bits of exit status, so 256 failures would
    // read as 0.
    return failures ? 1 : 0;
}
