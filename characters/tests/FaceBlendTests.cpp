/*
 * These tests sculpt faces on a small grid mesh and compare the result vertex by vertex with
 * heights worked out by hand. The fixture puts neutral faces, regions, archetypes, modifiers and
 * overlays into a test catalog; the face system keeps a list of entries that name them and blends
 * them into per-face geometry when a face is rebuilt. Other tests take face records through the
 * factory, with a separate Python script as writer or reader. Catalog items have to be added
 * before the entries that name them, and a face generally shows new entries only after a rebuild
 * through Adult.
 */
#include "FaceTestCatalog.h"
#include "FaceSystemFixture.h"
#include "FaceTestGrid.h"

#include "catalogs/parts/NQPartItemFaceModifier.h"
#include "catalogs/parts/NQPartItemFaceNeutral.h"
#include "catalogs/parts/NQPartItemFaceShape.h"
#include "catalogs/parts/NQPartItemTextureOverlay.h"
#include "catalogs/tests/CatalogServiceSupport.h"
#include "characters/faces/NQFaceRecord.h"
#include "characters/faces/NQFaceResource.h"
#include "characters/faces/NQFaceResourceFactory.h"
#include "characters/faces/NQFaceSystem.h"
#include "framework/com/KRCOM.h"
#include "geometry/GeometryClasses.h"
#include "geometry/node/GeometryNode.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/tests/DrawItemFakes.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Vectors = std::vector<Vector3f>;

// The 16 quads make 32 triangles, and with three corners each that gives the 96.
constexpr uint32_t kFaceBlendGrid = 4;  // quads per side: 5 x 5 shared vertices, 96 corners
// Ages are indices from 0 to 5. In an item's age mask, age 3 is the bit 0x08.
constexpr int32_t kFaceBlendAdult = 3;
constexpr int32_t kFaceBlendMale = 0;

// The ids differ only in their last word, so tests can name catalog items by small numbers.
cNQGUID FaceBlendGuid(uint32_t last) { return cNQGUID{{0x11111111, 0x22223333, 0x44445555, last}}; }
// Entries name archetypes, modifiers and overlays by this text form of the guid.
std::string FaceBlendGuidText(uint32_t last) {
    cKRString text;
    GUIDToString(FaceBlendGuid(last), text);
    return text.CStr();
}

// Grid vertex (i, j) of a corner, from its texture coordinate.
uint32_t FaceBlendColumnOf(const cNQFaceVertex& vertex) { return uint32_t(std::lround((vertex.u - kFaceGridOffset) * kFaceBlendGrid)); }
// Rounding gives the exact row back in spite of float error: v = 0.75 times 4 is row 3. Unlike the
// column above, v carries no offset that has to be taken off first.
uint32_t FaceBlendRowOf(const cNQFaceVertex& vertex) { return uint32_t(std::lround(vertex.v * kFaceBlendGrid)); }

// Lists one position per triangle corner, group after group. Masks and exported lists use the same
// order, so they can be compared with it by index.
Vectors FaceBlendPositions(const cNQFaceGeometry& record) {
    Vectors out;
    for (const auto& group : record.groups)
        for (const cNQFaceVertex& vertex : group) out.push_back(vertex.position);
    return out;
}

// The size check leaves this helper at once on a mismatch, so the loop never reads past the end of
// b. It does not stop the calling test.
void FaceBlendExpectNear(const Vectors& a, const Vectors& b, float tolerance, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, tolerance) << what << " " << i;
        EXPECT_NEAR(a[i].y, b[i].y, tolerance) << what << " " << i;
        EXPECT_NEAR(a[i].z, b[i].z, tolerance) << what << " " << i;
    }
}

template <class T>
cKRAutoRef<T> FaceBlendMade() {
    cKRAutoRef<T> item(new T);
    return item;
}

// The pointer from Create is taken as cKRPersistResource first and only then narrowed to the face
// resource. The AddRef after Adopt supplies the reference that the returned auto ref owns.
cKRAutoRef<cNQFaceResource> FaceBlendNewFace() {
    cKRAutoRef<cNQFaceResource> face;
    face.Adopt(static_cast<cNQFaceResource*>(static_cast<cKRPersistResource*>(cNQFaceResource::Create())));
    face->AddRef();
    return face;
}

// A neutral face of two levels (0 and 15) for every age and gender, found through a face
// catalog, and the face system over it.
class FaceBlend : public FaceSystemFixture<cFaceTestCatalog> {
protected:
    FaceBlend() : FaceSystemFixture(0x7f000010, 0x100) {}
    void SetUp() override {
        CatalogServiceTest::SetUp();
        // A failed ASSERT inside the helper only returns from the helper; this wrapper makes SetUp
        // stop too, before anything uses faces or catalog.
        ASSERT_NO_FATAL_FAILURE(StartFaceSystem());
        sFaceTestGrid neutral;
        neutral.n = kFaceBlendGrid;
        // Adds a second group that holds a single triangle without area, for the normals test.
        neutral.degenerate = true;
        // This is a unit vector (0.36 + 0.64 = 1) tilted away from +z, so a normal kept from the
        // mesh can be told from one computed on the flat grid.
        neutral.normal = Vector3f{0, 0.6f, 0.8f};
        auto item = FaceBlendMade<cNQPartItemFaceNeutral>();
        item->SetShapeKey(AddShape(neutral.Build(), {0, 15}));
        catalog->neutrals.emplace_back(item.Get());
        // The lookup goes through the catalog, so the neutral item has to be listed before it.
        neutralShape = faces->GetNeutralFaceShape(kFaceBlendAdult, kFaceBlendMale);
        ASSERT_NE(neutralShape, nullptr);
    }
    // The function gets column and row and returns 0 to 255, which becomes a mask weight of 0 to
    // 1. Tests can replace the fixture's plain grid with regions as narrow as one column.
    void AddRegion(const char* name, std::function<uint8_t(uint32_t, uint32_t)> alpha) {
        sFaceTestGrid grid;
        grid.n = kFaceBlendGrid;
        grid.alpha = std::move(alpha);
        auto item = FaceBlendMade<cNQPartItemFaceRegion>();
        item->SetName(name);
        item->SetShapeKey(AddShape(grid.Build(), {0, 15}));
        catalog->regions.emplace_back(item.Get());
    }
    // The height is the z of each grid vertex. The neutral grid lies at z = 0, so a custom face
    // entry of weight w moves an unmasked vertex to w times this height.
    void AddArchetype(uint32_t family, std::function<float(uint32_t, uint32_t)> height) {
        sFaceTestGrid grid;
        grid.n = kFaceBlendGrid;
        grid.height = std::move(height);
        auto item = FaceBlendMade<cNQPartItemFaceArchetype>();
        item->SetFamily(FaceBlendGuid(family));
        item->SetShapeKey(AddShape(grid.Build(), {0, 15}));
        catalog->archetypes.emplace_back(item.Get());
    }
    // With both scales 1 and limits of -1 and 1, a new entry's amount within that range is its
    // weight. The returned pointer is not counted for the caller; it stays good through the item's
    // place in catalog->modifiers.
    cNQPartItemFaceModifier* AddModifier(uint32_t family, std::function<float(uint32_t, uint32_t)> height) {
        sFaceTestGrid grid;
        grid.n = kFaceBlendGrid;
        grid.height = std::move(height);
        auto item = FaceBlendMade<cNQPartItemFaceModifier>();
        item->SetFamily(FaceBlendGuid(family));
        // 0x1F sets bits 0 to 4, so the modifier works on ages 0 to 4 and leaves age 5 alone.
        item->SetAge(0x1F);
        // 0x08 is bit 3, the adult face, whose neutral mesh the modifier's mesh is compared with.
        item->SetCompareAge(0x08);
        item->SetShapeKey(AddShape(grid.Build(), {0, 15}));
        item->SetPositiveScale(1);
        item->SetNegativeScale(1);
        item->SetPositiveLimit(1);
        item->SetNegativeLimit(-1);
        catalog->modifiers.emplace_back(item.Get());
        return item.Get();
    }
    // Bin and subtype decide which overlays replace each other and which ones ZeroOverlayEntries
    // reaches.
    void AddOverlay(uint32_t family, uint32_t bin, uint32_t subtype) {
        auto item = FaceBlendMade<cNQPartItemTextureOverlay>();
        item->SetFamily(FaceBlendGuid(family));
        item->SetBin(bin);
        item->SetSubtype(subtype);
        catalog->overlays.emplace_back(static_cast<cINQPartItem*>(item.Get()));
    }
    // Brings the adult face up to date with the entry list and returns its level 0. The reference
    // is to the face system's own record, so tests keep it and see later changes through it.
    cNQFaceGeometry& Adult() {
        faces->RebuildFace(kFaceBlendAdult, kFaceBlendMale, false);
        return *faces->GetFaceGeometry(kFaceBlendAdult, kFaceBlendMale, 0);
    }
    // Makes a new factory on each call, separate from the one that the face system registers with
    // the manager.
    cKRAutoRef<cIKRPersistResourceFactory> Factory() {
        cKRAutoRef<cIKRPersistResourceFactory> factory;
        factory.Adopt(static_cast<cNQFaceResourceFactory*>(
            static_cast<cKRPersistResourceFactory*>(cNQFaceResourceFactory::Create())));
        factory->AddRef();
        return factory;
    }
    // A record file written by the independent writer, loaded through the factory.
    bool LoadWritten(uint32_t version, const std::string& json, cNQFaceResource* face) {
        const std::string path = Host("written.rec");
        // Empty output from the script is not a failure in itself; the write then counts as done
        // if the file can be opened.
        if (RunSourceScript("characters/tests/face_record.py", {"write", path, std::to_string(version), json}).empty()) {
            std::ifstream check(path, std::ios::binary);
            if (!check) return false;
        }
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        cKRAutoRef<cMemoryTestRecord> record;
        record.Adopt(new cMemoryTestRecord(1, bytes));
        return Factory()->DoReadResource(face, record.Get());
    }

    cIShape* neutralShape = nullptr;
};

// Nine significant digits are enough to bring any float back exactly; a stream's default of six is
// not.
std::string FaceBlendJson(float value) {
    std::ostringstream out;
    out.precision(9);
    out << value;
    return out.str();
}

// Versions 3 to 5 match stored differences to vertices by texture coordinate (same side
// of zero, within 0.0001); versions 3 and 4 drop some faces; version 2 stores one
// difference per vertex; version 1 is absolute.
TEST_F(FaceBlend, RecordVersionsDecodeAgainstTheNeutralFace) {
    // The age sits in the low byte of an id, the gender in bit 8 and the level from bit 16 up, as
    // the loop below unpacks them. The third id is therefore age 4, gender 1, level 15.
    const uint32_t adult = NQPackFaceId(3, 0, 0, true), elder = NQPackFaceId(5, 0, 0, true),
                   damaged = NQPackFaceId(4, 1, 15, true);
    struct sCase {
        uint32_t version;
        float storedU;
        std::vector<bool> moved;  // adult, elder, damaged
    };
    // The value 0.00003 is not the grid's own offset but near enough to match on the same side of
    // zero. The negated offset lies on the other side, so no face moves in the last case, even in
    // version 5.
    const std::vector<sCase> cases{{5, kFaceGridOffset, {true, true, true}},
                                   {4, kFaceGridOffset, {true, false, true}},
                                   {3, kFaceGridOffset, {true, false, false}},
                                   {5, 0.00003f, {true, true, true}},
                                   {5, -kFaceGridOffset, {false, false, false}}};
    for (const sCase& c : cases) {
        // Each face stores two differences of (0, 0, 1), each followed by its texture coordinate.
        // The first sits at grid vertex (0, 0); the second, at 0.9, falls between the grid lines
        // at 0.75 and 1 and must match nothing.
        const std::string pair = "[[0, 0, 1], [" + FaceBlendJson(c.storedU) + ", 0, 0], [0, 0, 1], [0.9, 0.9, 0]]";
        const std::string json = "[[" + std::to_string(adult) + ", " + pair + "], [" + std::to_string(elder) + ", " +
                                 pair + "], [" + std::to_string(damaged) + ", " + pair + "]]";
        cKRAutoRef<cNQFaceResource> face = FaceBlendNewFace();
        ASSERT_TRUE(LoadWritten(c.version, json, face)) << c.version;
        // A face whose differences an old version drops still keeps its id and a full list, filled
        // with the neutral positions.
        ASSERT_EQ(face->GetIds(), (std::vector<uint32_t>{adult, elder, damaged}));
        const uint32_t ids[] = {adult, elder, damaged};
        for (size_t i = 0; i < 3; ++i) {
            const Vectors& list = *face->Find(ids[i]);
            const cNQFaceGeometry& geometry = *faces->GetFaceGeometry(int32_t(ids[i] & 0xFF), int32_t(ids[i] >> 8 & 1),
                                                                       int32_t(ids[i] >> 16));
            // Each corner takes two vectors in the list: its position, then its texture
            // coordinate.
            ASSERT_EQ(list.size(), 2 * FaceBlendPositions(geometry).size());
            size_t k = 0;
            for (const auto& group : geometry.groups)
                for (const cNQFaceVertex& vertex : group) {
                    // The corners of all triangles that meet at grid vertex (0, 0) must move
                    // together, or the mesh would tear there.
                    const bool corner = FaceBlendColumnOf(vertex) == 0 && FaceBlendRowOf(vertex) == 0;
                    const float lift = corner && c.moved[i] ? 1.0f : 0.0f;
                    EXPECT_EQ(list[2 * k], vertex.basePosition + (Vector3f{0, 0, lift})) << c.version << " " << i;
                    EXPECT_EQ(list[2 * k + 1], (Vector3f{vertex.u, vertex.v, 0})) << c.version;
                    ++k;
                }
        }
    }
    // Version 2: one difference per vertex, in order; the second vectors stay zero.
    cKRAutoRef<cNQFaceResource> face = FaceBlendNewFace();
    ASSERT_TRUE(LoadWritten(2, "[[" + std::to_string(adult) + ", [[0, 0, 2], [0, 0, 3]]]]", face));
    const Vectors& list = *face->Find(adult);
    const cNQFaceGeometry& geometry = *faces->GetFaceGeometry(3, 0, 0);
    // Two stored differences make four vectors, so the list is as long as the record and not as
    // long as the mesh.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], geometry.groups[0][0].basePosition + (Vector3f{0, 0, 2}));
    EXPECT_EQ(list[2], geometry.groups[0][1].basePosition + (Vector3f{0, 0, 3}));
    EXPECT_EQ(list[1], Vector3f{});
    EXPECT_EQ(list[3], Vector3f{});
    // Version 1: as stored.
    ASSERT_TRUE(LoadWritten(1, "[[" + std::to_string(adult) + ", [[7, 8, 9]]]]", face));
    // The face still held the four vectors of version 2, so this also shows that a read replaces a
    // list and does not add to it.
    EXPECT_EQ(*face->Find(adult), (Vectors{{7, 8, 9}}));
}

TEST_F(FaceBlend, EntriesAccumulateAndWeigh) {
    const std::string a = FaceBlendGuidText(1);
    faces->AddCustomFaceEntry("Face", 0.7f);
    // The names match without regard to case, so this adds to the first entry: 0.7 + 0.6 = 1.3,
    // which is held at 1.
    faces->AddCustomFaceEntry("face", 0.6f);
    EXPECT_EQ(faces->GetEntryCount(), 1u);
    EXPECT_FLOAT_EQ(faces->GetCustomFaceWeight("FACE"), 1.0f);
    faces->ClearFace();
    faces->AddMorphEntry(a.c_str(), 0.2f);
    EXPECT_FLOAT_EQ(faces->GetMorphWeight(a.c_str()), 0.0f);  // the first entry is never looked at
    faces->AddCustomFaceEntry("F", 1.0f);
    faces->AddMorphEntry(a.c_str(), 0.3f);
    faces->AddMarkerEntry();
    std::string upper = a;
    for (char& c : upper) c = char(std::toupper(c));
    faces->AddMorphEntry(upper.c_str(), 0.1f);
    EXPECT_FLOAT_EQ(faces->GetMorphWeight(a.c_str()), 0.4f);
    // The entry "F" is still in the list here and is counted below, yet its weight now reads as 0.
    EXPECT_FLOAT_EQ(faces->GetCustomFaceWeight("F"), 0.0f);
    // Each of the five calls since ClearFace made an entry of its own. The 0.1 after the marker
    // did not merge into the 0.3 before it; the two are only summed to 0.4 when the weight is
    // asked for.
    EXPECT_EQ(faces->GetEntryCount(), 5u);
}

TEST_F(FaceBlend, MorphWeightsFollowTheModifiersScalesAndLimits) {
    cNQPartItemFaceModifier* modifier = AddModifier(2, [](uint32_t, uint32_t) { return 0.0f; });
    // The limit is lowered before the entry is added because the weights per age are worked out at
    // that moment.
    modifier->SetNegativeLimit(-0.5f);
    faces->AddMorphEntry(FaceBlendGuidText(2).c_str(), -3.0f);
    const auto& weights = faces->GetEntries().back().ageWeights;
    ASSERT_EQ(weights.size(), 6u);
    // The amount -3 times scale 1 is held at the limit of -0.5 for each age that the modifier
    // names.
    for (size_t age = 0; age < 5; ++age) EXPECT_FLOAT_EQ(weights[age], -0.5f) << age;
    EXPECT_FLOAT_EQ(weights[5], 0.0f);  // the modifier does not name age 5
    // Accumulating scales without the limits.
    faces->AddMorphEntry(FaceBlendGuidText(2).c_str(), 1.0f);
    // The step is added to the limited weight, -0.5 + 1 = 0.5. Working it out again from the total
    // amount of -2 would give -0.5.
    EXPECT_FLOAT_EQ(faces->GetEntries().back().ageWeights[0], 0.5f);
    // The amount itself is never limited: -3 + 1 = -2.
    EXPECT_FLOAT_EQ(faces->GetEntries().back().amount, -2.0f);
}

TEST_F(FaceBlend, UndoRedoAndOverlays) {
    AddOverlay(1, 3, 7);
    AddOverlay(2, 3, 7);
    AddOverlay(3, 4, 7);
    // Nothing has been undone yet, so redo must leave the list empty.
    faces->RedoEntry();
    EXPECT_EQ(faces->GetEntryCount(), 0u);
    faces->SetOverlayEntry(FaceBlendGuidText(1).c_str(), true);
    faces->SetOverlayEntry(FaceBlendGuidText(2).c_str(), true);  // the same bin: takes the first's place
    faces->SetOverlayEntry(FaceBlendGuidText(3).c_str(), false);
    faces->SetOverlayEntry(FaceBlendGuidText(9).c_str(), true);  // not in the catalog: nothing
    ASSERT_EQ(faces->GetEntryCount(), 2u);
    EXPECT_EQ(faces->GetEntries()[0].name, tNQFaceString(FaceBlendGuidText(2).c_str()));
    // Switching off an overlay that was never on still makes an entry, with amount 0.
    EXPECT_EQ(faces->GetEntries()[1].amount, 0.0f);
    faces->SavePreset(4);
    // There are two entries and three pops. The last pop finds an empty list and must add nothing
    // to the redo list, which therefore holds two.
    faces->PopEntry(true);
    faces->PopEntry(true);
    faces->PopEntry(true);
    EXPECT_EQ(faces->GetRedoCount(), 2u);
    faces->RedoEntry();  // the overlay of bin 3, on
    faces->RedoEntry();  // the overlay of bin 4, off
    ASSERT_EQ(faces->GetEntryCount(), 2u);
    // Entries come back last undone first, which restores both their order and their amounts.
    EXPECT_EQ(faces->GetEntries()[0].amount, 1.0f);
    EXPECT_EQ(faces->GetEntries()[1].amount, 0.0f);
    // The subtype comes first here and the bin second, the reverse of AddOverlay. Only the entry
    // of bin 3 is set to 0.
    faces->ZeroOverlayEntries(7, 3);
    EXPECT_EQ(faces->GetEntries()[0].amount, 0.0f);
    faces->ClearFace();
    // The preset was saved before the entries were popped and zeroed, so it brings back amount 1
    // and not the 0 just set.
    faces->RestorePreset(4);
    EXPECT_EQ(faces->GetEntryCount(), 2u);
    EXPECT_EQ(faces->GetEntries()[0].amount, 1.0f);
    // A bin of -1 takes in every bin of the subtype.
    faces->ZeroOverlayEntries(7, -1);
    EXPECT_EQ(faces->GetEntries()[0].amount, 0.0f);
    EXPECT_EQ(faces->GetEntries()[1].amount, 0.0f);
}

// Regions from the catalog: "left" is full on columns 0 and 1, "mid" half on columns 1
// and 2.
TEST_F(FaceBlend, RegionEntriesMakeTheMask) {
    AddRegion("left", [](uint32_t i, uint32_t) { return uint8_t(i <= 1 ? 255 : 0); });
    // The name is stored as "Mid" and asked for as "mid", so region names match without regard to
    // case.
    AddRegion("Mid", [](uint32_t i, uint32_t) { return uint8_t(i == 1 || i == 2 ? 128 : 0); });
    struct sCase {
        const char* text;
        std::vector<float> columns;  // the mask per column; empty for no mask
    };
    const float half = 128.0f / 255.0f;
    // A name counts only when a ";" ends it, so "left;mid" masks with "left" alone and "left"
    // gives no mask. An unknown name is passed over, but an empty one at the start leaves the face
    // without a mask. Where full and half overlap, in column 1, the mask is 1 and not 1.5.
    for (const sCase& c : {sCase{"left;mid;", {1, 1, half, 0, 0}}, sCase{"left;mid", {1, 1, 0, 0, 0}},
                           sCase{"nothere;mid;", {0, half, half, 0, 0}}, sCase{"left", {}}, sCase{";left;", {}}}) {
        faces->ClearFace();
        faces->AddRegionEntry(c.text);
        cNQFaceGeometry& adult = Adult();
        // The text is kept as given, even when it yields no mask.
        EXPECT_STREQ(faces->GetCurrentRegionText(), c.text);
        const auto& mask = faces->GetRegionMask(kFaceBlendAdult, kFaceBlendMale, 0);
        if (c.columns.empty()) {
            EXPECT_TRUE(mask.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(mask.size(), FaceBlendPositions(adult).size()) << c.text;
        size_t k = 0;
        // The mask runs over the corners of all groups in order, so k matches the corners of the
        // first group, the only ones checked here.
        for (const cNQFaceVertex& vertex : adult.groups[0]) EXPECT_FLOAT_EQ(mask[k++], c.columns[FaceBlendColumnOf(vertex)]) << c.text;
    }
    // Region meshes are searched once per region, level and face.
    const int searches = catalog->regionSearches;
    faces->ClearFace();
    faces->AddRegionEntry("left;mid;");
    Adult();
    // ClearFace empties the entries but not the region meshes found before, so the same names
    // cause no new search.
    EXPECT_EQ(catalog->regionSearches, searches);
}

// A custom face pulls the masked vertices towards the archetype (z = 1), never the hair and
// neck (the top row); a slider step re-applies it in place; a morph adds the modifier's
// differences (its mesh lies 0.5 below column 3, so those vertices rise). Blending step by
// step gives the face a full rebuild gives.
TEST_F(FaceBlend, IncrementalBlendEqualsAFullRebuild) {
    AddRegion("left", [](uint32_t i, uint32_t) { return uint8_t(i <= 1 ? 255 : 0); });
    // This region protects its vertices merely by being in the catalog; the region entry below
    // names only "left;".
    AddRegion("hairneck", [](uint32_t, uint32_t j) { return uint8_t(j == kFaceBlendGrid ? 255 : 0); });
    AddArchetype(1, [](uint32_t, uint32_t) { return 1.0f; });
    // The differences are neutral minus modifier, 0 - (-0.5) = 0.5 at weight 1.
    AddModifier(2, [](uint32_t i, uint32_t j) { return i == 3 && j < kFaceBlendGrid ? -0.5f : 0.0f; });
    const std::string archetype = FaceBlendGuidText(1), modifier = FaceBlendGuidText(2);
    // Checks every corner of the grid: columns 0 and 1 have one height, column 3 another, and
    // column 2, column 4 and the whole top row must stay at 0.
    const auto expectHeights = [&](const cNQFaceGeometry& record, float left, float column3, const char* what) {
        for (const cNQFaceVertex& vertex : record.groups[0]) {
            const uint32_t i = FaceBlendColumnOf(vertex), j = FaceBlendRowOf(vertex);
            float z = 0.0f;
            if (i <= 1 && j < kFaceBlendGrid) z = left;
            if (i == 3 && j < kFaceBlendGrid) z = column3;
            EXPECT_NEAR(vertex.position.z, z, 1e-6f) << what << " " << i << "," << j;
        }
    };
    faces->AddRegionEntry("left;");
    // The masked columns go half the way from 0 to the archetype's 1, so they lie at 0.5.
    faces->AddCustomFaceEntry(archetype.c_str(), 0.5f);
    cNQFaceGeometry& adult = Adult();
    expectHeights(adult, 0.5f, 0.0f, "custom face");
    // The weights add up before the blend: 0.5 + 0.25 puts the vertices at 0.75. Blending a
    // further 0.25 from where they already lay would give 0.625. Adult is not called here, so the
    // step has to reach the geometry by itself.
    faces->AddCustomFaceEntry(archetype.c_str(), 0.25f);  // a slider step on the current face
    EXPECT_EQ(adult.progress, 2);
    expectHeights(adult, 0.75f, 0.0f, "slider step");
    faces->AddMorphEntry(modifier.c_str(), 1.0f);
    Adult();
    // The morph lifts column 3 although the region list holds only "left;", so the region mask
    // does not hold morphs back.
    expectHeights(adult, 0.75f, 0.5f, "morph");
    faces->AddMorphEntry(modifier.c_str(), 0.5f);
    // The weight grows to 1.5, past the limit of 1 that only a new entry is held to, and 1.5 times
    // 0.5 is 0.75.
    expectHeights(adult, 0.75f, 0.75f, "morph step");
    const Vectors stepwise = FaceBlendPositions(adult);
    faces->SavePreset(1);
    faces->RestorePreset(1);  // every face is rebuilt with the whole list
    // The value -1 marks a face that has to be built from the start; after the slider step it was
    // 2, with two entries in the list.
    EXPECT_EQ(adult.progress, -1);
    // The rebuild must give column 3 its 0.75 again, so it has to use the weights saved with the
    // entries. Limiting the total of 1.5 to 1 once more would give 0.5.
    FaceBlendExpectNear(FaceBlendPositions(Adult()), stepwise, 1e-6f, "rebuilt");
    // Undo: the morph goes, the rest is rebuilt.
    faces->PopEntry(false);
    expectHeights(Adult(), 0.75f, 0.0f, "undone");
}

// Normals: flat faces point along +z, vertices of the "normals" region keep theirs, a
// degenerate triangle gets no normal; the write-back reaches the neutral mesh.
TEST_F(FaceBlend, NormalsAndWriteBack) {
    // Like "hairneck", this region works by its name alone, without a region entry.
    AddRegion("normals", [](uint32_t i, uint32_t) { return uint8_t(i == 0 ? 255 : 0); });
    // The height rises by 1 per column and the columns lie 1 apart, so the grid becomes a slope of
    // 45 degrees.
    AddArchetype(1, [](uint32_t i, uint32_t) { return float(i); });
    faces->AddCustomFaceEntry(FaceBlendGuidText(1).c_str(), 1.0f);
    cNQFaceGeometry& adult = Adult();
    ASSERT_EQ(adult.groups.size(), 2u);
    // The plane z = x has the normal (-1, 0, 1), and dividing by its length, the square root of 2,
    // gives this component.
    const float s = 1.0f / std::sqrt(2.0f);
    for (const cNQFaceVertex& vertex : adult.groups[0]) {
        const Vector3f expected = FaceBlendColumnOf(vertex) == 0 ? Vector3f{0, 0.6f, 0.8f} : Vector3f{-s, 0, s};
        EXPECT_NEAR(vertex.normal.x, expected.x, 1e-6f);
        EXPECT_NEAR(vertex.normal.y, expected.y, 1e-6f);
        EXPECT_NEAR(vertex.normal.z, expected.z, 1e-6f);
        // The flag is 0 where the mesh's own normal was kept and 1 where it was computed from the
        // triangles.
        EXPECT_EQ(vertex.normalSet, FaceBlendColumnOf(vertex) == 0 ? 0u : 1u);
    }
    for (const cNQFaceTriangle& triangle : adult.triangles[0]) EXPECT_EQ(triangle.dominantAxis, 2);
    ASSERT_EQ(adult.triangles[1].size(), 1u);
    // The triangle has no area and so no direction: its axis is marked 0xFF and its normal stays
    // zero. Dividing by its length would have spoiled the vertices too.
    EXPECT_EQ(adult.triangles[1][0].dominantAxis, 0xFF);
    EXPECT_EQ(adult.triangles[1][0].normal, Vector3f{});
    // The neutral face's own mesh now holds the sculpted positions.
    cKRAutoRef<cIGeometryDataContainer> mesh;
    ASSERT_TRUE(neutralShape->GetGeometry(0)->GetGeometryDataContainer(mesh.Receive()));
    cGeometryVector3Range range;
    mesh->GetVector3Values(&range, 0);
    Vectors written;
    for (; !range.first->Equals(range.end.Get()); range.first->Next()) written.push_back(range.first->Get());
    // The mesh holds the 25 shared vertices and not the 96 corners, so the write-back has to bring
    // the corners of each vertex together again.
    ASSERT_EQ(written.size(), size_t((kFaceBlendGrid + 1) * (kFaceBlendGrid + 1)));
    // Vertices are numbered along a row, so number 3 is column 3 of row 0, with x = 3 and the
    // sculpted height 3.
    EXPECT_EQ(written[3], (Vector3f{3, 0, 3}));
}

// A face sculpted with a region list, a custom face and a morph is exported, saved, read by
// the independent reader, loaded again and registered as a custom face that reproduces it.
TEST_F(FaceBlend, AnExportedFaceSavesLoadsAndReproducesItself) {
    AddRegion("left", [](uint32_t i, uint32_t) { return uint8_t(i <= 1 ? 255 : 0); });
    AddRegion("hairneck", [](uint32_t, uint32_t j) { return uint8_t(j == kFaceBlendGrid ? 255 : 0); });
    // The height changes along both axes, so vertices that were saved or loaded in the wrong order
    // would show up as wrong positions.
    AddArchetype(1, [](uint32_t i, uint32_t j) { return 0.1f * float(i + j); });
    AddModifier(2, [](uint32_t i, uint32_t j) { return i == 3 && j < kFaceBlendGrid ? -0.25f : 0.0f; });
    faces->AddRegionEntry("left;");
    faces->AddCustomFaceEntry(FaceBlendGuidText(1).c_str(), 0.8f);
    faces->AddMorphEntry(FaceBlendGuidText(2).c_str(), 0.6f);
    cKRAutoRef<cNQFaceResource> exported = FaceBlendNewFace();
    faces->ExportFace(exported);
    // Twelve faces of two levels each.
    ASSERT_EQ(exported->GetIds().size(), 24u);
    const uint32_t adult = NQPackFaceId(kFaceBlendAdult, kFaceBlendMale, 0, true);
    // This is a copy, with positions at the even places and texture coordinates at the odd ones.
    const Vectors sculpted = *exported->Find(adult);

    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1));
    ASSERT_TRUE(Factory()->DoWriteResource(exported.Get(), record.Get()));
    const std::string path = Host("sculpted.rec");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(record->Bytes().data()), std::streamsize(record->Bytes().size()));
    }
    std::istringstream read(RunSourceScript("characters/tests/face_record.py", {"read", path}));
    uint32_t version = 0, count = 0;
    // The reader prints the version and the number of faces, then for each face its id, its count
    // of vectors and the vectors themselves.
    ASSERT_TRUE(read >> version >> count);
    EXPECT_EQ(version, 5u);
    EXPECT_EQ(count, 24u);
    std::string id;
    size_t vectors = 0;
    ASSERT_TRUE(read >> id >> vectors);
    // The sizes agree although the first face is not the adult one, because every face here is
    // built on the same grid.
    ASSERT_EQ(vectors, sculpted.size());
    // The reader sees differences from the neutral face, each beside its vertex's texture
    // coordinate (both as the table stored them: equal within 0.0001).
    const Vectors& first = *exported->Find(exported->GetIds().front());
    // The first id is age 0, gender 0, level 0, so the neutral geometry fetched below has to be
    // that of the same face.
    EXPECT_EQ(id, "00000000");
    ASSERT_EQ(vectors, first.size());
    const cNQFaceGeometry& neutral = *faces->GetFaceGeometry(0, 0, 0);
    size_t k = 0;
    for (const auto& group : neutral.groups)
        for (const cNQFaceVertex& vertex : group) {
            Vector3f difference, texture;
            ASSERT_TRUE(read >> difference.x >> difference.y >> difference.z >> texture.x >> texture.y >> texture.z);
            // The record holds differences, while the exported list holds positions. Adding the
            // neutral position makes the two comparable.
            FaceBlendExpectNear({vertex.basePosition + difference, texture}, {first[2 * k], Vector3f{vertex.u, vertex.v, 0}},
                       1e-4f, "reader");
            ++k;
        }

    // The face system's start gave the manager the factory for face records: a face
    // record makes a loaded face resource of that type, any other type nothing.
    cKRAutoRef<cIKRPersistResourceFactory> registered;
    ASSERT_TRUE(mManager->GetFactoryForType(cNQFaceResource::kCLSID, registered.Receive()));
    cKRAutoRef<cMemoryTestRecord> again;
    again.Adopt(new cMemoryTestRecord(1, record->Bytes()));
    again->SetKey(cKRResKey{0x12345678, 1, 2, 0});
    cKRAutoRef<cINQFaceResource> wrong;
    EXPECT_FALSE(registered->CreateFromRecordDefault(again.Get(), cINQFaceResource::kIID, wrong.ReceiveVoid()));
    // The refused attempt used the same record, so it is set back to its start before the attempt
    // that must succeed.
    again->SeekAbsolute(0);
    again->SetKey(cKRResKey{cNQFaceResource::kCLSID, 1, 2, 0});
    cKRAutoRef<cNQFaceResource> loaded;
    {
        cKRAutoRef<cINQFaceResource> made;
        ASSERT_TRUE(registered->CreateFromRecordDefault(again.Get(), cINQFaceResource::kIID, made.ReceiveVoid()));
        cKRAutoRef<cIKRPersistResource> resource;
        ASSERT_TRUE(made->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
        EXPECT_EQ(resource->GetType(), cNQFaceResource::kCLSID);
        // The outer auto ref takes hold of the face here, so it lives on when made goes out of
        // scope.
        loaded = static_cast<cNQFaceResource*>(made.Get());
    }
    ASSERT_EQ(loaded->GetIds(), exported->GetIds());
    Vectors loadedPositions, sculptedPositions;
    // The step of two skips the texture coordinates, leaving one position per corner as
    // FaceBlendPositions gives them.
    for (size_t at = 0; at < sculpted.size(); at += 2) {
        loadedPositions.push_back((*loaded->Find(adult))[at]);
        sculptedPositions.push_back(sculpted[at]);
    }
    FaceBlendExpectNear(loadedPositions, sculptedPositions, 1e-4f, "loaded");

    faces->RegisterCustomFace(loaded, "sculpted");
    // The old region, custom face and morph entries must go first, so that the loaded face alone
    // accounts for the result.
    faces->ClearFace();
    faces->AddCustomFaceEntry("sculpted", 1.0f);
    // No region entry is left, so at weight 1 the face takes over the loaded positions, column 3
    // included. The protected top row was never moved, so it agrees as well.
    FaceBlendExpectNear(FaceBlendPositions(Adult()), sculptedPositions, 1e-4f, "reproduced");
}

}  // namespace

namespace {

// A material definition of text properties alone.
class cFaceTestDefinition final : public cIMaterialDefinition {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // Nothing is counted: the definition is a member of the materials object below and lives as
    // long as that does.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    cIMaterialDefinition* Clone() override { return nullptr; }
    void SetName(const char*) override {}
    void ClearTypeAndProperties() override { properties.clear(); }
    void SetMaterialType(const char*) override {}
    void SetProperty(const char* name, const char* value) override { properties[name] = value; }
    bool MergeVectorComponentProperties() override { return false; }
    void AddTexture(int32_t) override {}
    void AddTextureName(const char*) override {}
    bool IsIdentical(cIMaterialDefinition*) override { return false; }
    bool IsEquivalent(cIMaterialDefinition*) override { return false; }
    const char* GetName() override { return "custom"; }
    const char* GetMaterialType() override { return ""; }
    uint32_t GetPropertyCount() override { return uint32_t(properties.size()); }
    bool GetProperty(uint32_t, const char**, const char**) override { return false; }
    // The pointer leads into the map, so it is good only until that property is changed or the map
    // is cleared. A missing name gives null.
    const char* GetPropertyValue(const char* name) override {
        const auto found = properties.find(name);
        return found == properties.end() ? nullptr : found->second.c_str();
    }
    const char* FindPropertyValueNoCase(const char* name) override { return GetPropertyValue(name); }
    uint32_t GetTextureCount() override { return 0; }
    const char* GetTextureName(uint32_t) override { return nullptr; }
    std::map<std::string, std::string> properties;
};

// Serves as library and material manager in one object. It knows a single material, "custom", at
// index 1; other names give -1 and other indices a null definition.
class cFaceTestMaterials final : public drawitemtest::NullMaterialManager, public cISGMaterialsLibrary {
public:
    int32_t AcquireMaterial(const char* name) override { return std::string(name) == "custom" ? 1 : -1; }
    cIMaterialDefinition* GetDefinition(int32_t index) override { return index == 1 ? &definition : nullptr; }
    cIKRSceneGraphTextureManager* GetTextureManager() override { return nullptr; }
    cIKRSceneGraphMaterialManager* GetMaterialManager() override { return this; }
    cIKRSceneGraphMaterialParser* CreateMaterialParser() override { return nullptr; }
    cFaceTestDefinition definition;
};

// Installs a materials library for one test and puts back the one before it (the process
// keeps one library for all tests: others rely on the real one staying installed).
class cFaceBlendLibraryScope {
public:
    // The former library is remembered before the body replaces it; after that it could no longer
    // be asked for.
    explicit cFaceBlendLibraryScope(cISGMaterialsLibrary* library) : mPrevious(SGGetMaterialsLibrary()) {
        SGSetMaterialsLibrary(library);
        // The getters keep what they fetched before, so they have to be cleared after each change
        // of library, or GetSGMaterialManager could still return the former manager.
        SGClearCachedGetters();
    }
    ~cFaceBlendLibraryScope() {
        SGSetMaterialsLibrary(mPrevious);
        SGClearCachedGetters();
    }

private:
    cISGMaterialsLibrary* mPrevious;
};

TEST_F(FaceBlend, CustomAppearanceComesFromTheMaterialsProperties) {
    cFaceTestMaterials materials;
    // Declared after materials and so destroyed before it: the former library is back in place
    // before the fake one goes away.
    cFaceBlendLibraryScope scope(&materials);
    ASSERT_EQ(GetSGMaterialManager(), static_cast<cIKRSceneGraphMaterialManager*>(&materials));
    AddOverlay(1, 3, 7);
    auto& properties = materials.definition.properties;
    properties = {{"cafHairTone", FaceBlendGuidText(0x11)},
                  {"cafSkinTone", FaceBlendGuidText(0x22)},
                  {"cafOverlay0", FaceBlendGuidText(1) + ",rest of the text"},
                  {"cafOverlay1", FaceBlendGuidText(2)},
                  {"cafOverlay2", FaceBlendGuidText(3)}};
    struct sCase {
        const char* count;
        std::vector<std::string> overlays;
    };
    // An overlay text without "," names no overlay; counts are bounded by the properties.
    for (const sCase& c : {sCase{"2", {FaceBlendGuidText(1)}}, sCase{" +1x", {FaceBlendGuidText(1)}}, sCase{"x", {}},
                           sCase{"-3", {}}, sCase{"0", {}}, sCase{"99999999999999999999", {FaceBlendGuidText(1)}}}) {
        // The marker gives each round an old entry that must vanish; the names afterwards are the
        // overlays alone, with nothing left from the round before.
        faces->AddMarkerEntry();
        properties["cafNumOverlays"] = c.count;
        faces->ApplyCustomAppearance("custom", true);
        std::vector<std::string> names;
        for (const cNQFaceEntry& entry : faces->GetEntries()) names.emplace_back(entry.name.c_str());
        EXPECT_EQ(names, c.overlays) << c.count;
    }
    EXPECT_EQ(*faces->GetHairToneGuid(), FaceBlendGuid(0x11));
    EXPECT_EQ(*faces->GetSkinToneGuid(), FaceBlendGuid(0x22));
    faces->ResetFaceState();
    // The reset has to clear the tones as well as the entries, so that the skin tone is the null
    // guid again.
    EXPECT_EQ(*faces->GetSkinToneGuid(), GetNullGUID());
}

}  // namespace
