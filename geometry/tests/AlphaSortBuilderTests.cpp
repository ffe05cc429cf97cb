// The alpha-sort builder: triangles in front of others drawn later, crossing and coplanar
// triangles kept in order, cycles broken by the fewest edges, names matched without case,
// and its record.
#include "geometry/builders/AlphaSortBuilder.h"

#include "geometry/builders/AlphaSortOrder.h"
#include "geometry/tests/BuilderResource.h"
#include "geometry/tests/GeometryTestSupport.h"
#include "geometry/tests/OptimizerTestSupport.h"

using namespace geomtest;
using namespace optimizertest;
using namespace nGeometryElement;

namespace {

class AlphaSortTest : public GeometryFixture {};

std::vector<uint16_t> AlphaSortGroupIndices(cIGeometryDataContainer* c, uint32_t group) {
    cGeometryIndexRange range;
    c->GetGroupVertexIndices(&range, group);
    return Walk(range);
}

int32_t AlphaSortGroupFlags(cIGeometryDataContainer* c, uint32_t group) {
    sGeometryGroupInfo info;
    c->GetGroup(&info, group);
    return info.flags;
}

// Six positions, one triangle per three, in one list with position classes, and a group
// "Glass" of the triangles in the stored order.
cKRAutoRef<cGeometryDataContainer> AlphaSortTwoTriangles(const std::vector<float>& positions, bool swapped,
                                                std::vector<uint16_t> extra = {}) {
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    const uint32_t pos = AddElement(c.Get(), kPosition, kGeometryFloat3, kGeometryPositionClass, positions);
    const uint32_t list = AddList(c.Get(), uint32_t(positions.size() / 3), {pos});
    std::vector<uint16_t> indices = swapped ? std::vector<uint16_t>{3, 4, 5, 0, 1, 2}
                                            : std::vector<uint16_t>{0, 1, 2, 3, 4, 5};
    indices.insert(indices.end(), extra.begin(), extra.end());
    AddGroup(c.Get(), kGeometryTriangleList, "Glass", list, 0, indices);
    return c;
}

// Triangle A at z = 1 facing +z is in front of B's plane (z = 0, facing +z); B lies behind
// A's: B is drawn first, whatever the stored order.
const std::vector<float> kAlphaSortStacked = {0, 0, 1, 1, 0, 1, 0, 1, 1,   // A
                                     0, 0, 0, 1, 0, 0, 0, 1, 0};  // B
// Each straddles the other's plane.
const std::vector<float> kAlphaSortCrossing = {-1, 0, -1, 1, 0, -1, 0, 0, 1,   // in y = 0
                                      0, -1, -1, 0, 1, -1, 0, 0.5f, 1};
// Both in z = 0, sharing an edge.
const std::vector<float> kAlphaSortCoplanar = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

TEST_F(AlphaSortTest, TrianglesInFrontAreDrawnLater) {
    const struct {
        const char* what;
        const std::vector<float>* positions;
        bool swapped;
        std::vector<uint16_t> expected;
    } cases[] = {
        {"stacked", &kAlphaSortStacked, false, {3, 4, 5, 0, 1, 2}},   {"stacked, B first", &kAlphaSortStacked, true, {3, 4, 5, 0, 1, 2}},
        {"crossing", &kAlphaSortCrossing, false, {0, 1, 2, 3, 4, 5}}, {"crossing swapped", &kAlphaSortCrossing, true, {3, 4, 5, 0, 1, 2}},
        {"coplanar", &kAlphaSortCoplanar, true, {3, 4, 5, 0, 1, 2}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        cKRAutoRef<cGeometryDataContainer> c = AlphaSortTwoTriangles(*k.positions, k.swapped, {0});
        cKRAutoRef<cAlphaSortBuilder> builder(new cAlphaSortBuilder);
        builder->SetGroupFlags("gLASS", 7);
        builder->BuildGeometry(c.Get());
        EXPECT_EQ(AlphaSortGroupIndices(c.Get(), 0), k.expected);  // the trailing index dropped
        EXPECT_EQ(AlphaSortGroupFlags(c.Get(), 0), 7);
    }
}

// Triangles sharing corners classify by the corners they do not share.
TEST_F(AlphaSortTest, SharedCornersAreIgnored) {
    const sAlphaSortTriangle floor{{0, 1, 2}, {Vector3f{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    const sAlphaSortTriangle roof{{0, 1, 3}, {Vector3f{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
    EXPECT_EQ(AlphaSortSide(roof, floor), 1u);  // its own corner is in front of the floor
    const sAlphaSortTriangle same{{0, 1, 2}, floor.at};
    EXPECT_EQ(AlphaSortSide(same, floor), 3u);
}

// A cycle of three, each in front of the next: all have one edge and are candidates; the
// first with the fewest edges to the others (0) goes first, which frees 2, then 1.
TEST_F(AlphaSortTest, ACycleIsBrokenByTheFewestEdges) {
    EXPECT_EQ(AlphaSortOrderByEdges(3, {{0, 1}, {1, 2}, {2, 0}}), (std::vector<uint32_t>{0, 2, 1}));
    // Free triangles go first, smallest number first; each emission frees the next.
    EXPECT_EQ(AlphaSortOrderByEdges(4, {{0, 3}, {3, 1}}), (std::vector<uint32_t>{1, 2, 3, 0}));
    // A free triangle goes first; the two-cycle of 0 and 1 ties and the smaller goes first.
    EXPECT_EQ(AlphaSortOrderByEdges(4, {{0, 1}, {1, 0}, {2, 3}, {0, 3}, {1, 3}}),
              (std::vector<uint32_t>{3, 2, 0, 1}));
}

TEST_F(AlphaSortTest, UnmatchedNamesAndOtherPrimitivesChangeNothing) {
    cKRAutoRef<cGeometryDataContainer> c = AlphaSortTwoTriangles(kAlphaSortStacked, false);
    c->AddGroup(kGeometryLineList, "glass", 0, 3);
    cKRAutoRef<cAlphaSortBuilder> builder(new cAlphaSortBuilder);
    builder->SetGroupFlags("window", 7);
    builder->BuildGeometry(c.Get());
    EXPECT_EQ(AlphaSortGroupIndices(c.Get(), 0), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(AlphaSortGroupFlags(c.Get(), 0), 0);
    builder->SetGroupFlags("GLASS", 4);
    builder->BuildGeometry(c.Get());
    EXPECT_EQ(AlphaSortGroupFlags(c.Get(), 0), 4);
    EXPECT_EQ(AlphaSortGroupFlags(c.Get(), 1), 3);
}

// The table round-trips in name order; a later pair for an equal name replaces the value;
// counts past the bytes and cut blocks fail.
TEST_F(AlphaSortTest, Record) {
    cKRAutoRef<cIKRPersistInputSerializer> reader;
    ASSERT_TRUE(KRCreateInstance(cKRPersistInputSerializer::kCLSID, reader.Receive()));
    cKRAutoRef<cAlphaSortBuilder> builder(new cAlphaSortBuilder);
    builder->SetGroupFlags("b", -2);
    builder->SetGroupFlags("A", 5);
    const buildertest::Bytes record = buildertest::WriteRecord(builder.Get());
    cKRAutoRef<cIGeometryBuilder> read = buildertest::ReadRecord(reader, record);
    auto* back = dynamic_cast<cAlphaSortBuilder*>(read.Get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetTable(), builder->GetTable());

    buildertest::Bytes block;
    buildertest::PutHeader(block, "cAlphaSortBuilder", cAlphaSortBuilder::kCLSID, 1);
    buildertest::PutHeader(block, "cGeometryBuilder", 0, 3);
    const size_t headers = block.size();
    buildertest::PutWord(block, 2);
    for (const char* name : {"x", "X"}) {
        buildertest::PutString(block, name);
        buildertest::PutWord(block, name[0]);
    }
    read = buildertest::ReadRecord(reader, buildertest::RecordAround(cAlphaSortBuilder::kCLSID, block));
    back = dynamic_cast<cAlphaSortBuilder*>(read.Get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetTable(), (cAlphaSortBuilder::tSortTable{{"x", 'X'}}));
    buildertest::Bytes huge(block.begin(), block.begin() + long(headers));
    buildertest::PutWord(huge, 0x40000000);
    EXPECT_FALSE(buildertest::ReadRecord(reader, buildertest::RecordAround(cAlphaSortBuilder::kCLSID, huge)));
    block.pop_back();
    EXPECT_FALSE(buildertest::ReadRecord(reader, buildertest::RecordAround(cAlphaSortBuilder::kCLSID, block)));
}

}  // namespace
