/*
 * Covers in-memory records, first on their own and then as source and target of the generic
 * resource factory. A memory record is one buffer with a base offset: the bytes before the offset
 * form a header that can supply a name, and positions and sizes count from the offset. In the
 * factory tests the type in a record's key picks the class, and the new object then reads itself
 * from the record. The table from types to classes outlives a single test, so the fixture extends
 * it just once per process.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRStream.h"
#include "framework/text/KRString.h"
#include "resdb/segments/KRDBMemoryRecord.h"
#include "resdb/persist/KRGenericResourceFactory.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRStringSetResourceFactory.h"
#include "resdb/packagesets/NQPersistSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes all the bytes while the base offset is still 0 and moves the offset afterwards, so the
// first baseOffset bytes become the header. The position is set last because it is relative to the
// offset.
cKRAutoRef<cKRDBMemoryRecord> NewRecord(const std::string& bytes, uint32_t baseOffset = 0) {
    cKRAutoRef<cKRDBMemoryRecord> record(new cKRDBMemoryRecord);
    if (!bytes.empty()) record->WriteBytes(bytes.data(), uint32_t(bytes.size()));
    record->SetBaseOffset(baseOffset);
    record->SetPosition(0);
    return record;
}

TEST(MemoryRecord, ReadStringMovesToAnEvenPositionAndNeedsATerminatorInsideTheRecord) {
    struct Case {
        std::string bytes;
        uint32_t start;
        bool ok;
        std::string text;
        uint32_t position;  // after the read (when ok)
    };
    // The position after a read is the one behind the terminator, rounded up to even. "abc" and
    // its zero end at 4, which stays 4. "abcd" from 6 ends at 11 and moves to 12, one past the 11
    // bytes written. An empty text ends at 1 and moves to 2.
    const Case cases[] = {
        {std::string("abc\0xy", 6), 0, true, "abc", 4},
        {std::string("xxxxxxabcd\0", 11), 6, true, "abcd", 12},
        {std::string("\0\0", 2), 0, true, "", 2},
        {"abcd", 0, false, "", 0},  // no terminator before the written end
        {std::string("ab\0", 3), 3, false, "", 0},  // at the end
    };
    for (const Case& c : cases) {
        auto record = NewRecord(c.bytes);
        record->SetPosition(c.start);
        cKRString text;
        EXPECT_EQ(record->ReadString(static_cast<cIKRString&>(text)), c.ok) << c.start;
        EXPECT_EQ(record->HasFailed(), !c.ok);
        // Text and position after a refused read are not pinned down by this test.
        if (!c.ok) continue;
        EXPECT_EQ(text.ToStdString(), c.text);
        EXPECT_EQ(record->GetPosition(), c.position);
    }
}

TEST(MemoryRecord, NameComesFromTheHeaderCutAtTheBaseOffset) {
    cKRString name;
    // The offset splits the 12 bytes into the header "Long" and 8 bytes of data, so the name stops
    // at 4 without any terminator.
    auto cut = NewRecord("LongNameData", 4);
    ASSERT_TRUE(cut->GetName(name));
    EXPECT_EQ(name.ToStdString(), "Long");
    EXPECT_EQ(cut->GetDataSize(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cut->GetData()), 8), "NameData");

    auto zero = NewRecord(std::string("\0abc", 4), 4);
    EXPECT_FALSE(zero->GetName(name)) << "a header starting with a zero byte has no name";
    EXPECT_FALSE(NewRecord("")->GetName(name));
    auto shortRecord = NewRecord("ab", 64);
    ASSERT_TRUE(shortRecord->GetName(name)) << "a header shorter than the base offset ends at the data";
    EXPECT_EQ(name.ToStdString(), "ab");
    // A name set explicitly takes precedence over the "ab" in the header.
    shortRecord->SetName(cKRString("set"));
    ASSERT_TRUE(shortRecord->GetName(name));
    EXPECT_EQ(name.ToStdString(), "set");
}

TEST(MemoryRecord, PositionsAndSizesAreRelativeToTheBaseOffset) {
    // Four bytes with offset 4 are all header, so the data part starts out empty.
    auto record = NewRecord("HEAD", 4);
    EXPECT_EQ(record->GetDataSize(), 0u);
    ASSERT_TRUE(record->SetDataSize(6));
    EXPECT_EQ(record->GetSize(), 6u);
    EXPECT_EQ(record->GetDataSizeUsed(), 6u);
    // Fill adds its three bytes behind the six of the data: the size becomes 6 + 3 = 9 and data
    // index 6 holds the first 'z'. The header must survive the growth of the buffer.
    ASSERT_TRUE(record->Fill('z', 3));
    EXPECT_EQ(record->GetDataSize(), 9u);
    EXPECT_EQ(std::memcmp(record->GetBuffer(), "HEAD", 4), 0);
    EXPECT_EQ(record->GetData()[6], 'z');
    ASSERT_TRUE(record->SeekAbsolute(6));
    EXPECT_TRUE(record->SeekRelative(-2));
    EXPECT_EQ(record->GetPosition(), 4u);
    // From 4 this would lead to -1. The refused seek must leave the position alone: the next read
    // takes the 5 bytes from 4 up to the end at 9, and one more byte is then too many.
    EXPECT_FALSE(record->SeekRelative(-5)) << "before the data";
    char bytes[5] = {};
    EXPECT_TRUE(record->Read(bytes, 5));
    EXPECT_FALSE(record->Read(bytes, 1)) << "past the written end";
    // In 32 bits 0xfffffffe + 4 would wrap to 2, and the buffer would shrink instead of the call
    // failing.
    EXPECT_FALSE(record->SetDataSize(0xfffffffe)) << "base offset + size beyond 32 bits";
}

TEST(MemoryRecord, AnswersItsInterfacesAndKeepsKeySegmentAndFlags) {
    cKRAutoRef<cIKRUnknown> made(cKRDBMemoryRecord::Create());
    cKRAutoRef<cIKRDBRecord> record;
    ASSERT_TRUE(made->QueryInterface(cIKRDBRecord::kIID, record.ReceiveVoid()));
    EXPECT_EQ(record->GetAccessMode(), 3);
    for (uint32_t iid : {cIKRDBMemoryRecord::kIID, cIKRStreamable::kIID, 0x853d26deu, cIKROStream::kIID,
                         cIKRIStream::kIID, cIKRUnknown::kIID}) {
        cKRAutoRef<cIKRUnknown> answered;
        EXPECT_TRUE(made->QueryInterface(iid, answered.ReceiveVoid())) << std::hex << iid;
    }
    record->SetKey({1, 2, 3, 4});
    EXPECT_EQ(record->GetKey()->mInstance, 3u);
    record->SetFlags(0x5, true);
    EXPECT_TRUE(record->TestFlags(0x4));
    // All the bits asked for must be set: of 0x6, the flags 0x5 contain 0x4 but not 0x2.
    EXPECT_FALSE(record->TestFlags(0x6));
    record->SetFlags(0x1, false);
    EXPECT_FALSE(record->TestFlags(0x1));
    cKRAutoRef<cIKRUnknown> segment;
    // This record was made on its own and belongs to no segment, so the query fails and the output
    // stays null.
    EXPECT_FALSE(record->QuerySegment(cIKRUnknown::kIID, segment.ReceiveVoid()));
    EXPECT_EQ(segment.Get(), nullptr);
    ASSERT_TRUE(record->Write("data", 4));
    EXPECT_TRUE(record->Close());
    EXPECT_EQ(record->GetSize(), 0u) << "closing frees the buffer";
}

// A record resource that reads and writes itself as one 32-bit value.
constexpr uint32_t kCounterType = 0x7e570400;
constexpr uint32_t kNoClassType = 0x7e5704ff;

class CounterResource final : public cKRPersistResource, public cIKRStreamable {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // Adds the streaming interface to those of the base class; through it the generic factory
        // can let the object read and write itself.
        if (iid == cIKRStreamable::kIID) return KRAnswerInterface<cIKRStreamable>(this, out);
        return cKRPersistResource::QueryInterface(iid, out);
    }
    // Both bases declare the reference methods, so they are forwarded to the one count in
    // cKRPersistResource. A reference taken through either interface then counts for the same
    // object.
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }
    bool Write(cIKROStream* stream) override { return stream->WriteUint32(value); }
    bool Read(cIKRIStream* stream) override { return stream->ReadUint32(value); }
    uint32_t value = 0;
};

class GenericFactoryTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // Static because the process-wide director is given its address and goes on using it after
        // this fixture is gone. The linked flag keeps the second test from adding the same
        // directors again.
        static cKRCOMDirector module(0x7e570401);
        static bool linked = false;
        if (!linked) {
            // The cast names one of the two interface bases, which settles through which of them
            // the object is returned.
            module.AddClass(kCounterType,
                            []() -> cIKRUnknown* { return static_cast<cKRPersistResource*>(new CounterResource); });
            KRGetCOMDirector()->AddDirector(&module);
            KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
            linked = true;
        }
    }
};

TEST_F(GenericFactoryTest, MakesTheTypesComponentAndLetsItReadAndWriteItself) {
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    ASSERT_TRUE(KRGetCOM()->CreateInstance(cKRGenericResourceFactory::kCLSID, cIKRPersistResourceFactory::kIID,
                                           factory.ReceiveVoid()));
    cKRAutoRef<cIKRDBRecord> record;
    ASSERT_TRUE(KRGetCOM()->CreateInstance(cKRDBMemoryRecord::kCLSID, cIKRDBRecord::kIID, record.ReceiveVoid()));
    const uint8_t stored[] = {0x2a, 0, 0, 0};
    ASSERT_TRUE(record->Write(stored, 4));
    record->SetKey({kCounterType, 0, 1, 0});

    cKRAutoRef<cIKRPersistResource> resource;
    // The test does not seek back after writing; the factory must still find the value at the
    // start of the record. The bytes 2a 00 00 00 read as 0x2a = 42.
    ASSERT_TRUE(factory->CreateFromRecord(record, cIKRPersistResource::kIID, resource.ReceiveVoid(), 0, 0));
    // A cast without a check, valid here because the record's type is bound to CounterResource in
    // SetUp.
    auto* counter = static_cast<CounterResource*>(static_cast<cKRPersistResource*>(resource.Get()));
    EXPECT_EQ(counter->value, 42u);
    cKRResKey key;
    EXPECT_EQ(resource->GetKey(&key)->mType, 0u) << "the key is the caller's to set";

    counter->value = 7;
    cKRAutoRef<cIKRDBRecord> written;
    ASSERT_TRUE(KRGetCOM()->CreateInstance(cKRDBMemoryRecord::kCLSID, cIKRDBRecord::kIID, written.ReceiveVoid()));
    ASSERT_TRUE(factory->WriteResource(resource, written));
    EXPECT_EQ(written->GetSize(), 4u);

    // No class for the type: nothing is made and nothing read.
    record->SetKey({kNoClassType, 0, 1, 0});
    // Remembered so that the test can tell a factory that gave up before reading from one that
    // read and then failed.
    const uint32_t position = record->GetPosition();
    cKRAutoRef<cIKRPersistResource> none;
    EXPECT_FALSE(factory->CreateFromRecord(record, cIKRPersistResource::kIID, none.ReceiveVoid(), 0, 0));
    EXPECT_EQ(record->GetPosition(), position);
    // A record too short for the value: the read fails and nothing is handed out.
    cKRAutoRef<cIKRDBRecord> shortRecord;
    ASSERT_TRUE(KRGetCOM()->CreateInstance(cKRDBMemoryRecord::kCLSID, cIKRDBRecord::kIID, shortRecord.ReceiveVoid()));
    // Two of the four bytes that ReadUint32 needs.
    shortRecord->Write(stored, 2);
    shortRecord->SetKey({kCounterType, 0, 1, 0});
    EXPECT_FALSE(factory->CreateFromRecord(shortRecord, cIKRPersistResource::kIID, none.ReceiveVoid(), 0, 0));
    EXPECT_EQ(none.Get(), nullptr);
}

TEST_F(GenericFactoryTest, GameManagerBindsObjectTypesToItAndMakesMemoryRecords) {
    cKRAutoRef<cNQPersistSystem> manager;
    manager.Adopt(cNQPersistSystem::Make());
    ASSERT_TRUE(manager->Init());
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    ASSERT_TRUE(manager->GetFactoryForType(0x4f424a44, factory.Receive())) << "'OBJD'";
    // The cast tells which factory answered; a successful lookup alone would not.
    EXPECT_NE(dynamic_cast<cKRGenericResourceFactory*>(factory.Get()), nullptr);
    ASSERT_TRUE(manager->GetFactoryForType(0x53545223, factory.Receive())) << "'STR#': the module registers its factory";
    EXPECT_NE(dynamic_cast<cKRStringSetResourceFactory*>(factory.Get()), nullptr);
    cKRAutoRef<cIKRDBMemoryRecord> record;
    ASSERT_TRUE(manager->CreateMemoryRecord(cIKRDBMemoryRecord::kIID, record.ReceiveVoid()));
    EXPECT_EQ(record->GetDBRecord()->GetAccessMode(), 3);
    manager->Shutdown();
}

}  // namespace
