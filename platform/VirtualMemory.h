#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Address space and memory straight from the system, in the reserve / commit model the
// framework heap and block pools are written for: reserved space is inaccessible and costs
// no memory until committed; decommitted pages go back to the system but stay reserved.
// Every size and address is a multiple of VirtualPageSize() unless noted.

// The system page size (asked once).
size_t VirtualPageSize();

// Reserves inaccessible address space; null when the system refuses.
void* VirtualReserve(size_t bytes);
// Reserves and commits read-write memory in one request; null when refused.
void* VirtualReserveCommitted(size_t bytes);
// As VirtualReserveCommitted, with the start aligned to `alignment` (a power of two, at
// least the page size). Release it with VirtualRelease(address, bytes).
void* VirtualReserveCommittedAligned(size_t bytes, size_t alignment);
// Makes reserved pages read-write (zero-filled on first touch); false when refused.
bool VirtualCommit(void* address, size_t bytes);
// Gives the pages' memory back to the system and makes them inaccessible again.
bool VirtualDecommit(void* address, size_t bytes);
// Gives a whole reservation back (the address and size it was reserved with).
bool VirtualRelease(void* address, size_t bytes);

// Bytes of [address, address + bytes) that are resident in memory now (for tests and
// memory reports).
size_t VirtualResidentBytes(const void* address, size_t bytes);
// The process's resident set size in bytes, 0 when unknown.
size_t ProcessResidentBytes();

// Running totals of system requests made through this module, for tests and reports.
struct VirtualMemoryCounters {
    uint64_t reservations;   // successful reserve calls of any kind
    uint64_t releases;       // successful releases
    uint64_t commits;        // successful commit calls
    uint64_t decommits;      // successful decommit calls
    uint64_t reservedBytes;  // bytes reserved now
};
VirtualMemoryCounters GetVirtualMemoryCounters();

}  // namespace platform
