// The compactor: first-use numbering, the separate-group window, unused vertices and
// lists, per-vertex values following their vertices, and indices past a list.
#include "geometry/builders/CompactorBuilder.h"
#include "geometry/tests/GeometryTestSupport.h"

using namespace geomtest;

namespace {

// Runs the compactor on small containers built in memory and compares the renumbered result with
// hand-worked values. A typical test fills a container through Groups, lets Build rewrite it in
// place, then reads it back through GroupIndices and ClassIndices. Groups stores no position
// classes, so after a build that class lists, for each new vertex, the old vertex it came from,
// and the tests use it as the new-to-old map. Each test makes its own containers, so none depends
// on another having run.
class CompactorTest : public GeometryFixture {};

std::vector<uint16_t> GroupIndices(cIGeometryDataContainer* c, uint32_t group) {
    cGeometryIndexRange range;
    c->GetGroupVertexIndices(&range, group);
    return Walk(range);
}

std::vector<uint16_t> ClassIndices(cIGeometryDataContainer* c, uint32_t list, uint32_t kind) {
    cGeometryIndexRange range;
    c->GetListClassIndices(&range, list, kind);
    return Walk(range);
}

// One list of the vertex count and a triangle group per index list.
cKRAutoRef<cGeometryDataContainer> Groups(uint32_t vertexCount, std::vector<std::vector<uint16_t>> groups) {
    // The container gets one list, number 0, and each group refers to it. Index lists are stored
    // unchecked here, so a test may pass an empty one or indices past vertexCount on purpose.
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    c->AddElementList();
    c->SetListVertexCount(0, vertexCount);
    for (const auto& indices : groups) {
        c->AddGroup(kGeometryTriangleList, "g", 0, 0);
        // The group just added is the last one, hence the count minus one.
        c->SetGroupVertexIndices(c->GetGroupCount() - 1, indices.data(), uint32_t(indices.size()));
    }
    return c;
}

// Separation is on unless a caller turns it off. It makes no difference to tests where only one
// group has indices in a list.
void Build(cIGeometryDataContainer* c, bool separate = true) {
    cKRAutoRef<cCompactorBuilder> builder(new cCompactorBuilder);
    builder->SetSeparateGroupVertices(separate);
    builder->BuildGeometry(c);
}

TEST_F(CompactorTest, NumbersByFirstUseAndDropsUnusedVertices) {
    cKRAutoRef<cGeometryDataContainer> c = Groups(6, {{4, 2, 4, 5}, {}});
    // Each value is the old vertex number plus 10, so the expected 14, 12, 15 show directly that
    // old vertices 4, 2 and 5 were kept, in that order.
    const uint16_t surface[] = {10, 11, 12, 13, 14, 15};
    c->SetListClassIndices(0, kGeometrySurfaceClass, surface, 6);
    Build(c.Get());
    EXPECT_EQ(GroupIndices(c.Get(), 0), (std::vector<uint16_t>{0, 1, 0, 2}));
    EXPECT_TRUE(GroupIndices(c.Get(), 1).empty());
    sGeometryListInfo list;
    EXPECT_EQ(c->GetElementList(&list, 0)->vertexCount, 3u);
    EXPECT_EQ(ClassIndices(c.Get(), 0, kGeometryPositionClass), (std::vector<uint16_t>{4, 2, 5}));
    EXPECT_EQ(ClassIndices(c.Get(), 0, kGeometrySurfaceClass), (std::vector<uint16_t>{14, 12, 15}));
    // No material indices were set before the build, so their presence shows that the build
    // creates the class.
    EXPECT_TRUE(c->HasListClassIndices(0, kGeometryMaterialClass));
}

// The second group shares the first's vertices unless they lie in [lo, hi) of the first.
TEST_F(CompactorTest, SeparateGroupVerticesWindow) {
    const struct {
        bool separate;
        std::vector<uint16_t> second;
        // The first group {1, 3, 2} spans lo = 1 to hi = 3. With separation, old vertex 2 of the
        // second group lies in [1, 3) and gets a second copy, new vertex 3; old 3 equals hi, lies
        // outside and stays shared as new 1; old 5 becomes 4. Without separation, 2 and 3 keep new
        // numbers 2 and 1, and 5 becomes 3.
        std::vector<uint16_t> positions;
    } cases[] = {{false, {2, 1, 3}, {1, 3, 2, 5}}, {true, {3, 1, 4}, {1, 3, 2, 2, 5}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.separate);
        cKRAutoRef<cGeometryDataContainer> c = Groups(6, {{1, 3, 2}, {2, 3, 5}});
        Build(c.Get(), k.separate);
        EXPECT_EQ(GroupIndices(c.Get(), 0), (std::vector<uint16_t>{0, 1, 2}));
        EXPECT_EQ(GroupIndices(c.Get(), 1), k.second);
        EXPECT_EQ(ClassIndices(c.Get(), 0, kGeometryPositionClass), k.positions);
    }
}

TEST_F(CompactorTest, ListsWithoutGroupsAndContainersWithoutIndices) {
    // Nothing to number: nothing changes.
    cKRAutoRef<cGeometryDataContainer> empty = Groups(5, {{}});
    Build(empty.Get());
    sGeometryListInfo list;
    EXPECT_EQ(empty->GetElementList(&list, 0)->vertexCount, 5u);
    EXPECT_FALSE(empty->HasListClassIndices(0, kGeometryPositionClass));
    // A list no group uses keeps its old vertex 0 once any group has indices.
    cKRAutoRef<cGeometryDataContainer> c = Groups(4, {{3, 1}});
    c->AddElementList();
    c->SetListVertexCount(1, 7);
    const uint16_t positions[] = {6, 5, 4, 3, 2, 1, 0};
    c->SetListClassIndices(1, kGeometryPositionClass, positions, 7);
    Build(c.Get());
    EXPECT_EQ(c->GetElementList(&list, 1)->vertexCount, 1u);
    // The single remaining entry is the stored class value of old vertex 0, which is 6, not the
    // vertex number itself.
    EXPECT_EQ(ClassIndices(c.Get(), 1, kGeometryPositionClass), (std::vector<uint16_t>{6}));
}

// Per-vertex values follow the new order; a shared one gets a copy for the other list.
TEST_F(CompactorTest, PerVertexValuesFollowTheirVertices) {
    cKRAutoRef<cGeometryDataContainer> c = Groups(4, {{3, 1, 3}});
    const uint32_t element = c->AddVertexElement(nGeometryElement::kBlendIndices, 0, kGeometryPacked, kGeometryPerVertex);
    const uint32_t values[] = {100, 101, 102, 103};
    c->SetVertexElementData(element, 4, values, sizeof values, nullptr, 0);
    c->AddElementToList(0, element);
    c->AddElementList();
    c->SetListVertexCount(1, 4);
    // Both lists now refer to the same element, yet their groups need different orders: 3, 1 for
    // list 0 and 0, 2 for list 1. Reordering the one element in place for either list would spoil
    // the other.
    c->AddElementToList(1, element);
    c->AddGroup(kGeometryTriangleList, "other", 1, 0);
    const uint16_t other[] = {0, 2};
    c->SetGroupVertexIndices(1, other, 2);
    Build(c.Get());
    auto walked = [&](uint32_t list) {
        cGeometryIndexRange entries;
        c->GetListElements(&entries, list);
        cGeometryPackedRange range;
        // Each list holds exactly one element, so its first entry is the one to read.
        c->GetPackedValues(&range, entries.first->Get());
        return Walk(range);
    };
    EXPECT_EQ(walked(0), (std::vector<uint32_t>{103, 101}));
    EXPECT_EQ(walked(1), (std::vector<uint32_t>{100, 102}));
    // One element was added, so a count of two proves that the copy was made.
    EXPECT_EQ(c->GetVertexElementCount(), 2u);
}

// An index past its list's vertices is skipped, not followed.
TEST_F(CompactorTest, IndicesPastTheListAreSkipped) {
    cKRAutoRef<cGeometryDataContainer> c = Groups(3, {{0, 9, 2, 1}});
    Build(c.Get());
    // The 9 leaves no gap: the group shrinks from four indices to three, and old 0, 2, 1 become 0,
    // 1, 2.
    EXPECT_EQ(GroupIndices(c.Get(), 0), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(ClassIndices(c.Get(), 0, kGeometryPositionClass), (std::vector<uint16_t>{0, 2, 1}));
}

TEST_F(CompactorTest, AClaimedVertexCountBeyondSixteenBitsSizesNothing) {
    // A record of a few bytes can claim four billion vertices; indices reach 65,535 at most.
    cKRAutoRef<cGeometryDataContainer> c = Groups(UINT32_MAX, {{7, 65535, 7}});
    const uint32_t element = c->AddVertexElement(0x5b830781, 0, kGeometryFloat1, 3);
    // Two values stand against a claimed count of UINT32_MAX, and the indices 7 and 65535 both lie
    // past them, so the build must cope with an element shorter than its list.
    const float values[] = {1.0f, 2.0f};
    c->SetVertexElementData(element, 2, values, sizeof values, nullptr, 0);
    c->AddElementToList(0, element);
    Build(c.Get());
    EXPECT_EQ(GroupIndices(c.Get(), 0), (std::vector<uint16_t>{0, 1, 0}));
    // Only the two distinct indices become vertices, whatever count the list claims.
    EXPECT_EQ(ClassIndices(c.Get(), 0, kGeometryPositionClass), (std::vector<uint16_t>{7, 65535}));
}

TEST_F(CompactorTest, MadeByClassIdAndDescribed) {
    cKRAutoRef<cIGeometryBuilder> builder;
    ASSERT_TRUE(KRCreateInstance(cCompactorBuilder::kCLSID, builder.Receive()));
    EXPECT_STREQ(builder->GetName(), "CompactorBuilder");
    cKRAutoRef<cICompactorBuilder> own;
    EXPECT_TRUE(builder->QueryInterface(cICompactorBuilder::kIID, own.ReceiveVoid()));
    cKRAutoRef<cIKRSerializable> persist;
    ASSERT_TRUE(builder->QueryInterface(cIKRSerializable::kIID, persist.ReceiveVoid()));
    cKRSerialClassInfo info;
    persist->GetClassInfo(&info);
    EXPECT_STREQ(info.mName.CStr(), "cCompactorBuilder");
    // The serialized tag is the same id that created the builder above.
    EXPECT_EQ(info.mTag, cCompactorBuilder::kCLSID);
    EXPECT_EQ(info.mVersion, 1u);
}

}  // namespace
