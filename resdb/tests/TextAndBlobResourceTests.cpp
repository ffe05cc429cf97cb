/*
 * Checks blob and text resources down to the exact bytes they store, and the director that makes
 * classes by id. In the round trips a factory creates a resource, the test fills it through its
 * own interface, and the factory writes it to an in-memory record. Reading then starts from a
 * second record built with the same bytes, so no seek is needed. The interfaces queried from a
 * resource lead to one object, so data set through one is seen through the other.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRBlobResource.h"
#include "resdb/segments/KRDBSegmentPackedFileSet.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/managers/KRPersistDBSegment.h"
#include "resdb/persist/KRStringResourceFactory2.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

cKRAutoRef<cMemoryTestRecord> RecordOf(std::vector<uint8_t> bytes = {}) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1, std::move(bytes)));
    return record;
}

// The reference obtained by the query is the one the caller keeps. If the query fails the result
// can be empty, which is what ASSERT_TRUE(factory) catches before a test uses it.
template <class Factory>
cKRAutoRef<cIKRPersistResourceFactory> MakeFactory() {
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    Factory::Create()->QueryInterface(cIKRPersistResourceFactory::kIID, factory.ReceiveVoid());
    return factory;
}

}  // namespace

TEST(BlobResource, KeepsItsCapacityWhenDataShrinksAndEmptiesOnNull) {
    cKRAutoRef<cKRBlobResource> blob;
    blob.Adopt(static_cast<cKRBlobResource*>(static_cast<cKRPersistResource*>(cKRBlobResource::Create())));
    // Adopt takes the pointer as it is, so this adds the count that the auto reference later gives
    // back.
    blob->AddRef();
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(blob->SetData(ten, 10));
    // Four bytes replace ten: the size falls to 4 while the capacity stays 10, so shrinking keeps
    // the buffer.
    ASSERT_TRUE(blob->SetData(ten + 6, 4));
    EXPECT_EQ(blob->GetCapacity(), 10u);
    EXPECT_EQ(blob->GetSize(), 4u);
    EXPECT_EQ(std::memcmp(blob->GetData(), ten + 6, 4), 0);

    // The null pointer outweighs the size of 5. The call succeeds and drops the capacity too,
    // unlike the shrink above.
    EXPECT_TRUE(blob->SetData(nullptr, 5));
    EXPECT_EQ(blob->GetData(), nullptr);
    EXPECT_EQ(blob->GetSize(), 0u);
    EXPECT_EQ(blob->GetCapacity(), 0u);
}

TEST(BlobResource, RoundTripsThroughARecordAndTreatsEmptyAsNothingToWrite) {
    auto factory = MakeFactory<cKRBlobResourceFactory>();
    ASSERT_TRUE(factory);
    cKRAutoRef<cIKRPersistResource> written;
    ASSERT_TRUE(factory->CreateResource(0x12345678, cIKRPersistResource::kIID, written.ReceiveVoid(), 0, 0));
    cKRAutoRef<cIKRBlobResource> blob;
    ASSERT_TRUE(written->QueryInterface(cIKRBlobResource::kIID, blob.ReceiveVoid()));

    // Empty: nothing is written, and success.
    auto empty = RecordOf();
    EXPECT_TRUE(factory->WriteResource(written, empty.Get()));
    EXPECT_TRUE(empty->Bytes().empty());

    // The zero bytes, one of them first, would cut the data short if it were handled as a C
    // string.
    const std::vector<uint8_t> bytes = {0, 0xff, 7, 0, 42};
    blob->SetData(bytes.data(), uint32_t(bytes.size()));
    auto record = RecordOf();
    ASSERT_TRUE(factory->WriteResource(written, record.Get()));
    // A blob is stored as its bare bytes with no length in front, so the record's size alone tells
    // how much to read.
    EXPECT_EQ(record->Bytes(), bytes);

    auto source = RecordOf(bytes);
    cKRAutoRef<cIKRBlobResource> read;
    ASSERT_TRUE(factory->CreateFromRecordDefault(source.Get(), cIKRBlobResource::kIID, read.ReceiveVoid()));
    ASSERT_EQ(read->GetSize(), bytes.size());
    EXPECT_EQ(std::memcmp(read->GetData(), bytes.data(), bytes.size()), 0);

    // A record of size 0 empties a blob that held data.
    auto none = RecordOf();
    cKRAutoRef<cIKRPersistResource> readResource;
    ASSERT_TRUE(read->QueryInterface(cIKRPersistResource::kIID, readResource.ReceiveVoid()));
    EXPECT_TRUE(factory->ReadResource(readResource, none.Get()));
    EXPECT_EQ(read->GetSize(), 0u);
    EXPECT_EQ(read->GetData(), nullptr);
}

TEST(TextResource, RoundTripsThroughTheRecordStreamsStringForm) {
    auto factory = MakeFactory<cKRStringResourceFactory2>();
    ASSERT_TRUE(factory);
    cKRAutoRef<cIKRString> text;
    ASSERT_TRUE(factory->CreateResource(0, cIKRString::kIID, text.ReceiveVoid(), 0, 0));
    text->AssignCString("Hello, world");
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(text->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));

    auto record = RecordOf();
    ASSERT_TRUE(factory->WriteResource(resource, record.Get()));
    // A 32-bit length of 12, low byte first, then the 12 characters without a terminating zero.
    const std::vector<uint8_t> expected = {12, 0, 0, 0, 'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'};
    EXPECT_EQ(record->Bytes(), expected);

    auto source = RecordOf(expected);
    cKRAutoRef<cIKRString> read;
    ASSERT_TRUE(factory->CreateFromRecordDefault(source.Get(), cIKRString::kIID, read.ReceiveVoid()));
    EXPECT_STREQ(read->CStr(), "Hello, world");
}

TEST(TextResource, ReadOfAResourceThatIsNoTextFailsWithoutTouchingTheStream) {
    auto factory = MakeFactory<cKRStringResourceFactory2>();
    auto blobFactory = MakeFactory<cKRBlobResourceFactory>();
    cKRAutoRef<cIKRPersistResource> blob;
    ASSERT_TRUE(blobFactory->CreateResource(0, cIKRPersistResource::kIID, blob.ReceiveVoid(), 0, 0));
    // The record holds a well-formed text "abc", so only the wrong kind of resource can make the
    // read fail.
    auto record = RecordOf({3, 0, 0, 0, 'a', 'b', 'c'});
    EXPECT_FALSE(factory->ReadResource(blob, record.Get()));
    // Position 0 shows that the resource is checked before the length is read.
    EXPECT_EQ(record->GetPosition(), 0u);
}

TEST(PersistDirector, MakesTheSegmentAndResourceClassesByClassId) {
    const std::pair<uint32_t, uint32_t> classes[] = {
        {0x00436eb4, cIKRPersistResourceFactory::kIID},  // text factory
        {0x0a63df8c, cIKRPersistResourceFactory::kIID},  // blob factory
        {0x4c56f767, cIKRBlobResource::kIID},            // blob
        {0x42e411c2, cIKRPersistResourceFactory::kIID},  // key-accelerator factory
        {0xa079ce1b, cIKRPersistDBSegment::kIID},        // directory segment
        {0x090f8619, cIKRDBSegmentPackedFileSet::kIID},  // packed-file set
        {0x086d4a89, cIKRDBSegment::kIID},               // packed-file segment
    };
    // EXPECT lets the loop go on after a failure, and the class id in hex tells which row failed.
    for (const auto& [classId, iid] : classes) {
        cKRAutoRef<cIKRUnknown> object;
        EXPECT_TRUE(GetKRPersistCOMDirector()->GetClassObject(classId, iid, object.ReceiveVoid())) << std::hex << classId;
    }
}
