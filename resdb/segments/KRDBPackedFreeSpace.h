#pragma once
#include <cstdint>
#include <map>

class cIKRFile;

// The free ranges (holes) of a packed file, ascending by offset, offsets relative to the
// header. Main holes may be allocated; pending holes were freed since the last flush but
// are still referred to by what is on disk, so they wait for the next flush; written
// holes are the union the last hole-table write put on disk.
class cKRDBPackedFreeSpace {
public:
    using HoleMap = std::map<uint32_t, uint32_t>;

    // Adds [offset, offset + size), merging with a hole that ends at offset and one that
    // starts at its end. A range whose offset is already a key is not added.
    static void AddHole(HoleMap& holes, uint32_t offset, uint32_t size);

    // Frees a block: into the main holes when immediate or without deferred reuse, else
    // into the pending holes. Nothing for an empty block or offset 0.
    void ReleaseSpace(uint32_t offset, uint32_t size, bool immediate, bool deferredReuse);
    // Frees a block into the main holes.
    void FreeSpace(uint32_t offset, uint32_t size);

    // Places a block of size bytes: the smallest fitting main hole (lowest offset among
    // equals) when reuse is on, else the end of the file, lengthening it. Holes at or
    // beyond the end of the file are dropped when met. False when the file cannot grow
    // (or would grow past 32-bit offsets).
    bool Allocate(cIKRFile& file, uint32_t size, bool reuse, uint32_t& offset);

    // Number and total bytes of main and pending holes together.
    void Totals(uint32_t& count, uint64_t& bytes) const;

    void Clear();

    HoleMap& Main() { return mMain; }
    HoleMap& Pending() { return mPending; }
    HoleMap& Written() { return mWritten; }
    const HoleMap& Main() const { return mMain; }
    const HoleMap& Pending() const { return mPending; }

    bool mDirty = false;    // the hole table on disk no longer matches
    bool mWrittenThisFlush = false;

private:
    HoleMap mMain;
    HoleMap mPending;
    HoleMap mWritten;
};

// Whether a file of fileLength bytes, freeBytes of them in holes, is worth compacting: the
// free bytes exceed ratio times the used bytes (compared in single precision).
bool KRPackedNeedsCompaction(uint64_t fileLength, uint64_t freeBytes, float ratio);
