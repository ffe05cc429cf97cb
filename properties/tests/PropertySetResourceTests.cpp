/*
 * Drives the property-set factory through creation by type, reading and writing with records, and
 * loading by a record's key. Every test gets its factory from the class factory, as other users of
 * it would, and takes its contents from the data files. A resource is judged by its type, the
 * interfaces it answers, the first bytes it writes and the number of properties it holds.
 */
#include "properties/NQPropertySetResource.h"
#include "properties/NQPropertySetResourceFactory.h"
#include "properties/tests/PropertySetTestSupport.h"
#include "resdb/persist/KRPersistResource.h"

#include <gtest/gtest.h>

namespace {

class PropertySetResources : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        // Create passes the factory out through its cKRPersistResourceFactory base, so the cast
        // goes back to that same base. The factory arrives with count 0, which is why AddRef
        // follows to count the reference adopted here.
        mFactory.Adopt(static_cast<cKRPersistResourceFactory*>(cNQPropertySetResourceFactory::Create()));
        mFactory->AddRef();
    }
    cKRAutoRef<cIKRPersistResource> Create(uint32_t type) {
        cKRAutoRef<cIKRPersistResource> resource;
        // The result is dropped, because a refused type shows as an empty reference.
        mFactory->CreateResource(type, cIKRPersistResource::kIID, resource.ReceiveVoid(), 0, 0);
        return resource;
    }
    cKRAutoRef<cKRPersistResourceFactory> mFactory;
};

TEST_F(PropertySetResources, TheFactoryMakesTheFourTypesOnly) {
    for (uint32_t type : {kNQPropertySetXMLType, kNQPropertySetBinaryType}) {
        auto resource = Create(type);
        ASSERT_TRUE(resource) << std::hex << type;
        EXPECT_EQ(resource->GetType(), type);
        cKRAutoRef<cIKRPropertySet> set;
        cKRAutoRef<cIKRPropertySetSerializer> serializer;
        EXPECT_TRUE(resource->QueryInterface(cIKRPropertySet::kIID, set.ReceiveVoid()));
        EXPECT_TRUE(resource->QueryInterface(cIKRPropertySetSerializer::kIID, serializer.ReceiveVoid()));
        // A name-keyed resource must not answer the id-keyed interface.
        EXPECT_FALSE(resource->QueryInterface(cIKRPropertySetUint32::kIID, set.ReceiveVoid()));
    }
    for (uint32_t type : {kNQPropertySetUint32XMLType, kNQPropertySetUint32BinaryType}) {
        auto resource = Create(type);
        ASSERT_TRUE(resource) << std::hex << type;
        cKRAutoRef<cIKRPropertySetUint32> set;
        EXPECT_TRUE(resource->QueryInterface(cIKRPropertySetUint32::kIID, set.ReceiveVoid()));
    }
    EXPECT_FALSE(Create(0x12345678));
}

// Each type writes its own form, and a record of either form loads into a new resource.
TEST_F(PropertySetResources, ResourcesWriteTheirTypesFormAndLoadFromRecords) {
    struct sCase {
        uint32_t type;
        const char* source;
        const char* start;  // the first bytes of the written record
    };
    // Every source is in the form opposite to the one its type writes, so the output cannot be a
    // mere copy. The binary starts are the tags with the low byte first: 0xcbe750e0 becomes e0 50
    // e7 cb.
    const sCase cases[] = {
        {kNQPropertySetXMLType, "names.bin", "<?xml"},
        {kNQPropertySetBinaryType, "names.xml", "\xe0\x50\xe7\xcb"},
        {kNQPropertySetUint32XMLType, "ids.bin", "<?xml"},
        {kNQPropertySetUint32BinaryType, "ids.xml", "\x62\x48\xea\x2b"},
    };
    for (const sCase& c : cases) {
        auto resource = Create(c.type);
        ASSERT_TRUE(resource);
        auto source = RecordOver(DataFile(c.source));
        ASSERT_TRUE(mFactory->ReadResource(resource, source)) << c.source;
        auto written = RecordOver({});
        ASSERT_TRUE(mFactory->WriteResource(resource, written)) << std::hex << c.type;
        const std::string start(c.start);
        EXPECT_EQ(std::string(written->Bytes().begin(), written->Bytes().begin() + long(start.size())), start);

        // Loading picks the resource type from this key, and the 2 in it must come back as the
        // instance.
        written->SetKey(cKRResKey(c.type, 1, 2, 0));
        // Writing left the position behind the set, so the record is put back to its start before
        // it is loaded.
        ASSERT_TRUE(written->SeekAbsolute(0));
        cKRAutoRef<cIKRPersistResource> loaded;
        ASSERT_TRUE(mFactory->CreateFromRecordDefault(written, cIKRPersistResource::kIID, loaded.ReceiveVoid()));
        EXPECT_EQ(loaded->GetInstance(), 2u);
        const std::string file = c.source;
        if (c.type == kNQPropertySetXMLType || c.type == kNQPropertySetBinaryType) {
            cKRAutoRef<cIKRPropertySet> set;
            ASSERT_TRUE(loaded->QueryInterface(cIKRPropertySet::kIID, set.ReceiveVoid()));
            EXPECT_EQ(Describe(*set).size(), 9u) << file;
        } else {
            cKRAutoRef<cIKRPropertySetUint32> set;
            ASSERT_TRUE(loaded->QueryInterface(cIKRPropertySetUint32::kIID, set.ReceiveVoid()));
            EXPECT_EQ(Describe(*set).size(), 4u) << file;
        }
    }
}

// The key asks for a name-keyed resource, which can be made, but the bytes carry the tag of
// id-keyed sets. The serializer refuses that tag, so loading fails and hands out no half-filled
// resource.
TEST_F(PropertySetResources, ARecordOfTheOtherKindDoesNotLoad) {
    auto record = RecordOver(DataFile("ids.bin"));
    record->SetKey(cKRResKey(kNQPropertySetBinaryType, 1, 1, 0));
    cKRAutoRef<cIKRPersistResource> loaded;
    EXPECT_FALSE(mFactory->CreateFromRecordDefault(record, cIKRPersistResource::kIID, loaded.ReceiveVoid()));
    EXPECT_FALSE(loaded);
}

}  // namespace
