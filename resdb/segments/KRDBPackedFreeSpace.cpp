/*
 * Tracks the unused ranges of a packed file and picks where the next block goes. Freed blocks pass
 * through AddHole, which joins them to touching neighbours; Allocate draws on the main map alone
 * and lengthens the file when no hole fits. Freeing a block, taking a hole or dropping one sets
 * mDirty, while a plain append leaves it alone because no hole changed.
 */
#include "resdb/segments/KRDBPackedFreeSpace.h"

#include "framework/files/KRFile.h"

#include <iterator>

void cKRDBPackedFreeSpace::AddHole(HoleMap& holes, uint32_t offset, uint32_t size) {
    if (holes.count(offset)) return;
    uint64_t start = offset;
    uint64_t end = uint64_t(offset) + size;
    // With holes {100:50, 200:100}, adding offset 150 size 50 finds the hole at 200 and moves end
    // to 300, then finds the one ending at 150 and moves start to 100, leaving {100:200}.
    auto next = holes.find(uint32_t(end));
    // An end of exactly 2^32 narrows to 0 in the find above, so the range test keeps a hole at
    // offset 0 from being taken for a neighbour.
    if (end <= UINT32_MAX && next != holes.end()) {
        end += next->second;
        holes.erase(next);
    }
    auto after = holes.lower_bound(offset);
    if (after != holes.begin()) {
        auto before = std::prev(after);
        if (uint64_t(before->first) + before->second == start) {
            start = before->first;
            holes.erase(before);
        }
    }
    // Merged holes stay below 4 GiB: every offset and size came from a 32-bit file layout.
    const uint64_t merged = end - start;
    holes[uint32_t(start)] = merged > UINT32_MAX ? UINT32_MAX : uint32_t(merged);
}

void cKRDBPackedFreeSpace::ReleaseSpace(uint32_t offset, uint32_t size, bool immediate, bool deferredReuse) {
    if (offset == 0 || size == 0) return;
    AddHole(immediate || !deferredReuse ? mMain : mPending, offset, size);
    mDirty = true;
}

void cKRDBPackedFreeSpace::FreeSpace(uint32_t offset, uint32_t size) {
    if (offset == 0 || size == 0) return;
    AddHole(mMain, offset, size);
    mDirty = true;
}

bool cKRDBPackedFreeSpace::Allocate(cIKRFile& file, uint32_t size, bool reuse, uint32_t& offset) {
    const int64_t length = file.Length();
    if (length < 0) return false;
    const uint64_t end = uint64_t(length);
    if (reuse) {
        auto best = mMain.end();
        for (auto it = mMain.begin(); it != mMain.end();) {
            if (it->first >= end || uint64_t(it->first) + it->second > end) {
                it = mMain.erase(it);
                mDirty = true;
                continue;
            }
            // Erasing other map nodes leaves best valid, so dropping stale holes and searching can
            // share one pass.
            if (it->second >= size && (best == mMain.end() || it->second < best->second)) best = it;
            ++it;
        }
        if (best != mMain.end()) {
            offset = best->first;
            const uint32_t holeSize = best->second;
            mMain.erase(best);
            // The block takes the front of the hole: 30 bytes from a 40-byte hole at 100 return
            // offset 100 and leave {130:10}.
            if (holeSize > size) mMain[offset + size] = holeSize - size;
            mDirty = true;
            return true;
        }
        if (!mMain.empty()) {
            auto last = std::prev(mMain.end());
            // No hole fits, but one that touches the end of the file can be stretched. With length
            // 1000, a hole at 900 of 100 bytes and a request for 150, the file grows to 1050 and
            // the block starts at 900. The hole is erased only once SetLength has succeeded.
            if (uint64_t(last->first) + last->second == end && uint64_t(last->first) + size <= UINT32_MAX &&
                file.SetLength(int64_t(last->first) + size)) {
                offset = last->first;
                mMain.erase(last);
                mDirty = true;
                return true;
            }
        }
    }
    if (end + size > UINT32_MAX) return false;
    if (!file.SetLength(int64_t(end + size))) return false;
    offset = uint32_t(end);
    return true;
}

void cKRDBPackedFreeSpace::Totals(uint32_t& count, uint64_t& bytes) const {
    count = uint32_t(mMain.size() + mPending.size());
    bytes = 0;
    for (const auto& [offset, size] : mMain) bytes += size;
    for (const auto& [offset, size] : mPending) bytes += size;
}

void cKRDBPackedFreeSpace::Clear() {
    mMain.clear();
    mPending.clear();
    mWritten.clear();
    mDirty = false;
    mWrittenThisFlush = false;
}

bool KRPackedNeedsCompaction(uint64_t fileLength, uint64_t freeBytes, float ratio) {
    // Also keeps the subtraction below from reaching zero or wrapping. With length 1000, 300 free
    // and ratio 0.4, 300 / 700 is about 0.43, so the answer is true.
    if (freeBytes >= fileLength) return false;
    return float(freeBytes) / float(fileLength - freeBytes) > ratio;
}
