#pragma once
#include "animation/resources/AnimResourceKey.h"

#include <array>
#include <cstdint>
#include <unordered_map>

class cIKRIStream;
class cIKROStream;

// For every animation key, the eight most recent distinct keys recorded after it, most
// recent first: what is likely to be asked for next. Stored as a block of its own
// (tag 0x8cc0a14b, version 2). Entries have no order.
class cAnimPredictionMap {
public:
    static constexpr int32_t kSlotCount = 8;
    static constexpr uint32_t kBlockTag = 0x8cc0a14b;
    static constexpr uint32_t kBlockVersion = 2;
    static constexpr char kBlockName[] = "cSceneDBAnimSystem_PredictiveMap";
    using tSlots = std::array<sAnimResourceKey, kSlotCount>;

    cAnimPredictionMap();

    // Moves successor to slot 0 of key's entry (made when absent), pushing the slots
    // before its old place down; a full entry drops its oldest.
    void Record(const sAnimResourceKey& key, const sAnimResourceKey& successor);
    void Forget(const sAnimResourceKey& key) { mEntries.erase(key); }
    void Clear() { mEntries.clear(); }
    void ResetCounts() { mRecorded = mDropped = 0; }

    // The key's eight slots, or eight empty ones when it has no entry.
    const sAnimResourceKey* GetSuccessors(const sAnimResourceKey& key) const;
    int32_t GetCount() const { return int32_t(mEntries.size()); }
    // out[n - 1] counts the entries whose first n slots (and no more) are used; returns
    // the number of entries with at least one.
    int32_t GetHistogram(int32_t out[kSlotCount]) const;
    int32_t GetRecordedCount() const { return mRecorded; }
    int32_t GetDroppedCount() const { return mDropped; }

    // The block: tag, version, name, entry count, slots per entry, then per entry the key
    // and the slots from the oldest to the newest. False when the stream failed.
    bool Write(cIKROStream* stream) const;
    // Merges a block into the map, recording each stored successor after its key in the
    // stored order. Counts that the bytes left cannot hold, negative counts and a block
    // that ends early are refused (logged, false); blocks of version 1 or less are read
    // over and add nothing.
    bool Read(cIKRIStream* stream);

private:
    std::unordered_map<sAnimResourceKey, tSlots, sAnimResourceKeyHash> mEntries;
    int32_t mRecorded = 0;
    int32_t mDropped = 0;
};
