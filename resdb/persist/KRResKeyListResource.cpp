/*
 * Stores a list of resource keys in a database record and reads it back, translating keys through
 * the record's segment when that segment offers a mapper. The factory's read and write hooks query
 * the resource for its streamable interface and pass the record's stream to Read or Write. Saving
 * goes the other way round, from the list to the resource manager. Read accepts two layouts and
 * tells them apart by the first word, while Write produces only the versioned one.
 */
#include "resdb/persist/KRResKeyListResource.h"

#include "framework/com/KRAutoRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/persist/KRStringSetResource.h"

#include <algorithm>

namespace {

const char* kLogGroup = "KRResKeyListResource";
constexpr int32_t kProblemMessageLevel = 8;

// The stream is queried for the record behind it, so it must not be null; the result is null when
// it offers none.
cKRAutoRef<cIKRDBRecord> RecordOf(cIKRUnknown* stream) {
    cKRAutoRef<cIKRDBRecord> record;
    stream->QueryInterface(cIKRDBRecord::kIID, record.ReceiveVoid());
    return record;
}

// The key mapping of the segment the record belongs to; null when there is none.
cKRAutoRef<cIKRResKeyMapper> MapperOf(cIKRDBRecord* record) {
    cKRAutoRef<cIKRResKeyMapper> mapper;
    if (record) record->QuerySegment(cIKRResKeyMapper::kIID, mapper.ReceiveVoid());
    return mapper;
}

}  // namespace

// The class inherits cIKRUnknown along more than one path, so the cast has to name the one to
// return.
cIKRUnknown* cKRResKeyListResource::Create() {
    return static_cast<cIKRResKeyList*>(new cKRResKeyListResource);
}

bool cKRResKeyListResource::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRResKeyList::kIID) return KRAnswerInterface<cIKRResKeyList>(this, out);
    if (iid == cIKRStreamable::kIID) return KRAnswerInterface<cIKRStreamable>(this, out);
    return cKRPersistResource::QueryInterface(iid, out);
}

bool cKRResKeyListResource::SaveAndFlush() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    cKRAutoRef<cIKRDBSegment> segment;
    if (!KRGetResourceManager(manager.Receive()) || !KRFindSaveSegment(manager, Key(), segment.Receive()))
        return false;
    // The flush comes after the save and is skipped when the save fails.
    return manager->SaveResource(this, Key(), segment) && segment->Flush();
}

bool cKRResKeyListResource::Write(cIKROStream* stream) {
    if (!stream) return false;
    cKRAutoRef<cIKRResKeyMapper> mapper = MapperOf(RecordOf(stream));
    stream->WriteUint32(kMagic);
    stream->WriteInt32(kVersion);
    stream->WriteUint32(static_cast<uint32_t>(mKeys.size()));
    for (const cKRResKey& key : mKeys) {
        // Mapping works on a copy, so the keys in memory keep their unmapped form. Without a
        // mapper the key is written as it is.
        cKRResKey stored = key;
        if (mapper) mapper->ToStoredKey(key, stored);
        // Read takes the words in this same order, with the high instance last because the older
        // form lacks it.
        for (uint32_t word : {stored.mType, stored.mGroup, stored.mInstance, stored.mHighInstance})
            stream->WriteUint32(word);
    }
    return !stream->HasFailed();
}

bool cKRResKeyListResource::Read(cIKRIStream* stream) {
    if (!stream) return false;
    cKRAutoRef<cIKRDBRecord> record = RecordOf(stream);
    if (!record) return false;
    cKRAutoRef<cIKRResKeyMapper> mapper = MapperOf(record);
    uint32_t first = 0, count = 0;
    int32_t version = 0;
    if (!stream->ReadUint32(first)) return false;
    // A first word other than the magic is itself the count and leaves version at 0: a first word
    // of 3 means three keys of 12 bytes, 36 in all.
    if (first == kMagic) {
        if (!stream->ReadInt32(version) || !stream->ReadUint32(count)) return false;
    } else {
        count = first;
    }
    const uint64_t keySize = version >= 2 ? 16 : 12;
    // The min keeps the subtraction from wrapping when the position lies past the end. With size
    // 100 and position 12, 88 bytes remain, so five 16-byte keys (80) pass and six (96) are
    // refused.
    const uint64_t remaining = uint64_t(record->GetSize()) - std::min(record->GetSize(), record->GetPosition());
    // The product is 64 bits wide, so a 32-bit count cannot overflow it. This check must precede
    // the assign, which allocates by count.
    if (count * keySize > remaining) {
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogWarning, "key list: count %u needs %llu bytes, %llu remain\n", unsigned(count),
                 static_cast<unsigned long long>(count * keySize), static_cast<unsigned long long>(remaining));
        mKeys.clear();
        return false;
    }
    mKeys.assign(count, cKRResKey());
    for (cKRResKey& key : mKeys) {
        stream->ReadUint32(key.mType);
        stream->ReadUint32(key.mGroup);
        stream->ReadUint32(key.mInstance);
        if (version >= 2) stream->ReadUint32(key.mHighInstance);
        cKRResKey mapped = key;
        // The key as read stays in place unless the mapper reports success.
        if (mapper && mapper->FromStoredKey(key, mapped)) key = mapped;
    }
    // The reads in the loop are not checked one by one; a failure among them shows up here.
    return !stream->HasFailed();
}

cIKRUnknown* cKRResKeyListResourceFactory::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cKRResKeyListResourceFactory);
}

bool cKRResKeyListResourceFactory::DoCreateResource(uint32_t, uint32_t iid, void** out) {
    cKRAutoRef<cKRResKeyListResource> list(new cKRResKeyListResource);
    return list->QueryInterface(iid, out);
}

bool cKRResKeyListResourceFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    cKRAutoRef<cIKRStreamable> list;
    cKRAutoRef<cIKRIStream> in;
    // The checks run left to right, so neither pointer is used before it is known to be non-null.
    return resource && stream && resource->QueryInterface(cIKRStreamable::kIID, list.ReceiveVoid()) &&
           stream->QueryInterface(cIKRIStream::kIID, in.ReceiveVoid()) && list->Read(in);
}

bool cKRResKeyListResourceFactory::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    cKRAutoRef<cIKRStreamable> list;
    return resource && stream && resource->QueryInterface(cIKRStreamable::kIID, list.ReceiveVoid()) &&
           list->Write(stream->GetOStream());
}
