/*
 * Maps the reserve and commit model onto mmap, mprotect, madvise and munmap, and counts requests
 * after the kernel has granted them. No list of reservations is kept, so the caller has to
 * remember each address and size and pass them back unchanged. Failures are reported by null,
 * false or 0, and leave the counters alone.
 */
#include "platform/VirtualMemory.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Independent totals that may be bumped from several threads. Relaxed order is enough because no
// other data is published through them.
std::atomic<uint64_t> gReservations{0};
std::atomic<uint64_t> gReleases{0};
std::atomic<uint64_t> gCommits{0};
std::atomic<uint64_t> gDecommits{0};
std::atomic<uint64_t> gReservedBytes{0};

// Counts the size the caller asked for. VirtualRelease subtracts the size it is given, so the two
// must agree for gReservedBytes to return to zero.
void CountReserve(size_t bytes) {
    gReservations.fetch_add(1, std::memory_order_relaxed);
    gReservedBytes.fetch_add(bytes, std::memory_order_relaxed);
}

void* MapAnonymous(size_t bytes, int protection) {
    // MAP_NORESERVE: reserved space must not count against overcommit limits until used.
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void* p = mmap(nullptr, bytes, protection, flags, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null, so it is translated for callers that
    // test the pointer.
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

size_t VirtualPageSize() {
    static const size_t size = [] {
        long v = sysconf(_SC_PAGESIZE);
        return v > 0 ? size_t(v) : size_t(4096);
    }();
    return size;
}

void* VirtualReserve(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* p = MapAnonymous(bytes, PROT_NONE);
    if (p) CountReserve(bytes);
    return p;
}

void* VirtualReserveCommitted(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* p = MapAnonymous(bytes, PROT_READ | PROT_WRITE);
    if (p) CountReserve(bytes);
    return p;
}

void* VirtualReserveCommittedAligned(size_t bytes, size_t alignment) {
    // A power of two has a single bit set, so alignment & (alignment - 1) is zero: 4096 & 4095 is
    // 0, while 6144 & 6143 leaves 4096 and is refused.
    if (bytes == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    // mmap results start on a page boundary, so smaller alignments need no slack.
    if (alignment <= VirtualPageSize()) return VirtualReserveCommitted(bytes);
    // Map enough to hold an aligned run, then unmap the slack on both sides.
    size_t span = bytes + alignment;
    // An unsigned sum that wrapped around comes out smaller than its operand.
    if (span < bytes) return nullptr;
    auto* raw = static_cast<uint8_t*>(MapAnonymous(span, PROT_READ | PROT_WRITE));
    if (!raw) return nullptr;
    // Rounds up to the next boundary. For 0x20000 bytes aligned to 0x10000 with raw at 0x13000,
    // span is 0x30000, start 0x20000, head 0xD000 and tail 0x3000.
    uintptr_t start = (uintptr_t(raw) + alignment - 1) & ~uintptr_t(alignment - 1);
    size_t head = start - uintptr_t(raw);
    size_t tail = span - head - bytes;
    // munmap rejects a length of zero, so each side is unmapped only when there is something to
    // cut.
    if (head) munmap(raw, head);
    if (tail) munmap(reinterpret_cast<uint8_t*>(start) + bytes, tail);
    CountReserve(bytes);
    return reinterpret_cast<void*>(start);
}

bool VirtualCommit(void* address, size_t bytes) {
    if (!address || bytes == 0) return false;
    // Contents survive when the pages are already read-write, and such a call is counted again.
    if (mprotect(address, bytes, PROT_READ | PROT_WRITE) != 0) return false;
    gCommits.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool VirtualDecommit(void* address, size_t bytes) {
    if (!address || bytes == 0) return false;
    // MADV_DONTNEED drops the pages at once; PROT_NONE makes a stray touch fault.
    if (madvise(address, bytes, MADV_DONTNEED) != 0) return false;
    // The old contents are gone by now: after a later VirtualCommit the pages read as zero.
    if (mprotect(address, bytes, PROT_NONE) != 0) return false;
    gDecommits.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool VirtualRelease(void* address, size_t bytes) {
    if (!address || bytes == 0) return false;
    if (munmap(address, bytes) != 0) return false;
    gReleases.fetch_add(1, std::memory_order_relaxed);
    gReservedBytes.fetch_sub(bytes, std::memory_order_relaxed);
    return true;
}

size_t VirtualResidentBytes(const void* address, size_t bytes) {
    size_t page = VirtualPageSize();
    // mincore needs a start on a page boundary, so the range is widened to whole pages. With
    // 4096-byte pages, address 0x1800 and 0x1000 bytes cover 0x1000 to 0x3000, two pages, so the
    // result may exceed bytes.
    uintptr_t start = uintptr_t(address) & ~uintptr_t(page - 1);
    uintptr_t end = (uintptr_t(address) + bytes + page - 1) & ~uintptr_t(page - 1);
    if (end <= start) return 0;
    size_t pages = (end - start) / page;
    std::vector<unsigned char> flags(pages);
    if (mincore(reinterpret_cast<void*>(start), end - start, flags.data()) != 0) return 0;
    size_t resident = 0;
    // Only the lowest bit of each entry says whether the page is resident; the other bits are
    // reserved.
    for (unsigned char f : flags) resident += (f & 1) ? page : 0;
    return resident;
}

size_t ProcessResidentBytes() {
    // /proc/self/statm: size resident shared ... in pages.
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    int n = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    // Both numbers must parse, because the resident count is the second field.
    return n == 2 ? size_t(resident) * VirtualPageSize() : 0;
}

VirtualMemoryCounters GetVirtualMemoryCounters() {
    // The values are matched to the struct by position, so their order must follow its fields.
    // Each is loaded separately, so together they are no snapshot of one instant.
    return {gReservations.load(std::memory_order_relaxed), gReleases.load(std::memory_order_relaxed),
            gCommits.load(std::memory_order_relaxed), gDecommits.load(std::memory_order_relaxed),
            gReservedBytes.load(std::memory_order_relaxed)};
}

}  // namespace platform
