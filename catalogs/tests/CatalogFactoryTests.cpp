/*
 * Tests the pattern and material factories by round trips: a fixture record is loaded, described
 * as text fields, saved to an empty record, loaded again and described once more. The descriptions
 * are compared with the fields listed beside the fixtures, so a field lost on either way shows by
 * name. The last test turns to refusals, where the record, the requested type or the item does not
 * belong to the factory.
 */
#include "catalogs/materials/NQMaterialItemFactory.h"
#include "catalogs/patterns/NQPatternItemFactory.h"
#include "catalogs/tests/CatalogItemDescriptions.h"

#include <gtest/gtest.h>

namespace {

// A record over bytes that answers the key.
cKRAutoRef<cMemoryTestRecord> KeyedRecord(const cKRResKey& key, std::vector<uint8_t> bytes = {}) {
    // Without bytes the record starts empty and serves as the target of a save. The key matters in
    // both uses, because the factory judges a record by its type word.
    auto record = RecordOver(std::move(bytes));
    record->SetKey(key);
    return record;
}

template <class Factory>
cKRAutoRef<cIKRPersistResourceFactory> MakeFactory() {
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    factory.Adopt(static_cast<cIKRPersistResourceFactory*>(static_cast<cKRPersistResourceFactory*>(Factory::Create())));
    // Adopt takes the pointer without counting it, so this adds the reference that the auto
    // reference gives back at its end.
    factory->AddRef();
    return factory;
}

}  // namespace

class CatalogFactory : public PropertySetFixture {};

// Save writes the text form; CreateAndLoad reads it (and the binary form of the fixture
// writer) back into the item of the record's type.
TEST_F(CatalogFactory, SavedPatternsLoadBackInBothForms) {
    auto factory = MakeFactory<cNQPatternItemFactory>();
    for (const char* package : {"floorwall", "roof", "fence", "canh", "terrainpaint"}) {
        const auto records = PackageRecords(FixturePath(std::string(package) + ".package"));
        // The expected fields are listed per package and not per record, so a package must hold
        // exactly one record for the comparison to be clear.
        ASSERT_EQ(records.size(), 1u);
        const auto& [key, body] = records.front();
        cKRAutoRef<cINQPatternItem> loaded;
        ASSERT_TRUE(factory->CreateFromRecordDefault(KeyedRecord(key, body), cINQPatternItem::kIID,
                                                     loaded.ReceiveVoid()))
            << package;
        EXPECT_EQ(DescribePattern(loaded), ExpectedFields(package)) << package;
        // A pattern's key is what its "resource" properties say; these records have none.
        cKRResKey read;
        EXPECT_EQ(*loaded->GetKey(&read), cKRResKey());

        // The saved record takes the same key, since its type word selects the kind of item when
        // it is loaded again.
        auto saved = KeyedRecord(key);
        ASSERT_TRUE(factory->WriteResource(loaded, saved)) << package;
        ASSERT_FALSE(saved->Bytes().empty());
        // An opening angle bracket tells the text form apart; the check matters because the load
        // below would accept the binary form as well.
        EXPECT_EQ(saved->Bytes()[0], '<') << "the text form";
        // The record that was just written is read next, so its position must go back to the start
        // first.
        saved->SeekAbsolute(0);
        cKRAutoRef<cINQPatternItem> again;
        ASSERT_TRUE(factory->CreateFromRecordDefault(saved, cINQPatternItem::kIID, again.ReceiveVoid())) << package;
        tFields expected = ExpectedFields(package);
        // The saved item comes back with version 2 whatever the fixture gave; every other field
        // must be unchanged.
        expected["version"] = "2";
        EXPECT_EQ(DescribePattern(again), expected) << package;
        // A count of 1 shows that the factory keeps no reference to an item it has handed out.
        EXPECT_EQ(again->GetRefCount(), 1u);
    }
}

TEST_F(CatalogFactory, ModelMaterialsSaveAndLoad) {
    auto factory = MakeFactory<cNQMaterialItemFactory>();
    const auto records = PackageRecords(FixturePath("materials.package"));
    // Only the first record is used below, so the package may hold more than one.
    ASSERT_FALSE(records.empty());
    cKRAutoRef<cINQModelMaterialItem> loaded;
    ASSERT_TRUE(factory->CreateFromRecordDefault(KeyedRecord(records[0].first, records[0].second),
                                                 cINQModelMaterialItem::kIID, loaded.ReceiveVoid()));
    EXPECT_EQ(DescribeMaterial(loaded), ExpectedFields("materials"));
    auto saved = KeyedRecord(records[0].first);
    // The factory writes through the base material interface, while loading asked for the model
    // material; GetMaterialItem leads from one to the other.
    ASSERT_TRUE(factory->WriteResource(loaded->GetMaterialItem(), saved));
    saved->SeekAbsolute(0);
    cKRAutoRef<cINQModelMaterialItem> again;
    ASSERT_TRUE(factory->CreateFromRecordDefault(saved, cINQModelMaterialItem::kIID, again.ReceiveVoid()));
    // The same expectation holds before and after the save, as the description of a material has
    // no version field that saving could change.
    EXPECT_EQ(DescribeMaterial(again), ExpectedFields("materials"));
}

TEST_F(CatalogFactory, ForeignTypesAndInterfacesAreRefused) {
    auto patterns = MakeFactory<cNQPatternItemFactory>();
    auto materials = MakeFactory<cNQMaterialItemFactory>();
    const auto records = PackageRecords(FixturePath("roof.package"));
    ASSERT_EQ(records.size(), 1u);
    cKRResKey foreign = records[0].first;
    foreign.mType = kNQModelMaterialType;
    // The set reads well, but the record's type is not the factory's.
    auto item = MakeItem<cNQPatternItemRoof>();
    EXPECT_FALSE(patterns->ReadResource(static_cast<cINQPatternItem*>(item.Get()), KeyedRecord(foreign, records[0].second)));
    cKRAutoRef<cIKRPersistResource> none;
    // The opposite direction: a well-formed roof record given to the material factory.
    EXPECT_FALSE(materials->CreateFromRecordDefault(KeyedRecord(records[0].first, records[0].second),
                                                    cIKRPersistResource::kIID, none.ReceiveVoid()));
    EXPECT_FALSE(patterns->CreateResource(kNQModelMaterialType, cIKRPersistResource::kIID, none.ReceiveVoid(), 0, 0));
    // The same reference went through both refused calls, so neither may leave an object in it.
    EXPECT_FALSE(none);
    // An item without the catalog's interface.
    auto material = MakeItem<cNQModelMaterialItem>();
    // Here the record suits the factory and the item does not, so the refusal must come from the
    // item.
    EXPECT_FALSE(patterns->ReadResource(material->GetMaterialItem(), KeyedRecord(records[0].first, records[0].second)));
    // Create sets the type word.
    cKRAutoRef<cINQPatternItemCanh> canh;
    ASSERT_TRUE(patterns->CreateResource(kNQPatternCanhType, cINQPatternItemCanh::kIID, canh.ReceiveVoid(), 0, 0));
    EXPECT_EQ(canh->GetItem()->GetType(), kNQPatternCanhType);
}
