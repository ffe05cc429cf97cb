/*
 * Keeps records as byte vectors in a map from key to bytes, behind the ordinary segment interface.
 * Opening a record copies its bytes into a test record; closing a writable one copies them back
 * into the map, while aborting drops them, so an edit becomes visible to others at close. Tests
 * fill and inspect the map directly with Put, Get and Holds, and use the public counters and
 * settings to watch and steer the segment. The protected Do methods carry the record operations
 * for the base class.
 */
#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRResKeyFilter.h"
#include "framework/text/KRString.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

// A segment over a map of byte vectors, counting how often it is asked for records, so
// tests can see which segment served a request and that a cached one touched none.
class MemorySegment final : public cKRDBSegment {
public:
    explicit MemorySegment(uint32_t id = 0) : mId(id) {}

    // Answers the converter a test gave it, besides the segment interfaces.
    bool QueryInterface(uint32_t iid, void** out) override {
        // With no converter set the request falls through to the base class like any other id.
        if (iid == cIKRResKeyConverter::kIID && converter) return KRAnswerInterface<cIKRResKeyConverter>(converter.Get(), out);
        return cKRDBSegment::QueryInterface(iid, out);
    }

    bool Init() override { return true; }
    bool Open(bool, bool) override { return true; }
    bool SetOpenOptions(uint8_t, uint8_t) override { return true; }
    // No open state is kept, so this stays true even after Close, which merely counts its calls.
    bool IsOpen() override { return true; }
    bool IsOpenForWrite() override { return true; }
    bool Close() override {
        ++closes;
        return true;
    }
    bool Shutdown() override {
        ++shutdowns;
        return cKRDBSegment::Shutdown();
    }
    bool Flush() override {
        // Counts the call even when flushResult is set to make it fail.
        ++flushes;
        return flushResult;
    }
    // The path a test gave it; false while it has none.
    bool GetPath(cKRString& out) override {
        out = path;
        return !path.IsEmpty();
    }
    // Refuses, so that the path changes just where a test assigns the public field.
    bool SetPath(const cKRString&) override { return false; }
    uint32_t GetSegmentID() override { return mId; }
    bool SetSegmentID(const uint32_t& id) override {
        mId = id;
        return true;
    }

    void Put(const cKRResKey& key, std::vector<uint8_t> bytes) { mRecords[key] = std::move(bytes); }
    // The stored bytes of key; empty when absent.
    std::vector<uint8_t> Get(const cKRResKey& key) const {
        // Uses find rather than the index operator, which would add an empty record for a missing
        // key and make Holds true.
        auto it = mRecords.find(key);
        return it == mRecords.end() ? std::vector<uint8_t>{} : it->second;
    }
    bool Holds(const cKRResKey& key) const { return mRecords.count(key) != 0; }
    // Record requests of any kind since construction.
    int Touches() const { return hasRecordCalls + openCalls + createCalls; }

    std::atomic<int> hasRecordCalls{0}, openCalls{0}, createCalls{0}, closeCalls{0}, abortCalls{0};
    cKRAutoRef<cIKRResKeyConverter> converter;
    // Keys of the records opened, in order (records may be opened from any thread).
    std::vector<cKRResKey> OpenedKeys() {
        std::lock_guard<std::mutex> hold(mOpenedLock);
        return mOpened;
    }
    int closes = 0, shutdowns = 0, flushes = 0;
    cKRString path;
    bool flushResult = true;

protected:
    bool DoHasRecord(const cKRResKey& key) override {
        ++hasRecordCalls;
        return Holds(key);
    }
    int32_t DoGetRecordSize(const cKRResKey& key) override {
        auto it = mRecords.find(key);
        // -1 means absent, which keeps a missing record apart from an empty one of size 0.
        return it == mRecords.end() ? -1 : int32_t(it->second.size());
    }
    bool DoOpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) override {
        ++openCalls;
        {
            // Noted before the lookup, so a key that turns out to be missing is listed too.
            std::lock_guard<std::mutex> hold(mOpenedLock);
            mOpened.push_back(key);
        }
        auto it = mRecords.find(key);
        if (it == mRecords.end()) return false;
        *record = MakeRecord(key, it->second, access);
        return true;
    }
    bool DoCreateRecord(const cKRResKey& key, cIKRDBRecord** record) override {
        // The new record starts empty and is not in the map yet; it appears there when it is
        // closed.
        ++createCalls;
        *record = MakeRecord(key, {}, kKRDBAccessRead | kKRDBAccessWrite);
        return true;
    }
    bool DoCloseRecord(cIKRDBRecord* record) override {
        ++closeCalls;
        // The cast relies on MakeRecord being the source of the records this segment hands out.
        auto* memory = static_cast<cMemoryTestRecord*>(record);
        // A record opened for reading alone is not stored back. The bytes, key and access mode are
        // taken before Detach, while the record still belongs to the segment.
        if (memory->GetAccessMode() & kKRDBAccessWrite) mRecords[*record->GetKey()] = memory->Bytes();
        memory->Detach();
        return true;
    }
    bool DoAbortRecord(cIKRDBRecord* record) override {
        // The map is left as it was, so an aborted new record never shows up in it.
        ++abortCalls;
        static_cast<cMemoryTestRecord*>(record)->Detach();
        return true;
    }
    bool DoDeleteRecord(const cKRResKey& key) override { return mRecords.erase(key) != 0; }
    // Direct reads fail for every key, with the size set to 0; contents are reached through an
    // opened record.
    int32_t DoReadRecord(const cKRResKey&, void*, uint32_t& size) override {
        size = 0;
        return -1;
    }
    bool DoWriteRecord(const cKRResKey& key, const void* data, uint32_t size) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Replaces the whole content, and creates the entry if the key is new.
        mRecords[key].assign(bytes, bytes + size);
        return true;
    }
    // Counts with the same loop that lists the keys, passing no list, so the two results agree for
    // the same filter.
    uint32_t DoGetRecordCount(cIKRResKeyFilter* filter) override { return DoGetRecordKeys(nullptr, filter); }
    uint32_t DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) override {
        uint32_t count = 0;
        for (const auto& entry : mRecords) {
            // A null filter accepts every key. Found keys are appended; the list is not cleared
            // first.
            if (filter && !filter->IsAccepted(&entry.first)) continue;
            if (list) list->push_back(entry.first);
            ++count;
        }
        return count;
    }

private:
    cIKRDBRecord* MakeRecord(const cKRResKey& key, std::vector<uint8_t> bytes, uint32_t access) {
        // The test record starts with one reference: the caller's.
        auto* record = new cMemoryTestRecord(1, std::move(bytes));
        record->SetKey(key);
        record->SetSegment(this);
        // Replaces the mode 3 that the record's constructor sets. DoCloseRecord later decides by
        // this value whether to store the bytes.
        record->SetAccessMode(uint8_t(access));
        return static_cast<cIKRDBRecord*>(record);
    }

    uint32_t mId;
    // Guards mOpened alone. The map has no lock, so change it while no other thread is using the
    // segment.
    std::mutex mOpenedLock;
    std::vector<cKRResKey> mOpened;
    std::map<cKRResKey, std::vector<uint8_t>, cKRResKeyLess> mRecords;
};
