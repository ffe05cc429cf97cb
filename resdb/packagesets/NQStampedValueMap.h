#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRVariant.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <unordered_map>

class cIKRDBRecordStream;

// Values computed per resource and kept between runs: each key holds a typed value and the
// 32-bit stamp its source had when the value was computed. A value is answered only while
// the caller's current stamp for the key is the stored one; a stale entry is dropped when
// it is met. The owner saves the map when it is dirty and loads it at start-up.
//
// Record form (through a record stream, in its byte order): u32 version (1), u32 entry
// count; per entry the key's type, group and instance (the stream's key form) and its high
// instance word, u32 stamp, then the value in the stream's typed-value form.
class cNQStampedValueMap {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kInitialBuckets = 100;
    // Version and entry count.
    static constexpr uint32_t kHeaderBytes = 8;
    // Key (16), stamp (4) and the value's type code (4): the least an entry takes.
    static constexpr uint32_t kMinEntryBytes = 24;

    cNQStampedValueMap();
    cNQStampedValueMap(const cNQStampedValueMap&) = delete;
    cNQStampedValueMap& operator=(const cNQStampedValueMap&) = delete;

    // The key's value with a reference added for the caller when its stored stamp is
    // stamp. An entry of another stamp is erased; false then and when there is none.
    bool Lookup(const cKRResKey& key, uint32_t stamp, cIKRVariant** out);
    // The key's entry (made when missing) gets a copy of value and stamp; marks dirty.
    void Store(const cKRResKey& key, uint32_t stamp, const cIKRVariant& value);
    // Erases the key's entry when there is one; marks dirty.
    void Remove(const cKRResKey& key);
    // Writes the record form; clears the dirty flag on success, false at the first failed
    // write.
    bool Save(cIKRDBRecordStream& stream);
    // Empties the map, then reads the record form from the stream's position. False (with
    // the reason logged) for another version, a record shorter than its header, a count
    // the record's remaining bytes cannot hold, or a failed read; the entries read whole
    // before the failure stay.
    bool Load(cIKRDBRecordStream& stream);

    uint32_t GetCount() const { return uint32_t(mEntries.size()); }
    bool IsDirty() const { return mDirty; }
    void SetDirty(bool dirty) { mDirty = dirty; }

private:
    struct sEntry {
        cKRAutoRef<cIKRVariant> value;  // never null once stored
        uint32_t stamp = 0;
    };

    bool LoadEntries(cIKRDBRecordStream& stream, uint32_t count);

    std::unordered_map<cKRResKey, sEntry, cKRResKeyBucketHash> mEntries;
    bool mDirty = false;
};
