// Selections of elements and groups, element look-ups in lists, value ranges in list order
// and sparse gathers.
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/access/SGGeometrySelection.h"
#include "geometry/tests/GeometryTestSupport.h"

using namespace geomtest;

namespace {

// Checks the reading side of a geometry container: selecting elements and groups by criteria,
// finding an element in a list, and reading values through a list's class indices. Three
// numberings meet here: an element's index in the container, its position in a list, and the class
// index through which a vertex reaches its value. The first three tests share Sample, whose list 0
// is out of container order so that the first two numberings cannot be confused. The last two fill
// containers of their own, one with dense values and one with sparse ones.
constexpr uint32_t kAny = cSGGeometrySelection::kAny;

cKRAutoRef<cGeometryDataContainer> Sample() {
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    // Elements and groups are numbered in the order they are added, 0 to 3 and 0 to 2. The
    // expected results use these numbers, so a new one belongs at the end.
    c->AddVertexElement(nGeometryElement::kPosition, 0, kGeometryFloat3, kGeometryPositionClass);
    c->AddVertexElement(nGeometryElement::kTexCoord, 0, kGeometryFloat2, kGeometrySurfaceClass);
    c->AddVertexElement(nGeometryElement::kTexCoord, 1, kGeometryFloat2, kGeometrySurfaceClass);
    c->AddVertexElement(nGeometryElement::kRawBoneWeight, 4, kGeometryFloat1, kGeometryPositionClass);
    c->AddElementList();
    c->AddElementList();
    // Elements 1 and 2 are swapped: position 1 holds element 2 and position 2 holds element 1.
    // List 1 stays empty.
    for (uint32_t e : {0u, 2u, 1u, 3u}) c->AddElementToList(0, e);
    c->AddGroup(kGeometryTriangleList, "Body", 0, -1);
    // The name equals that of group 0 except for case, while list and primitive differ, so each
    // criterion can be told apart.
    c->AddGroup(kGeometryLineList, "BODY", 1, 0);
    c->AddGroup(kGeometryTriangleList, "hair", 0, 0);
    return c;
}

std::vector<uint32_t> ElementIndices(const cSGGeometrySelection& s) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < s.GetCount(); ++i) out.push_back(s.GetElement(i).index);
    return out;
}

std::vector<uint32_t> GroupIndices(const cSGGeometrySelection& s) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < s.GetCount(); ++i) out.push_back(s.GetGroup(i).index);
    return out;
}

TEST(GeometrySelectionTest, ElementCriteriaWithWildcards) {
    cKRAutoRef<cGeometryDataContainer> c = Sample();
    // A wildcard leaves its field out, and the remaining criteria must hold together: kTexCoord
    // alone gives elements 1 and 2, and adding usage 1 leaves element 2.
    const struct {
        uint32_t id, format, kind, usage;
        std::vector<uint32_t> selected;
    } cases[] = {
        {cSGGeometrySelection::kAnyId, kAny, kAny, kAny, {0, 1, 2, 3}},
        {nGeometryElement::kTexCoord, kAny, kAny, kAny, {1, 2}},
        {nGeometryElement::kTexCoord, kAny, kAny, 1, {2}},
        {cSGGeometrySelection::kAnyId, kAny, kGeometryPositionClass, kAny, {0, 3}},
        {cSGGeometrySelection::kAnyId, kGeometryFloat1, kAny, kAny, {3}},
        {nGeometryElement::kNormal, kAny, kAny, kAny, {}},
    };
    for (const auto& k : cases) {
        cSGGeometrySelection s;
        s.SelectElements(c.Get(), k.id, k.format, k.kind, k.usage);
        EXPECT_EQ(ElementIndices(s), k.selected) << std::hex << k.id << " " << k.format << " " << k.kind;
    }
}

TEST(GeometrySelectionTest, GroupCriteriaIgnoreCaseOfNames) {
    cKRAutoRef<cGeometryDataContainer> c = Sample();
    // A null name leaves names out of the test. A given name must match in full, so "Bod" finds
    // nothing, and "body" together with the line list primitive leaves group 1.
    const struct {
        uint32_t list;
        const char* name;
        uint32_t primitive;
        std::vector<uint32_t> selected;
    } cases[] = {
        {kAny, nullptr, kAny, {0, 1, 2}},  {kAny, nullptr, kGeometryTriangleList, {0, 2}},
        {kAny, "Body", kAny, {0, 1}},      {kAny, "body", kGeometryLineList, {1}},
        {0, nullptr, kAny, {0, 2}},        {kAny, "Bod", kAny, {}},
    };
    for (const auto& k : cases) {
        cSGGeometrySelection s;
        s.SelectGroups(c.Get(), k.list, k.name, k.primitive);
        EXPECT_EQ(GroupIndices(s), k.selected) << (k.name ? k.name : "(any)") << " " << k.list << " " << k.primitive;
    }
    cSGGeometrySelection s;
    s.SelectGroups(c.Get(), kAny, "BODY", kAny);
    // The record carries the group's own spelling, not the one searched for.
    EXPECT_STREQ(s.GetGroup(0).name, "Body");
    EXPECT_EQ(s.GetGroup(7).index, 0u);  // past the selection: a zero record
}

TEST(GeometryAccessTest, ElementLookUpsInAList) {
    cKRAutoRef<cGeometryDataContainer> c = Sample();
    EXPECT_EQ(FindVertexElementIndex(c.Get(), 1, nGeometryElement::kPosition, 0, kGeometryFloat3), -1);
    // The result is a position in the list, not an element index: element 1 stands at position 2.
    // A failed search gives -1.
    EXPECT_EQ(FindVertexElementIndex(c.Get(), 0, nGeometryElement::kTexCoord, 0, kGeometryFloat2), 2);
    EXPECT_EQ(FindVertexElementIndex(c.Get(), 0, nGeometryElement::kTexCoord, 1, kGeometryFloat2), 1);
    // Id and usage index match here, but the format has to match as well.
    EXPECT_EQ(FindVertexElementIndex(c.Get(), 0, nGeometryElement::kTexCoord, 1, kGeometryFloat3), -1);
    // The record, by contrast, holds the element's index in the container, or kGeometryNoElement
    // when nothing matches.
    EXPECT_EQ(FindVertexElement(c.Get(), 0, nGeometryElement::kRawBoneWeight, 4, kGeometryFloat1).index, 3u);
    EXPECT_EQ(FindVertexElement(c.Get(), 0, nGeometryElement::kNormal, 0, kGeometryFloat3).index, kGeometryNoElement);
    EXPECT_EQ(GetListVertexElement(c.Get(), 0, 1).usageIndex, 1u);
    EXPECT_EQ(GetListVertexElement(c.Get(), 0, 4).index, kGeometryNoElement);
    // A list that does not exist gives the same empty record as a position past the end of a list.
    EXPECT_EQ(GetListVertexElement(c.Get(), 9, 0).index, kGeometryNoElement);
}

// Values come in vertex order through the list's class indices; kind 3 by vertex number.
TEST(GeometryAccessTest, ValueRangesFollowTheListsClassIndices) {
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    c->AddVertexElement(nGeometryElement::kColour, 0, kGeometryFloat1, kGeometrySurfaceClass);
    c->AddVertexElement(nGeometryElement::kBlendIndices, 0, kGeometryPacked, kGeometryPerVertex);
    const float surface[] = {10, 20, 30};
    const uint32_t packed[] = {7, 8, 9};
    c->SetVertexElementData(0, 3, surface, sizeof surface, nullptr, 0);
    c->SetVertexElementData(1, 3, packed, sizeof packed, nullptr, 0);
    c->AddElementList();
    c->AddElementToList(0, 0);
    c->AddElementToList(0, 1);
    c->SetListVertexCount(0, 3);
    // Vertex 0 reads value 2, which is 30, and vertex 1 reads value 0, which is 10.
    const uint16_t classes[] = {2, 0, 5};  // 5 lies past the values: read as zero
    c->SetListClassIndices(0, kGeometrySurfaceClass, classes, 3);
    cGeometryFloatRange floats;
    GetElementFloatRange(&floats, c.Get(), 0, 0);
    // GetAt takes a vertex number, so the class mapping holds for direct access as well as for
    // walking the range.
    EXPECT_EQ(floats.first->GetAt(1), 10.0f);
    EXPECT_EQ(Walk(floats), (std::vector<float>{30, 10, 0}));
    cGeometryPackedRange words;
    GetElementPackedRange(&words, c.Get(), 0, 1);
    EXPECT_EQ(Walk(words), (std::vector<uint32_t>{7, 8, 9}));
    // The list has two elements, so position 2 is past its end. The range still held three words
    // from the call before and must come back empty, not stale.
    GetElementPackedRange(&words, c.Get(), 0, 2);
    EXPECT_TRUE(Walk(words).empty());
}

// Values stored for some class indices only: the map is as long as the largest stored
// index, and entries past the values or the map are skipped.
TEST(GeometryAccessTest, SparseGathersSkipWhatIsNotThere) {
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    c->AddVertexElement(nGeometryElement::kRawBoneWeight, 0, kGeometryFloat1, kGeometryPositionClass);
    c->AddVertexElement(nGeometryElement::kRawPositionDelta, 0, kGeometryFloat3, kGeometryPositionClass);
    const float weights[] = {0.5f, 0.25f};
    // Class 5 owns 0.5 and class 1 owns 0.25. The 9 has no value but is the largest index, so the
    // map reaches that far.
    const uint16_t owners[] = {5, 1, 9};  // the third has no value
    c->SetVertexElementData(0, 2, weights, sizeof weights, owners, 3);
    const Vector3f delta[] = {{1, 2, 3}};
    c->SetVertexElementData(1, 1, delta, sizeof delta, nullptr, 0);  // no element indices: nothing stored
    c->AddElementList();
    c->AddElementToList(0, 0);
    c->AddElementToList(0, 1);
    c->SetListVertexCount(0, 5);
    // Each vertex tries a different case: classes 1 and 5 have values, 9 is listed without one, 7
    // lies inside the map but was never listed, and 12 is past its end.
    const uint16_t positions[] = {1, 9, 5, 7, 12};
    c->SetListClassIndices(0, kGeometryPositionClass, positions, 5);
    std::vector<uint16_t> vertices;
    std::vector<float> values;
    GatherSparseFloats(c.Get(), 0, 0, vertices, values);
    // Results come in vertex order, not storage order: vertex 0 finds 0.25 through class 1 and
    // vertex 2 finds 0.5 through class 5.
    EXPECT_EQ(vertices, (std::vector<uint16_t>{0, 2}));
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.5f}));
    // The vector starts with an old entry, and vertices still holds two from the call before, so
    // the checks show that a gather clears both outputs even when it finds nothing.
    std::vector<Vector3f> vectors{{9, 9, 9}};
    GatherSparseVectors(c.Get(), 0, 1, vertices, vectors);
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(vectors.empty());
}

}  // namespace
