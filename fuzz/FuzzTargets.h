#pragma once
#include <cstddef>
#include <cstdint>

// One fuzz target of the replay program: its name (the source file's) and its entry.
struct sKRFuzzTarget {
    const char* name;
    int (*entry)(const uint8_t* data, size_t size);
};

extern const sKRFuzzTarget kKRFuzzTargets[];
extern const size_t kKRFuzzTargetCount;
