// Resource names: per segment and resource type, the names of (group, instance) pairs,
// stored in the segment's name-map records.
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRSegmentWriteAccess.h"
#include "resdb/managers/KRPersistDBSegment.h"
#include "resdb/packagesets/NQPersistSystem.h"

namespace {

// Name-map records: this type and group, the resource type whose names they hold as instance.
constexpr uint32_t kNameMapType = 0x4e6d6150;   // 'NmaP'
constexpr uint32_t kNameMapGroup = 0x52737256;  // 'RsrV'
// Smallest stored entry: group, instance and the string's length word.
constexpr uint64_t kMinNameEntryBytes = 12;
constexpr int32_t kProblemMessageLevel = 8;

// Each resource type has one record, and the type sits in the key's instance field, where
// LoadNameMaps reads it back.
cKRResKey NameMapKey(uint32_t type) { return {kNameMapType, kNameMapGroup, type, 0}; }

void DamagedNameMap(uint32_t type, const char* field, uint64_t value, uint64_t limit) {
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
        .Log("Persist", kKRLogWarning, "name map of type 0x%08x: %s %llu exceeds %llu; not read\n", type, field,
             static_cast<unsigned long long>(value), static_cast<unsigned long long>(limit));
}

}  // namespace

// Returns null if one name-map record fails to open or read, and keeps nothing in that case, so a
// later call tries again. A segment without such records gets an empty map. The pointer leads into
// mNameMaps, so callers hold the segment list lock while they use it.
cNQPersistSystem::tNameMap* cNQPersistSystem::LoadNameMaps(cIKRDBSegment* segment) {
    const uint32_t id = segment->GetSegmentID();
    // Maps already in memory are returned as they stand, including names set but not yet saved.
    if (auto loaded = mNameMaps.find(id); loaded != mNameMaps.end()) return &loaded->second;
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    tNameMap maps;
    for (const cKRResKey& key : keys) {
        if (key.mType != kNameMapType || key.mGroup != kNameMapGroup) continue;
        cKRAutoRef<cIKRDBRecord> record;
        cKRAutoRef<cIKRDBRecordStream> stream;
        if (!segment->OpenRecord(key, record.Receive(), kKRDBAccessRead)) return nullptr;
        bool good = record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid());
        uint32_t count = 0;
        good = good && stream->ReadUint32(count);
        const uint64_t left = good ? record->GetSize() - record->GetPosition() : 0;
        // The count is checked before the loop relies on it. With 30 bytes left at most 2 entries
        // fit, so a count of 3, needing 36 bytes, is refused.
        if (good && count * kMinNameEntryBytes > left) {
            DamagedNameMap(key.mInstance, "entry count", count, left / kMinNameEntryBytes);
            good = false;
        }
        auto& names = maps[key.mInstance];
        for (uint32_t i = 0; good && i < count; ++i) {
            uint32_t group = 0, instance = 0;
            cKRString name;
            good = stream->ReadUint32(group) && stream->ReadUint32(instance) && stream->ReadString(name);
            if (good) names[{group, instance}] = name.ToStdString();
        }
        // The record is closed before the outcome is judged, so a bad one is not left open by the
        // return below.
        segment->CloseRecord(record);
        if (!good) return nullptr;
    }
    return &(mNameMaps[id] = std::move(maps));
}

// Changes only the map in memory; SaveResourceNames writes it out. A name already set for the pair
// is replaced. If the stored maps cannot be read nothing is set, so a later save cannot overwrite
// names that were never loaded.
bool cNQPersistSystem::SetResourceName(cIKRDBSegment* segment, const cKRResKey& key, const cKRString& name) {
    if (!segment) return false;
    cKRAutoLock hold(SegmentListLock());
    tNameMap* maps = LoadNameMaps(segment);
    if (!maps) return false;
    (*maps)[key.mType][{key.mGroup, key.mInstance}] = name.ToStdString();
    return true;
}

bool cNQPersistSystem::GetResourceName(cIKRDBSegment* segment, const cKRResKey& key, cKRString& out) {
    if (!segment) return false;
    cKRAutoRef<cIKRPersistDBSegment> folder;
    // A segment with this interface answers from its stored file names alone; the name maps are
    // not consulted even if it has no name.
    if (segment->QueryInterface(cIKRPersistDBSegment::kIID, folder.ReceiveVoid()))
        return folder->GetStoredFileName(key, out);
    cKRAutoLock hold(SegmentListLock());
    tNameMap* maps = LoadNameMaps(segment);
    if (!maps) return false;
    const auto type = maps->find(key.mType);
    if (type == maps->end()) return false;
    const auto name = type->second.find({key.mGroup, key.mInstance});
    if (name == type->second.end()) return false;
    out = cKRString(name->second.c_str());
    return true;
}

// Replaces one record per type and stops at the first failure, when the types before it have
// already been written.
bool cNQPersistSystem::SaveResourceNames(cIKRDBSegment* segment) {
    if (!segment || !KRReopenForWrite(segment)) return false;
    cKRAutoLock hold(SegmentListLock());
    tNameMap* maps = LoadNameMaps(segment);
    if (!maps) return false;
    for (const auto& [type, names] : *maps) {
        cKRAutoRef<cIKRDBRecord> record;
        cKRAutoRef<cIKRDBRecordStream> stream;
        // A record is created anew, so the old one goes first.
        if (segment->HasRecord(NameMapKey(type)) && !segment->DeleteRecord(NameMapKey(type))) return false;
        if (!segment->CreateRecord(NameMapKey(type), record.Receive())) return false;
        // The count comes first, then group, instance and name for each entry, which is the order
        // LoadNameMaps reads.
        bool good = record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid()) &&
                    stream->WriteUint32(uint32_t(names.size()));
        for (const auto& [pair, name] : names) {
            if (!good) break;
            good = stream->WriteUint32(pair.first) && stream->WriteUint32(pair.second) &&
                   stream->WriteString(cKRString(name.c_str()));
        }
        // The count already written promises more entries than followed, so the record is aborted
        // rather than closed.
        if (!good) {
            segment->AbortRecord(record);
            return false;
        }
        if (!segment->CloseRecord(record)) return false;
    }
    // The records just created may bring a group the segment did not have before, so its group
    // lists have to be made again.
    RefreshSegment(segment);
    return true;
}
