/*
 * Puts one lock in front of every record operation: each public call takes the segment's lock and
 * hands over to the matching Do operation, so a derived segment's code runs with the lock already
 * held. The cache segment and the key converter are kept as counted references, except for a
 * converter that is part of the segment, which a flag marks as uncounted. Shutdown and the
 * destructor both drop the two, and the second to run finds empty pointers.
 */
#include "resdb/segments/KRDBSegment.h"

#include "framework/threads/KRAutoLock.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <utility>

cKRDBSegment::cKRDBSegment() = default;

void cKRDBSegment::DropKeyConverter() {
    // The member is emptied before Release runs, so code reached from that release finds no
    // converter instead of a dying one. An own converter is just forgotten, and its flag cleared
    // for the next one.
    auto* converter = std::exchange(mKeyConverter, nullptr);
    if (converter && !std::exchange(mOwnConverter, false)) converter->Release();
}

void cKRDBSegment::SetOwnKeyConverter(cIKRResKeyConverter* converter) {
    cKRAutoLock hold(mLock);
    DropKeyConverter();
    mKeyConverter = converter;
    mOwnConverter = converter != nullptr;
}

cKRDBSegment::~cKRDBSegment() {
    DropKeyConverter();
    if (auto* cache = std::exchange(mCacheSegment, nullptr)) cache->Release();
}

bool cKRDBSegment::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRDBSegment::kIID) {
        return KRAnswerInterface<cIKRDBSegment>(this, out);
    }
    return false;
}

void cKRDBSegment::Destroy() { delete this; }

bool cKRDBSegment::Shutdown() {
    DropKeyConverter();
    if (auto* cache = std::exchange(mCacheSegment, nullptr)) cache->Release();
    return true;
}

bool cKRDBSegment::Lock() {
    mLock.Lock();
    return true;
}

bool cKRDBSegment::Unlock() {
    mLock.Unlock();
    return true;
}

void cKRDBSegment::SetCacheSegment(cIKRDBSegment* cacheSegment) {
    if (cacheSegment == mCacheSegment) return;
    // The new reference is taken before the old one is released, so an object kept alive only
    // through the old segment survives the switch.
    if (cacheSegment) cacheSegment->AddRef();
    if (auto* old = std::exchange(mCacheSegment, cacheSegment)) old->Release();
}

uint32_t cKRDBSegment::GetRecordCount(cIKRResKeyFilter* filter) {
    cKRAutoLock hold(mLock);
    return DoGetRecordCount(filter);
}

uint32_t cKRDBSegment::GetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) {
    cKRAutoLock hold(mLock);
    return DoGetRecordKeys(list, filter);
}

bool cKRDBSegment::HasRecord(const cKRResKey& key) {
    cKRAutoLock hold(mLock);
    return DoHasRecord(key);
}

int32_t cKRDBSegment::GetRecordSize(const cKRResKey& key) {
    cKRAutoLock hold(mLock);
    return DoGetRecordSize(key);
}

bool cKRDBSegment::OpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) {
    cKRAutoLock hold(mLock);
    return DoOpenRecord(key, record, access);
}

bool cKRDBSegment::CreateRecord(const cKRResKey& key, cIKRDBRecord** record) {
    cKRAutoLock hold(mLock);
    return DoCreateRecord(key, record);
}

bool cKRDBSegment::CloseRecord(cIKRDBRecord* record) {
    cKRAutoLock hold(mLock);
    return DoCloseRecord(record);
}

bool cKRDBSegment::AbortRecord(cIKRDBRecord* record) {
    cKRAutoLock hold(mLock);
    return DoAbortRecord(record);
}

bool cKRDBSegment::DeleteRecord(const cKRResKey& key) {
    cKRAutoLock hold(mLock);
    return DoDeleteRecord(key);
}

int32_t cKRDBSegment::ReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) {
    cKRAutoLock hold(mLock);
    return DoReadRecord(key, buffer, size);
}

bool cKRDBSegment::WriteRecord(const cKRResKey& key, const void* data, uint32_t size) {
    cKRAutoLock hold(mLock);
    return DoWriteRecord(key, data, size);
}

uint32_t cKRDBSegment::GetSegmentStamp() {
    cKRAutoLock hold(mLock);
    return DoGetSegmentStamp();
}

bool cKRDBSegment::GetRecordStamp(const cKRResKey& key, uint32_t& stamp) {
    cKRAutoLock hold(mLock);
    return DoGetRecordStamp(key, stamp);
}

void cKRDBSegment::SetKeyConverter(cIKRResKeyConverter* converter) {
    cKRAutoLock hold(mLock);
    DoSetKeyConverter(converter);
}

bool cKRDBSegment::GetKeyConverter(cIKRResKeyConverter** converter) {
    cKRAutoLock hold(mLock);
    return DoGetKeyConverter(converter);
}

uint32_t cKRDBSegment::DoGetSegmentStamp() { return 0; }

bool cKRDBSegment::DoGetRecordStamp(const cKRResKey& key, uint32_t& stamp) {
    // For segments without stamps of their own: an existing record answers true with stamp 0, a
    // missing one answers false and leaves stamp untouched.
    if (!DoHasRecord(key)) return false;
    stamp = 0;
    return true;
}

void cKRDBSegment::DoSetKeyConverter(cIKRResKeyConverter* converter) {
    // Setting the current converter again changes nothing. This also keeps an own converter
    // uncounted, where going on would turn it into a counted reference to a part of the segment.
    if (converter == mKeyConverter) return;
    if (converter) converter->AddRef();
    DropKeyConverter();
    mKeyConverter = converter;
}

bool cKRDBSegment::DoGetKeyConverter(cIKRResKeyConverter** converter) {
    if (!converter || !mKeyConverter) return false;
    // The caller receives a reference of its own and has to release it.
    mKeyConverter->AddRef();
    *converter = mKeyConverter;
    return true;
}
