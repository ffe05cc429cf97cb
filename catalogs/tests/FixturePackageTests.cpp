#include "catalogs/materials/NQMaterialItemFactory.h"
#include "catalogs/patterns/NQPatternItemFactory.h"
#include "catalogs/tests/CatalogItemDescriptions.h"

#include <gtest/gtest.h>

// The packages the independent fixture writer made are described as the application does:
// the item of the record's type, read from the first record's set, with every field the
// record gives and the tables' defaults for the rest.
class FixturePackages : public PropertySetFixture {};

TEST_F(FixturePackages, PatternPackagesOfEveryKindAreDescribed) {
    for (const char* package : {"floorwall", "roof", "fence", "canh", "terrainpaint"}) {
        const auto records = PackageRecords(FixturePath(std::string(package) + ".package"));
        ASSERT_EQ(records.size(), 1u) << package;
        const auto& [key, body] = records.front();
        cKRAutoRef<cIKRPersistResource> made(cNQPatternItemFactory::MakePatternItem(key.mType));
        cKRAutoRef<cINQPatternItem> item;
        ASSERT_TRUE(made && KRQueryInterface(made.Get(), item.Receive())) << package;
        made.Reset();
        EXPECT_TRUE(item->Read(*SetFromBody(body)));
        const tFields expected = ExpectedFields(package);
        ASSERT_FALSE(expected.empty()) << package;
        EXPECT_EQ(DescribePattern(item), expected) << package;
    }
}

TEST_F(FixturePackages, AModelMaterialIsDescribed) {
    const auto records = PackageRecords(FixturePath("materials.package"));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.front().first.mType, kNQModelMaterialType);
    auto item = MakeItem<cNQModelMaterialItem>();
    EXPECT_TRUE(static_cast<cINQModelMaterialItem*>(item.Get())->Read(*SetFromBody(records.front().second)));
    EXPECT_EQ(DescribeMaterial(item), ExpectedFields("materials"));
}
