/*
 * Checks keyed, reference-counted resources and the factory that builds them from database
 * records. The resource tests cover key words, interface queries and destruction on the last
 * release. The factory tests take a stored note from a memory record through creation and reading,
 * and write one back. Live-object counts and the factory's call counters serve as evidence: a live
 * count is taken before a step and compared after it, so a leaked object shows even when no
 * pointer to it is left.
 */
#include "framework/com/KRAutoRef.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "resdb/tests/NoteResource.h"

#include <gtest/gtest.h>

namespace {

constexpr cKRResKey kNoteKey{0x4e4f5445, 0x7f000001, 0x1234, 0xabcd};

// A record holding a stored note under kNoteKey, with the caller's reference.
cKRAutoRef<cMemoryTestRecord> NoteRecord(uint32_t value) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1, NoteBytes(value)));
    record->SetKey(kNoteKey);
    return record;
}

// The key words are type, group, instance and high instance. After the three setters run on
// kNoteKey, the first three read 1, 2, 3 while the high word is still 0xabcd.
TEST(PersistResource, KeyWordsRoundTripAndSettersLeaveTheHighWord) {
    cKRAutoRef<NoteResource> note(new NoteResource);
    cKRResKey out;
    EXPECT_EQ(*note->GetKey(&out), cKRResKey());
    // GetKey fills the caller's key and returns that same pointer, which is why its result can be
    // dereferenced directly in the other checks.
    EXPECT_EQ(note->GetKey(&out), &out);
    note->SetKey(kNoteKey);
    EXPECT_EQ(*note->GetKey(&out), kNoteKey);
    EXPECT_TRUE(note->SetType(1));
    EXPECT_TRUE(note->SetGroup(2));
    EXPECT_TRUE(note->SetInstance(3));
    EXPECT_EQ(*note->GetKey(&out), cKRResKey(1, 2, 3, 0xabcd));
    EXPECT_EQ(note->GetType(), 1u);
    EXPECT_EQ(note->GetGroup(), 2u);
    EXPECT_EQ(note->GetInstance(), 3u);
}

TEST(PersistResource, CountStartsAtZeroAndTheLastReleaseDestroys) {
    const int before = NoteResource::sLive;
    auto* note = new NoteResource;
    EXPECT_EQ(note->GetRefCount(), 0u);
    cIKRPersistResource* asResource = nullptr;
    ASSERT_TRUE(KRQueryInterface(static_cast<cKRPersistResource*>(note), &asResource));
    cINote* asNote = nullptr;
    ASSERT_TRUE(KRQueryInterface(asResource, &asNote));
    // The two successful queries each added one reference to a count that began at zero.
    EXPECT_EQ(note->GetRefCount(), 2u);
    void* none = nullptr;
    EXPECT_FALSE(asResource->QueryInterface(kUnansweredIID, &none));
    // The refused query above took no reference, so two releases are enough to go from 2 to 0.
    // After the second one the note is gone and just the static live count may be read.
    EXPECT_EQ(asNote->Release(), 1u);
    EXPECT_EQ(asResource->Release(), 0u);
    EXPECT_EQ(NoteResource::sLive, before);
}

TEST(PersistResourceFactory, CreateFromRecordReadsTheRecordUnderItsKey) {
    cKRAutoRef<NoteFactory> factory(new NoteFactory);
    // The stored value 77 differs from what the other tests use, so finding it in the note shows
    // it came from this record.
    auto record = NoteRecord(77);
    cKRAutoRef<cINote> note;
    ASSERT_TRUE(factory->CreateFromRecordDefault(static_cast<cIKRDBRecord*>(record.Get()), cINote::kIID,
                                                 note.ReceiveVoid()));
    EXPECT_EQ(note->GetValue(), 77u);
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(KRQueryInterface(note.Get(), resource.Receive()));
    cKRResKey key;
    EXPECT_EQ(*resource->GetKey(&key), kNoteKey);
    // Only the caller's two references keep it.
    EXPECT_EQ(resource->GetRefCount(), 2u);
    // Without creation values the factory never goes through CreateResource.
    EXPECT_EQ(factory->createResourceCalls, 0);
    EXPECT_EQ(factory->doCreateCalls, 1);
}

TEST(PersistResourceFactory, CreationValuesGoThroughCreateResource) {
    cKRAutoRef<NoteFactory> factory(new NoteFactory);
    auto record = NoteRecord(5);
    cKRAutoRef<cINote> note;
    ASSERT_TRUE(factory->CreateFromRecord(static_cast<cIKRDBRecord*>(record.Get()), cINote::kIID,
                                          note.ReceiveVoid(), 9, 0));
    // Passing creation values 9 and 0 sends the factory through CreateResource, which sees 9 as
    // its first value.
    EXPECT_EQ(factory->createResourceCalls, 1);
    EXPECT_EQ(factory->lastValue1, 9u);
}

// Neither a missing interface nor a failed read may leave a resource alive.
TEST(PersistResourceFactory, FailedCreationLeavesNoLiveResource) {
    cKRAutoRef<NoteFactory> factory(new NoteFactory);
    const int before = NoteResource::sLive;
    struct Case {
        const char* name;
        uint32_t iid;
        bool failRead;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"interface the resource does not answer", kUnansweredIID, false, NoteBytes(1)},
        {"read refused by the factory", cINote::kIID, true, NoteBytes(1)},
        {"record too short", cINote::kIID, false, {1, 2}},
    };
    for (const Case& c : cases) {
        // One factory serves all the cases, so the switch is set on each pass and a refusal does
        // not carry over into the next case.
        factory->failReads = c.failRead;
        cKRAutoRef<cMemoryTestRecord> record;
        // The third case has two bytes, fewer than the note's stored value needs, so the read
        // itself runs out of data.
        record.Adopt(new cMemoryTestRecord(1, c.bytes));
        void* out = nullptr;
        EXPECT_FALSE(factory->CreateFromRecordDefault(static_cast<cIKRDBRecord*>(record.Get()), c.iid, &out))
            << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
        EXPECT_EQ(NoteResource::sLive, before) << c.name;
    }
}

// A record that answers no stream: reading and writing through it must fail.
class StreamlessRecord final : public cIKRDBRecord {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // Any other interface id, the stream's included, is refused and out is left as it was.
        if (iid != cIKRUnknown::kIID && iid != cIKRDBRecord::kIID) return false;
        *out = static_cast<cIKRDBRecord*>(this);
        return true;
    }
    // The test keeps this object on the stack, so references are not counted and Release never
    // deletes it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    const cKRResKey* GetKey() override { return &mKey; }
    void SetKey(const cKRResKey& key) override { mKey = key; }
    uint8_t GetAccessMode() override { return 3; }
    bool Close() override { return false; }
    bool Abort() override { return false; }
    bool Read(void*, uint32_t) override { return false; }
    bool Write(const void*, uint32_t) override { return false; }
    uint32_t GetSize() override { return 0; }
    bool SetSize(uint32_t) override { return false; }
    uint32_t GetPosition() override { return 0; }
    bool SeekAbsolute(uint32_t) override { return false; }
    bool SeekRelative(int32_t) override { return false; }
    bool QuerySegment(uint32_t, void**) override { return false; }
    void SetSegment(cIKRDBSegment*) override {}
    bool TestFlags(uint8_t) override { return false; }
    void SetFlags(uint8_t, bool) override {}
    void SetAccessMode(uint8_t) override {}

private:
    cKRResKey mKey;
};

TEST(PersistResourceFactory, ReadAndWriteNeedARecordStream) {
    cKRAutoRef<NoteFactory> factory(new NoteFactory);
    cKRAutoRef<cIKRPersistResource> note;
    ASSERT_TRUE(factory->CreateResource(1, cIKRPersistResource::kIID, note.ReceiveVoid(), 0, 0));
    NoteFactory::AsNote(note)->SetValue(0x01020304);

    StreamlessRecord streamless;
    EXPECT_FALSE(factory->ReadResource(note, &streamless));
    EXPECT_FALSE(factory->WriteResource(note, &streamless));
    // Both calls must give up before they reach the factory's own read and write steps, which
    // would have raised these counters.
    EXPECT_EQ(factory->reads + factory->writes, 0);

    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1));
    // The same note is written to a record that does have a stream, which shows that the missing
    // stream caused the failures above. The four bytes of 0x01020304 all differ, so a wrong byte
    // order would show.
    ASSERT_TRUE(factory->WriteResource(note, static_cast<cIKRDBRecord*>(record.Get())));
    EXPECT_EQ(record->Bytes(), NoteBytes(0x01020304));
}

TEST(PersistResourceFactory, ReleaseBelowTwoDestroys) {
    const int before = NoteFactory::sLive;
    auto* factory = new NoteFactory;
    EXPECT_EQ(factory->AddRef(), 1u);
    EXPECT_EQ(factory->AddRef(), 2u);
    // Going from 2 to 1 leaves the factory alive, so its count can still be read. The next release
    // returns 0 and destroys it, after which the pointer must not be used.
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(factory->GetRefCount(), 1u);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(NoteFactory::sLive, before);
}

}  // namespace
