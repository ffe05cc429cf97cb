/*
 * Checks the public, locking side of the segment base class by running it over a small in-memory
 * segment. Public calls such as WriteRecord take the lock and pass on to the Do methods, which
 * work on a map here, several of them checking that the lock is held. A destroy counter that
 * belongs to the test, not to the segment, shows when the last reference has gone. The tests cover
 * reference counting, the record calls and key converter as one caller sees them, and two threads
 * that write and list at once.
 */
#include "framework/com/KRResKeyFilter.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

// A segment over a map, enough to exercise the base class's locked front.
class MapSegment final : public cKRDBSegment {
public:
    explicit MapSegment(int* destroyed) : mDestroyed(destroyed) {}
    bool Init() override { return true; }
    bool Open(bool, bool) override { return true; }
    bool SetOpenOptions(uint8_t, uint8_t) override { return true; }
    bool IsOpen() override { return true; }
    bool IsOpenForWrite() override { return true; }
    bool Close() override { return true; }
    bool Flush() override { return true; }
    bool GetPath(cKRString&) override { return false; }
    bool SetPath(const cKRString&) override { return false; }
    uint32_t GetSegmentID() override { return 0; }
    bool SetSegmentID(const uint32_t&) override { return true; }
    // Runs when the count reaches 0. The AddRef and Release below take it to 1 and back to 0, so a
    // base class that reacted to that second zero would enter here again and push the counter past
    // 1. The base call comes last because no member is touched after it.
    void Destroy() override {
        ++*mDestroyed;
        // Taking and dropping references while being destroyed must not start again.
        AddRef();
        Release();
        cKRDBSegment::Destroy();
    }
    // Checks that the caller holds the lock: the count is above 0 for the holder.
    void CheckHeld() { EXPECT_GT(SegmentLock().GetLockCount(), 0); }

protected:
    bool DoHasRecord(const cKRResKey& key) override { CheckHeld(); return mRecords.count(key) != 0; }
    // A missing key gives -1, so that it differs from a record that exists with 0 bytes.
    int32_t DoGetRecordSize(const cKRResKey& key) override {
        auto it = mRecords.find(key);
        return it == mRecords.end() ? -1 : int32_t(it->second.size());
    }
    bool DoOpenRecord(const cKRResKey&, cIKRDBRecord**, uint32_t) override { return false; }
    bool DoCreateRecord(const cKRResKey&, cIKRDBRecord**) override { return false; }
    bool DoCloseRecord(cIKRDBRecord*) override { return false; }
    bool DoAbortRecord(cIKRDBRecord*) override { return false; }
    bool DoDeleteRecord(const cKRResKey& key) override { return mRecords.erase(key) != 0; }
    // On entry size is the capacity of the buffer, on return the number of bytes copied. A missing
    // key gives -1 and a null buffer gives the stored length, both with size set to 0. With 5
    // bytes stored and a capacity of 3, it copies 3 and returns 3.
    int32_t DoReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) override {
        CheckHeld();
        auto it = mRecords.find(key);
        const uint32_t capacity = size;
        size = 0;
        if (it == mRecords.end()) return -1;
        if (!buffer) return int32_t(it->second.size());
        size = std::min<uint32_t>(capacity, uint32_t(it->second.size()));
        std::copy_n(it->second.begin(), size, static_cast<uint8_t*>(buffer));
        return int32_t(size);
    }
    bool DoWriteRecord(const cKRResKey& key, const void* data, uint32_t size) override {
        CheckHeld();
        const auto* bytes = static_cast<const uint8_t*>(data);
        mRecords[key].assign(bytes, bytes + size);
        return true;
    }
    uint32_t DoGetRecordCount(cIKRResKeyFilter* filter) override { return DoGetRecordKeys(nullptr, filter); }
    // Appends to the list without clearing it first, and a null filter accepts every key. With a
    // null list it only counts, which is how DoGetRecordCount uses it.
    uint32_t DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) override {
        CheckHeld();
        uint32_t count = 0;
        for (const auto& [key, bytes] : mRecords) {
            if (filter && !filter->IsAccepted(&key)) continue;
            if (list) list->push_back(key);
            ++count;
        }
        return count;
    }

private:
    int* mDestroyed;
    std::map<cKRResKey, std::vector<uint8_t>> mRecords;
};

class RejectAll final : public cKRResKeyFilter {
public:
    bool IsAccepted(const cKRResKey*) override { return false; }
};

// Counts references but never deletes itself, so it can live on the test's stack and mCount can
// still be read after the last Release.
class CountedConverter final : public cIKRResKeyConverter {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override { return --mCount; }
    bool ToStoredKey(const cKRResKey& in, cKRResKey& out) override { out = in; return true; }
    bool FromStoredKey(const cKRResKey& in, cKRResKey& out) override { out = in; return true; }
    uint32_t GetGroupValue() override { return 0; }
    void SetGroupValue(uint32_t) override {}
    uint32_t mCount = 0;
};

}  // namespace

// A new segment starts with a count of 0, so the first AddRef returns 1. The final check also
// covers the extra AddRef and Release made inside Destroy.
TEST(SegmentBase, LastReleaseDestroysOnce) {
    int destroyed = 0;
    auto* segment = new MapSegment(&destroyed);
    EXPECT_EQ(segment->AddRef(), 1u);
    EXPECT_EQ(segment->AddRef(), 2u);
    EXPECT_EQ(segment->Release(), 1u);
    EXPECT_EQ(segment->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(SegmentBase, LockedFrontAndReferenceHolders) {
    int destroyed = 0;
    auto* segment = new MapSegment(&destroyed);
    segment->AddRef();
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(segment->WriteRecord({1, 2, 3}, bytes, 5));
    // The 99 is there to be overwritten: a null buffer asks for the length only, and size must
    // come back as 0.
    uint32_t size = 99;
    EXPECT_EQ(segment->ReadRecord({1, 2, 3}, nullptr, size), 5);
    EXPECT_EQ(size, 0u);
    uint8_t out[5];
    // The call above left size at 0, which would be read as a capacity of 0, so it has to be set
    // again.
    size = 5;
    EXPECT_EQ(segment->ReadRecord({1, 2, 3}, out, size), 5);
    // Starts with one unrelated key, so that the size of 1 below shows the filtered call neither
    // added to the list nor cleared it.
    cKRResKeyList keys{cKRResKey(9, 9, 9)};
    EXPECT_EQ(segment->GetRecordKeys(nullptr, nullptr), 1u);
    RejectAll reject;
    // Keeps the count of this stack object above zero if a callee takes a reference and drops it
    // again.
    reject.AddRef();
    EXPECT_EQ(segment->GetRecordKeys(&keys, &reject), 0u);
    EXPECT_EQ(keys.size(), 1u);
    uint32_t stamp = 7;
    // MapSegment supplies no stamps, so this is the base class's answer: 0 for a record that
    // exists and failure for one that does not.
    EXPECT_TRUE(segment->GetRecordStamp({1, 2, 3}, stamp));
    EXPECT_EQ(stamp, 0u);
    EXPECT_FALSE(segment->GetRecordStamp({1, 2, 4}, stamp));

    CountedConverter converter;
    segment->SetKeyConverter(&converter);
    // Setting the same converter again must leave exactly one reference, neither adding a second
    // nor dropping the first.
    segment->SetKeyConverter(&converter);
    EXPECT_EQ(converter.mCount, 1u);
    cIKRResKeyConverter* held = nullptr;
    // The getter hands out a reference of its own, which the caller has to release.
    EXPECT_TRUE(segment->GetKeyConverter(&held));
    EXPECT_EQ(converter.mCount, 2u);
    held->Release();
    // Shutdown gives up the converter while the segment itself is still referenced, and from then
    // on the getter fails.
    EXPECT_TRUE(segment->Shutdown());
    EXPECT_EQ(converter.mCount, 0u);
    EXPECT_FALSE(segment->GetKeyConverter(&held));
    segment->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(SegmentBase, TwoThreadsAndAHeldLock) {
    int destroyed = 0;
    auto* segment = new MapSegment(&destroyed);
    segment->AddRef();
    std::atomic<int> bad{0};
    auto work = [&](uint32_t group) {
        for (uint32_t i = 0; i < 300; ++i) {
            // The value can be worked out from the key alone: group 2 and instance 5 give 2005.
            // Since i stays below 1000, the two groups never share a value.
            const uint32_t value = group * 1000 + i;
            segment->WriteRecord({1, group, i}, &value, 4);
            // Holding the lock across a list and the reads keeps them consistent.
            segment->Lock();
            cKRResKeyList keys;
            // The public calls lock by themselves, so calling them here takes the lock a second
            // time on the same thread. The lock must allow that, or this would hang.
            const uint32_t count = segment->GetRecordKeys(&keys, nullptr);
            for (const auto& key : keys) {
                uint32_t got = 0, size = 4;
                if (segment->ReadRecord(key, &got, size) != 4 || got != key.mGroup * 1000 + key.mInstance) ++bad;
            }
            if (count != keys.size()) ++bad;
            segment->Unlock();
        }
    };
    std::thread a(work, 1), b(work, 2);
    // Both threads use locals of this test by reference, so they have to end before the results
    // are read and the segment is released. Each wrote 300 keys under its own group, which makes
    // 600.
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(segment->GetRecordCount(nullptr), 600u);
    segment->Release();
}
