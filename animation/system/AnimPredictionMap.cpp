/*
 * Remembers which animation keys followed which, and saves and restores that memory as a stream
 * block. Record is the one place that orders an entry's slots, newest first, and Read replays a
 * stored block through it, so loading merges into what the map already holds. That is why Write
 * emits the slots oldest first. While the recorded successors are not empty, the used slots of an
 * entry form an unbroken run from slot 0, which GetHistogram depends on.
 */
#include "animation/system/AnimPredictionMap.h"

#include "animation/common/AnimLog.h"
#include "framework/files/KRStream.h"
#include "framework/files/KRStreamBinary.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"

#include <algorithm>

namespace {

constexpr size_t kInitialCapacity = 100;
// Version 2 stores two words per key; older blocks one.
constexpr uint32_t kFirstTwoWordVersion = 2;

// Shared answer for keys without an entry, so GetSuccessors can always hand out an array of
// kSlotCount keys and callers need no null check.
const cAnimPredictionMap::tSlots kNoSuccessors{};

// Returns false whatever it logs, so a failing check in Read can log and leave in one statement.
bool Refuse(const char* problem, int64_t value, int64_t limit) {
    cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
        .Log(kAnimLogGroup, kAnimLogLevelError, "prediction block: %s (%lld, limit %lld)\n", problem, (long long)value,
             (long long)limit);
    return false;
}

// Only the binary stream can tell how much is left. Any other kind yields kUnknownRemaining, which
// switches off the size check in Read.
uint64_t BytesLeft(cIKRIStream* stream) {
    auto* binary = dynamic_cast<cKRBinaryIStream*>(stream);
    return binary ? binary->GetBytesRemaining() : cKRBinaryIStream::kUnknownRemaining;
}

// The low word comes first, matching the order in which Write stores each key.
bool ReadKey(cIKRIStream* stream, sAnimResourceKey& key) {
    return stream->ReadUint32(key.instance) && stream->ReadUint32(key.instanceHigh);
}

}  // namespace

cAnimPredictionMap::cAnimPredictionMap() { mEntries.reserve(kInitialCapacity); }

// With slots A B C, recording C shifts A and B down one place and gives C A B. Recording a new D
// instead shifts the whole array and gives D A B C. mRecorded rises on every call, including
// repeats that change nothing and the calls made by Read.
void cAnimPredictionMap::Record(const sAnimResourceKey& key, const sAnimResourceKey& successor) {
    ++mRecorded;
    auto [it, added] = mEntries.try_emplace(key);
    tSlots& slots = it->second;
    if (added) {
        slots[0] = successor;
        return;
    }
    // The search below starts at slot 1, so a successor already in front must be caught here.
    // Otherwise it would count as new and be stored twice.
    if (slots[0] == successor) return;
    auto found = std::find(slots.begin() + 1, slots.end(), successor);
    // A full entry loses its oldest slot; only a used one counts as dropped.
    if (found == slots.end()) {
        if (slots[kSlotCount - 1].instance != 0) ++mDropped;
        // Stepping back from the end selects the last slot, so one shift serves both cases: it
        // overwrites either the successor's old place or the oldest slot.
        --found;
    }
    std::move_backward(slots.begin(), found, found + 1);
    slots[0] = successor;
}

// The pointer leads into the map itself. It survives the adding of other keys, but not Forget or
// Clear for this key, and a later Record changes the slots behind it.
const sAnimResourceKey* cAnimPredictionMap::GetSuccessors(const sAnimResourceKey& key) const {
    auto it = mEntries.find(key);
    return it == mEntries.end() ? kNoSuccessors.data() : it->second.data();
}

// An entry with three used slots raises out[2]. One whose slot 0 is empty is counted nowhere, so
// the returned total can be lower than GetCount.
int32_t cAnimPredictionMap::GetHistogram(int32_t out[kSlotCount]) const {
    std::fill(out, out + kSlotCount, 0);
    for (const auto& [key, slots] : mEntries) {
        auto firstEmpty = std::find_if(slots.begin(), slots.end(), [](const sAnimResourceKey& k) { return k.IsEmpty(); });
        const auto used = firstEmpty - slots.begin();
        if (used > 0) ++out[used - 1];
    }
    int32_t total = 0;
    for (int32_t i = 0; i < kSlotCount; ++i) total += out[i];
    return total;
}

bool cAnimPredictionMap::Write(cIKROStream* stream) const {
    if (!stream) return false;
    bool ok = stream->WriteUint32(kBlockTag) && stream->WriteUint32(kBlockVersion) && stream->WriteCString(kBlockName) &&
              stream->WriteInt32(GetCount()) && stream->WriteInt32(kSlotCount);
    for (auto it = mEntries.begin(); ok && it != mEntries.end(); ++it) {
        ok = stream->WriteUint32(it->first.instance) && stream->WriteUint32(it->first.instanceHigh);
        // Oldest first, so that replaying the slots through Record ends with the newest in slot 0.
        // Empty slots are written too, which keeps every entry the same size.
        for (int32_t slot = kSlotCount - 1; ok && slot >= 0; --slot)
            ok = stream->WriteUint32(it->second[slot].instance) && stream->WriteUint32(it->second[slot].instanceHigh);
    }
    return ok;
}

// Stored successors go in front of those already known: if the map holds X Y for a key and the
// block A B, newest first, the result is A B X Y. Successors merged before a failure inside the
// entries stay in the map.
bool cAnimPredictionMap::Read(cIKRIStream* stream) {
    if (!stream) return false;
    uint32_t tag = 0, version = 0;
    cKRString name;
    int32_t entries = 0, slots = 0;
    if (!stream->ReadUint32(tag) || !stream->ReadUint32(version) || !stream->ReadString(name) ||
        !stream->ReadInt32(entries) || !stream->ReadInt32(slots))
        return Refuse("the header ends early", 0, 0);
    if (entries < 0) return Refuse("negative entry count", entries, 0);
    if (slots < 0) return Refuse("negative slot count", slots, 0);

    const bool twoWords = version >= kFirstTwoWordVersion;
    const uint64_t keyBytes = twoWords ? 8 : 4;
    // A version 2 entry with 8 slots takes 8 + 8 * 8 = 72 bytes, so 720 bytes left allow at most
    // 10 entries. The 64-bit arithmetic keeps a huge slot count from overflowing, and dividing
    // below avoids a product that could.
    const uint64_t entryBytes = keyBytes + keyBytes * uint64_t(slots);
    const uint64_t left = BytesLeft(stream);
    if (left != cKRBinaryIStream::kUnknownRemaining && uint64_t(entries) > left / entryBytes)
        return Refuse("entry count needs more bytes than the block holds", entries, int64_t(left / entryBytes));

    for (int32_t entry = 0; entry < entries; ++entry) {
        sAnimResourceKey key;
        uint32_t ignored = 0;
        // Older blocks are still read word by word, which leaves the stream just past the block.
        if (!(twoWords ? ReadKey(stream, key) : stream->ReadUint32(ignored)))
            return Refuse("the block ends inside entry", entry, entries);
        for (int32_t slot = 0; slot < slots; ++slot) {
            sAnimResourceKey successor;
            if (!(twoWords ? ReadKey(stream, successor) : stream->ReadUint32(ignored)))
                return Refuse("the block ends inside entry", entry, entries);
            // An unused slot names no successor: recording it would leave a hole before
            // the successors already known for the key.
            if (twoWords && !successor.IsEmpty()) Record(key, successor);
        }
    }
    return true;
}
