#pragma once
#include "framework/com/KRUnknownSelfEnding.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/types/KRResKey.h"

#include <atomic>
#include <cstdint>

class cKRString;
class cIKRResKeyFilter;
class cIKRResKeyConverter;
class cIKRDBRecord;

// Record access modes of OpenRecord: a bit set.
inline constexpr uint32_t kKRDBAccessRead = 1;
inline constexpr uint32_t kKRDBAccessWrite = 2;

// One store of records addressed by resource keys. The record operations take the
// segment's re-entrant lock; Lock/Unlock let a caller hold it across several of them.
class cIKRDBSegment : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x656b8f0c;

    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool Open(bool read, bool write) = 0;
    // Two option bytes whose meaning belongs to the concrete segment.
    virtual bool SetOpenOptions(uint8_t option1, uint8_t option2) = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsOpenForWrite() = 0;
    virtual bool Close() = 0;
    // Writes pending changes and stays open.
    virtual bool Flush() = 0;
    virtual bool GetPath(cKRString& path) = 0;
    virtual bool SetPath(const cKRString& path) = 0;
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
    virtual uint32_t GetSegmentID() = 0;
    virtual bool SetSegmentID(const uint32_t& id) = 0;
    // Not locked: called while one thread sets the segment up.
    virtual void SetCacheSegment(cIKRDBSegment* cacheSegment) = 0;

    // Counts (and appends to list when not null) every key the filter accepts.
    virtual uint32_t GetRecordCount(cIKRResKeyFilter* filter) = 0;
    virtual uint32_t GetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) = 0;
    virtual bool HasRecord(const cKRResKey& key) = 0;
    // Size in bytes, -1 when unknown.
    virtual int32_t GetRecordSize(const cKRResKey& key) = 0;
    // access: kKRDBAccessRead and/or kKRDBAccessWrite. The record comes with a reference.
    virtual bool OpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) = 0;
    virtual bool CreateRecord(const cKRResKey& key, cIKRDBRecord** record) = 0;
    // Stores a written record's bytes and detaches it.
    virtual bool CloseRecord(cIKRDBRecord* record) = 0;
    // Detaches a record without storing anything.
    virtual bool AbortRecord(cIKRDBRecord* record) = 0;
    virtual bool DeleteRecord(const cKRResKey& key) = 0;
    // Null buffer: size := 0, returns the record size. Otherwise copies at most size bytes,
    // size := bytes copied, returns it. -1 (size 0) when the record cannot be read.
    virtual int32_t ReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) = 0;
    virtual bool WriteRecord(const cKRResKey& key, const void* data, uint32_t size) = 0;
    // Change stamps: 0 means unknown (do not trust a cache).
    virtual uint32_t GetSegmentStamp() = 0;
    virtual bool GetRecordStamp(const cKRResKey& key, uint32_t& stamp) = 0;
    virtual void SetKeyConverter(cIKRResKeyConverter* converter) = 0;
    virtual bool GetKeyConverter(cIKRResKeyConverter** converter) = 0;
};

// Base of every concrete segment: reference count, the lock, the cache segment and key
// converter references, and the locked front of every record operation. Concrete
// segments override the Do operations only.
class cKRDBSegment : public cKRUnknownSelfEndingOfMT<cIKRDBSegment> {
public:
    cKRDBSegment();
    cKRDBSegment(const cKRDBSegment&) = delete;
    cKRDBSegment& operator=(const cKRDBSegment&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Shutdown() override;
    bool Lock() override;
    bool Unlock() override;
    void SetCacheSegment(cIKRDBSegment* cacheSegment) override;

    uint32_t GetRecordCount(cIKRResKeyFilter* filter) override;
    uint32_t GetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) override;
    bool HasRecord(const cKRResKey& key) override;
    int32_t GetRecordSize(const cKRResKey& key) override;
    bool OpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) override;
    bool CreateRecord(const cKRResKey& key, cIKRDBRecord** record) override;
    bool CloseRecord(cIKRDBRecord* record) override;
    bool AbortRecord(cIKRDBRecord* record) override;
    bool DeleteRecord(const cKRResKey& key) override;
    int32_t ReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) override;
    bool WriteRecord(const cKRResKey& key, const void* data, uint32_t size) override;
    uint32_t GetSegmentStamp() override;
    bool GetRecordStamp(const cKRResKey& key, uint32_t& stamp) override;
    void SetKeyConverter(cIKRResKeyConverter* converter) override;
    bool GetKeyConverter(cIKRResKeyConverter** converter) override;

    // Deletes the object; concrete segments close and shut down first.
    virtual void Destroy();

    // The lock itself, for cKRAutoLock and for code that holds it across calls.
    cBQCriticalSection& SegmentLock() { return mLock; }

protected:
    ~cKRDBSegment() override;
    // The last reference ends the segment through Destroy, which derived segments replace.
    void EndOfLife() override { Destroy(); }

    virtual bool DoHasRecord(const cKRResKey& key) = 0;
    virtual int32_t DoGetRecordSize(const cKRResKey& key) = 0;
    virtual bool DoOpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) = 0;
    virtual bool DoCreateRecord(const cKRResKey& key, cIKRDBRecord** record) = 0;
    virtual bool DoCloseRecord(cIKRDBRecord* record) = 0;
    virtual bool DoAbortRecord(cIKRDBRecord* record) = 0;
    virtual bool DoDeleteRecord(const cKRResKey& key) = 0;
    virtual int32_t DoReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) = 0;
    virtual bool DoWriteRecord(const cKRResKey& key, const void* data, uint32_t size) = 0;
    virtual uint32_t DoGetRecordCount(cIKRResKeyFilter* filter) = 0;
    virtual uint32_t DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) = 0;
    virtual uint32_t DoGetSegmentStamp();
    virtual bool DoGetRecordStamp(const cKRResKey& key, uint32_t& stamp);
    virtual void DoSetKeyConverter(cIKRResKeyConverter* converter);
    virtual bool DoGetKeyConverter(cIKRResKeyConverter** converter);

    // A converter that is part of the segment itself: kept without a reference, which
    // would keep the segment alive through itself.
    void SetOwnKeyConverter(cIKRResKeyConverter* converter);
    cIKRDBSegment* CacheSegment() const { return mCacheSegment; }
    cIKRResKeyConverter* KeyConverter() const { return mKeyConverter; }

private:
    cBQCriticalSection mLock;
    cIKRDBSegment* mCacheSegment = nullptr;
    cIKRResKeyConverter* mKeyConverter = nullptr;
    bool mOwnConverter = false;

    void DropKeyConverter();
};

// Holds a segment's lock for the length of a scope (Lock at construction, Unlock at
// destruction); no reference is added.
class cKRDBSegmentLock {
public:
    explicit cKRDBSegmentLock(cIKRDBSegment* segment) : mSegment(segment) {
        if (mSegment) mSegment->Lock();
    }
    ~cKRDBSegmentLock() {
        if (mSegment) mSegment->Unlock();
    }
    cKRDBSegmentLock(const cKRDBSegmentLock&) = delete;
    cKRDBSegmentLock& operator=(const cKRDBSegmentLock&) = delete;

private:
    cIKRDBSegment* mSegment;
};
