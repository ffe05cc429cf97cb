/*
 * Pins down how pattern items take, keep, write and copy their fields, using property sets in
 * memory alone. MakePattern makes an item by its resource type, DescribePattern turns its fields
 * into a map of texts, and FullSet uses that map to build a record with a value for each field.
 * Most tests read such a record and compare whole maps, so a change to a field that should have
 * stayed alone shows up too.
 */
#include "catalogs/patterns/NQPatternItemFactory.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/tests/CatalogItemDescriptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A pattern item of the type after construction, held once.
cKRAutoRef<cINQPatternItem> MakePattern(uint32_t type) {
    cKRAutoRef<cINQPatternItem> item;
    cKRAutoRef<cIKRPersistResource> made(cNQPatternItemFactory::MakePatternItem(type));
    // A null from the factory is caught before the query and reported as a failure; the caller
    // then gets a null item.
    EXPECT_TRUE(made && KRQueryInterface(made.Get(), item.Receive()));
    return item;
}

// Every field given a value no table names as a default, then written.
cKRAutoRef<cIKRPropertySet> FullSet(uint32_t type) {
    auto set = NewSet();
    auto item = MakePattern(type);
    // The field names of the description double as property names, so a new field joins the record
    // once DescribePattern lists it.
    tFields fields = DescribePattern(item);
    for (const auto& [field, value] : fields) {
        // The kind has no property of its own name; it follows from the word under "type", which
        // this set leaves out.
        if (field == "kind") continue;
        // The fresh value tells the property's type: empty means text, and the rest are numbers.
        // Names and descriptions are listed outright, and so are the floats, because a float such
        // as nicenessmultiplier prints as "1" and would pass for an integer. A new float field has
        // to be added to that list, or it is written as the integer 77.
        if (value.empty() || field == "name" || field == "description")
            NQWriteString(*set, field.c_str(), "x-" + field);
        else if (field == "nicenessmultiplier" || field == "crapscore" || field == "height" || field == "routingcost")
            NQWriteFloat32(*set, field.c_str(), 7.5f);
        else
            NQWriteUint32(*set, field.c_str(), 77);
    }
    return set;
}

}  // namespace

// Reading a set that lacks one key, into an item whose fields were all set before: the
// field keeps its value unless the tables name a default for an absent key.
TEST(PatternItem, AbsentKeysKeepOrDefaultAsTheTablesSay) {
    struct sCase {
        uint32_t type;
        const char* key;
        const char* afterwards;  // null: the field keeps its value
    } cases[] = {
        {kNQPatternFloorWallType, "name", nullptr},
        {kNQPatternFloorWallType, "description", nullptr},
        {kNQPatternFloorWallType, "guid", nullptr},
        {kNQPatternFloorWallType, "cost", nullptr},
        {kNQPatternFloorWallType, "version", "0"},
        {kNQPatternFloorWallType, "deprecated", "0"},
        {kNQPatternFloorWallType, "nicenessmultiplier", "1"},
        {kNQPatternFloorWallType, "crapscore", "0"},
        {kNQPatternFloorWallType, "material", nullptr},
        {kNQPatternFloorWallType, "subsort", nullptr},
        {kNQPatternFloorWallType, "surfacetype", nullptr},
        {kNQPatternFloorWallType, "brightness", nullptr},
        {kNQPatternFloorWallType, "routingcost", nullptr},
        {kNQPatternFloorWallType, "showincatalog", nullptr},
        {kNQPatternFloorWallType, "filename", ""},
        {kNQPatternRoofType, "texturetop", nullptr},
        {kNQPatternRoofType, "texturetrim", nullptr},
        {kNQPatternRoofType, "mayusebump", nullptr},
        {kNQPatternRoofType, "nicenessmultiplier", "1"},
        {kNQPatternFenceType, "rail", nullptr},
        {kNQPatternFenceType, "height", nullptr},
        {kNQPatternFenceType, "showincatalog", nullptr},
        {kNQPatternFenceType, "maywalkover", "0"},
        {kNQPatternFenceType, "posttilespacing", "1"},
        {kNQPatternCanhType, "modelname", nullptr},
        {kNQPatternCanhType, "sort", nullptr},
        {kNQPatternCanhType, "placementsurface", nullptr},
        {kNQPatternCanhType, "allowedinlot", nullptr},
        {kNQPatternCanhType, "removeonlotplop", nullptr},
        {kNQPatternCanhType, "thumbnailgroupid", nullptr},
        {kNQPatternCanhType, "thumbnailinstanceid", nullptr},
        {kNQPatternCanhType, "allowedonroad", "0"},
        {kNQPatternTerrainPaintType, "texturetname", nullptr},
        {kNQPatternTerrainPaintType, "soundsuffix", nullptr},
        {kNQPatternTerrainPaintType, "brushwidth", nullptr},
        {kNQPatternTerrainPaintType, "deprecated", "0"},
    };
    for (const sCase& c : cases) {
        auto item = MakePattern(c.type);
        auto full = FullSet(c.type);
        // The first read moves the fields away from their defaults, so that a default applied by
        // the second read can be seen. Without "version" a floor goes from 77 to 0, while without
        // "cost" it keeps 77.
        item->Read(*full);
        const tFields before = DescribePattern(item);
        auto lacking = FullSet(c.type);
        // Stops on a key that the record never had. A misspelt key in the table would otherwise
        // pass as a field that keeps its value.
        ASSERT_TRUE(lacking->RemoveProperty(c.key)) << c.key;
        item->Read(*lacking);
        tFields expected = before;
        // Only the removed field may differ; the comparison covers all the others as well.
        if (c.afterwards) expected[c.key] = c.afterwards;
        EXPECT_EQ(DescribePattern(item), expected) << std::hex << c.type << " without " << c.key;
    }
}

TEST(PatternItem, FreshItemsHaveTheConstructorsValues) {
    const tFields floor = DescribePattern(MakePattern(kNQPatternFloorWallType));
    EXPECT_EQ(floor.at("kind"), "0");
    EXPECT_EQ(floor.at("nicenessmultiplier"), "1");
    EXPECT_EQ(floor.at("showincatalog"), "1");
    EXPECT_EQ(DescribePattern(MakePattern(kNQPatternRoofType)).at("mayusebump"), "1");
    EXPECT_EQ(DescribePattern(MakePattern(kNQPatternFenceType)).at("posttilespacing"), "1");
    EXPECT_EQ(DescribePattern(MakePattern(kNQPatternTerrainPaintType)).at("brushwidth"), "3");
    // Paired by position with Types(), so both have to keep the same order. The 0 belongs to the
    // floor-wall type, whose kind stays open until a type word is read.
    const uint32_t kinds[] = {0, 3, 4, 5, 6};
    for (size_t i = 0; i < cNQPatternItemFactory::Types().size(); ++i)
        EXPECT_EQ(MakePattern(cNQPatternItemFactory::Types()[i])->GetKind(), kinds[i]);
}

TEST(PatternItem, AFreshFloorWallWritesNoTypeAndVersionTwo) {
    auto item = MakePattern(kNQPatternFloorWallType);
    auto set = NewSet();
    item->Write(*set);
    // Kind 0 has no word, so the property is left out instead of being written empty.
    EXPECT_FALSE(set->HasProperty("type"));
    uint32_t version = 0;
    EXPECT_TRUE(NQReadUint32(*set, "version", version));
    EXPECT_EQ(version, 2u);
    // These are written even though the item never got a resource key, a string-set key or a file
    // name.
    for (const char* key : {"resourcerestypeid", "resourcegroupid", "resourceid", "stringsetrestypeid",
                            "stringsetgroupid", "stringsetid", "filename", "routingcost"})
        EXPECT_TRUE(set->HasProperty(key)) << key;
}

TEST(PatternItem, TypeWordsKeepTheirCase) {
    struct sCase {
        const char* word;
        uint32_t kind;
    } cases[] = {{"floor", 1}, {"wall", 2}, {"Floor", 0}, {"WALL", 0}, {"floors", 0}, {"terrainPaint", 6},
                 {"terrainpaint", 0}, {"roof", 3}, {"", 0}};
    for (const sCase& c : cases) {
        // Every word goes to an item of the floor-wall class, which shows that the kind follows
        // the word and not the class: "roof" gives 3 even here. Only an exact match counts, so
        // "Floor" and "floors" give 0, and "terrainPaint" needs its capital P.
        auto item = MakePattern(kNQPatternFloorWallType);
        auto set = NewSet();
        NQWriteString(*set, "type", c.word);
        item->Read(*set);
        EXPECT_EQ(item->GetKind(), c.kind) << c.word;
    }
}

TEST(PatternItem, TheCanhWriterAndReaderSpellThePlacementSurfaceDifferently) {
    auto writer = MakePattern(kNQPatternCanhType);
    auto full = FullSet(kNQPatternCanhType);
    // Replaces the 77 from FullSet, so the value at the end can be told from the filler.
    NQWriteUint32(*full, "placementsurface", 9);
    writer->Read(*full);
    auto set = NewSet();
    writer->Write(*set);
    cKRString name;
    AnyValue* value = nullptr;
    bool stored = false;
    // Walks the names held in the set, because the check is about the name as stored and not about
    // what a lookup by key finds. Once a match is seen, the flag stays set.
    for (bool more = set->First(&name, &value); more; more = set->Next(&name, &value))
        stored = stored || name.IsEqualCString("placementsurface", true);
    EXPECT_TRUE(stored);
    auto reader = MakePattern(kNQPatternCanhType);
    reader->Read(*set);
    cKRAutoRef<cINQPatternItemCanh> canh;
    ASSERT_TRUE(KRQueryInterface(reader.Get(), canh.Receive()));
    EXPECT_EQ(canh->GetPlacementSurface(), 9u);
}

// Every kind survives Write then Read into a fresh item, and CopyFrom copies every field
// and the keys.
TEST(PatternItem, WriteReadAndCopyFromKeepEveryField) {
    for (uint32_t type : cNQPatternItemFactory::Types()) {
        auto source = MakePattern(type);
        source->Read(*FullSet(type));
        source->SetKey(cKRResKey(type, 0x7f000001, 0x1234, 0));
        source->SetStringSetKey(cKRResKey(0x53545223, 0x7f000002, 0x99, 0));
        auto set = NewSet();
        source->Write(*set);
        auto read = MakePattern(type);
        read->Read(*set);
        tFields expected = DescribePattern(source);
        // Write stores its own version number 2 and not the item's field, which holds 77 from
        // FullSet. The other fields must come back unchanged.
        expected["version"] = "2";
        EXPECT_EQ(DescribePattern(read), expected) << std::hex << type;
        cKRResKey key, stringSet;
        EXPECT_EQ(*read->GetKey(&key), cKRResKey(type, 0x7f000001, 0x1234, 0));
        EXPECT_EQ(*read->GetStringSetKey(&stringSet), cKRResKey(0x53545223, 0x7f000002, 0x99, 0));

        auto copy = MakePattern(type);
        copy->CopyFrom(source);
        // CopyFrom does not pass through Write, so here the version has to stay 77 like the rest.
        EXPECT_EQ(DescribePattern(copy), DescribePattern(source)) << std::hex << type;
        // The two calls need separate buffers; with a shared one the comparison could be of a key
        // with itself.
        EXPECT_EQ(*copy->GetKey(&key), *source->GetKey(&stringSet));
    }
}

TEST(PatternItem, KindInterfacesReachEachOtherAndShareTheCount) {
    cKRAutoRef<cNQPatternItemFence> fence = MakeItem<cNQPatternItemFence>();
    cKRAutoRef<cINQPatternItemFence> kind;
    ASSERT_TRUE(KRQueryInterface(static_cast<cINQPatternItem*>(fence.Get()), kind.Receive()));
    EXPECT_EQ(kind->GetItem(), static_cast<cINQPatternItem*>(fence.Get()));
    // One count covers the whole object: the references held by fence and kind make 2, and the
    // GetItem call before added none.
    EXPECT_EQ(fence->GetRefCount(), 2u);
    cKRAutoRef<cINQPatternItemRoof> roof;
    // The fence does not answer for another kind's interface, although both are pattern items.
    EXPECT_FALSE(KRQueryInterface(kind.Get(), roof.Receive()));
    cKRAutoRef<cIKRPersistResource> resource;
    EXPECT_TRUE(KRQueryInterface(kind.Get(), resource.Receive()));
}
