#include "platform/HeapPolicy.h"

#include <malloc.h>

namespace platform {
namespace {

// The largest block glibc would move to the heap on its own, and twice it kept at the
// top: the limits its sliding thresholds reach, set from the start.
constexpr int kHeapBlockLimit = 32 * 1024 * 1024;
constexpr int kKeptTopBytes = 2 * kHeapBlockLimit;

}  // namespace

void KeepFreedHeapForReuse() {
    mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
    mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
}

}  // namespace platform
