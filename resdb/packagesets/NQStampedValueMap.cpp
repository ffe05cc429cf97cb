/*
 * Caches variants by resource key, each valid for one stamp, and moves them to and from a record
 * stream. Store replaces an entry and Lookup answers it only for an equal stamp. Save and
 * LoadEntries must handle the fields in the same order, because the record has no field markers.
 * Load checks the header and the entry count before it reads entries, and each refusal is logged
 * through one helper that answers false.
 */
#include "resdb/packagesets/NQStampedValueMap.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/files/KRDBRecord.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* kLogGroup = "NQStampedValueMap";
constexpr int32_t kProblemMessageLevel = 8;

// Every refused record says why: field, value and limit.
bool Refuse(const char* format, ...) {
    // Longer messages are cut by vsnprintf to 255 characters and the terminator.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kKRLogWarning, "stamped value map record: %s\n", text);
    return false;
}

// Bytes between the stream's position and its end (0 when the position is past it).
uint32_t Remaining(cIKRDBRecordStream& stream) {
    const uint32_t size = stream.GetSize();
    const uint32_t position = stream.GetPosition();
    // Compared first because the values are unsigned: size 8 less position 10 would wrap to a huge
    // remainder.
    return size > position ? size - position : 0;
}

}  // namespace

cNQStampedValueMap::cNQStampedValueMap() { mEntries.reserve(kInitialBuckets); }

bool cNQStampedValueMap::Lookup(const cKRResKey& key, uint32_t stamp, cIKRVariant** out) {
    KR_ASSERT(out);
    auto it = mEntries.find(key);
    if (it == mEntries.end()) return false;
    // Stamps are compared for equality, not age. If 7 is stored and 8 is asked for, the entry
    // goes, and asking for 7 afterwards misses too.
    if (it->second.stamp != stamp) {
        mEntries.erase(it);
        return false;
    }
    if (!it->second.value) return false;
    *out = it->second.value.Get();
    (*out)->AddRef();
    return true;
}

void cNQStampedValueMap::Store(const cKRResKey& key, uint32_t stamp, const cIKRVariant& value) {
    // A new variant is made for each store instead of changing the old one, because a caller of
    // Lookup may still hold a reference to the old value.
    cKRAutoRef<cIKRVariant> copy(new cKRVariant);
    copy->CopyFrom(value);
    sEntry& entry = mEntries[key];
    entry.value = copy;
    entry.stamp = stamp;
    mDirty = true;
}

void cNQStampedValueMap::Remove(const cKRResKey& key) {
    mEntries.erase(key);
    mDirty = true;
}

bool cNQStampedValueMap::Save(cIKRDBRecordStream& stream) {
    if (!stream.WriteUint32(kVersion) || !stream.WriteUint32(GetCount())) return false;
    for (const auto& [key, entry] : mEntries) {
        // The high instance word is written separately, as the stream's key form holds only type,
        // group and instance.
        if (!stream.WriteResKey(key) || !stream.WriteUint32(key.mHighInstance) || !stream.WriteUint32(entry.stamp))
            return false;
        const cKRVariant empty;
        if (!stream.WriteVariant(entry.value ? *entry.value : static_cast<const cIKRVariant&>(empty))) return false;
    }
    // Reached only when every write succeeded, so a failed save leaves the flag as it was.
    mDirty = false;
    return true;
}

bool cNQStampedValueMap::Load(cIKRDBRecordStream& stream) {
    mEntries.clear();
    const uint32_t available = Remaining(stream);
    if (available < kHeaderBytes)
        return Refuse("size %u is shorter than its header of %u bytes", available, kHeaderBytes);
    uint32_t version = 0;
    uint32_t count = 0;
    if (!stream.ReadUint32(version)) return Refuse("the version is unreadable");
    if (version != kVersion) return Refuse("version %u is not the supported version %u", version, kVersion);
    if (!stream.ReadUint32(count)) return Refuse("the entry count is unreadable");
    // The count comes from the record: it must fit in what is there before any entry is made.
    const uint32_t room = Remaining(stream) / kMinEntryBytes;
    // A record of 56 bytes has 48 left after the header, room for 2 entries of 24 bytes; a count
    // of 3 is refused.
    if (count > room)
        return Refuse("entry count %u exceeds the %u entries its %u remaining bytes can hold", count, room,
                      Remaining(stream));
    return LoadEntries(stream, count);
}

bool cNQStampedValueMap::LoadEntries(cIKRDBRecordStream& stream, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        cKRResKey key{};
        // Filled outside the map and moved in only after key, stamp and value were all read, so a
        // failed read leaves no partial entry.
        sEntry entry;
        if (!stream.ReadResKey(key) || !stream.ReadUint32(key.mHighInstance) || !stream.ReadUint32(entry.stamp))
            return Refuse("the key or stamp of entry %u of %u is unreadable", i, count);
        if (!stream.ReadVariant(entry.value.Receive()))
            return Refuse("the value of entry %u of %u is unreadable or overruns the record", i, count);
        // When a key is repeated in the record, the last entry wins, and the map ends up with
        // fewer entries than the count.
        mEntries[key] = std::move(entry);
    }
    return true;
}
