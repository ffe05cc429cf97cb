// The tangent-space builder against a numpy reimplementation: named triangle groups get
// unit tangents per vertex; untouched vertices, collinear texture coordinates, shared lists,
// names in any case, line lists, and its record.
#include "geometry/builders/TangentSpaceBuilder.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/tests/BuilderResource.h"
#include "geometry/tests/GeometryTestSupport.h"
#include "geometry/tests/IndexedMeshSupport.h"

#include <cmath>
#include <sstream>

using namespace geomtest;
using namespace meshtest;

namespace {

class TangentSpaceTest : public GeometryFixture {};

// A bent 3 x 2 sheet: "skin" holds three triangles (one with collinear texture
// coordinates), "Skin2" one more, "rest" a last triangle that no listed name selects;
// all share one list. Position 5 only "rest" uses.
cKRAutoRef<cGeometryDataContainer> Sheet() {
    // Positions and normals pair up one to one, so a corner number picks both. Texture coordinates
    // have their own numbering, because one triangle below needs different ones on corners it
    // shares with others.
    cKRAutoRef<cIndexedMeshBuilder> mesh = NewMesh();
    const Vector3f points[] = {{0, 0, 0}, {1, 0, 0.2f}, {2, 0, 0}, {0, 1, 0.1f}, {1, 1, 0.5f}, {2, 1, 0.3f}};
    mesh->AddPositions(6, points);
    const Vector3f normals[] = {{0, 0, 1}, {0.1f, 0, 1}, {0, 0.2f, 1}, {-0.1f, 0.1f, 1}, {0, 0, 1}, {0.3f, 0, 1}};
    mesh->AddNormals(6, normals);
    // The first six pairs follow the positions as (x / 2, y), so position 5 at (2, 1) has pair 5
    // at (1, 1). The last three lie on the line u = v and serve only the collinear triangle.
    const float uv[] = {0, 0, 0.5f, 0, 1, 0, 0, 1, 0.5f, 1, 1, 1, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f};
    mesh->AddTexCoords(9, uv, 0);
    // Adds one triangle to whichever group was named last, so SetGroupName has to come before the
    // triangles it is meant for.
    auto triangle = [&](std::vector<int32_t> corners, std::vector<int32_t> tcs) {
        mesh->BeginPolygon();
        mesh->AddPositionIndices(3, corners.data(), 0);
        mesh->AddNormalIndices(3, corners.data(), 0);
        mesh->AddTexCoordIndices(3, tcs.data(), 0, 0);
        mesh->EndPolygon();
    };
    mesh->SetGroupName("skin");
    triangle({0, 1, 4}, {0, 1, 4});
    triangle({0, 4, 3}, {0, 4, 3});
    // The texture edges are (0.25, 0.25) and (0.5, 0.5). Their determinant 0.25 * 0.5 - 0.5 * 0.25
    // is 0, so this triangle defines no direction of growing u.
    triangle({1, 2, 4}, {6, 7, 8});  // collinear texture coordinates
    mesh->SetGroupName("Skin2");
    triangle({2, 5, 4}, {2, 5, 4});
    mesh->SetGroupName("rest");
    triangle({4, 5, 3}, {4, 5, 3});
    mesh->EndMesh();
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    mesh->BuildGeometry(c.Get());
    return c;
}

// The element is looked up by meaning and format in the first list, then get fills the range type
// that suits that format. Walk copies the values out, one per vertex.
template <class tRange, class tValue, class tGet>
std::vector<tValue> ListValues(cIGeometryDataContainer* c, uint32_t id, uint32_t format, tGet get) {
    tRange range;
    get(&range, c, 0, uint32_t(FindVertexElementIndex(c, 0, id, 0, format)));
    return Walk(range);
}

std::string Join(const std::vector<float>& values) {
    std::ostringstream out;
    // Nine significant digits are enough to carry a float through text and back unchanged, so the
    // script works on the same inputs as the builder.
    out.precision(9);
    for (float v : values) out << v << ",";
    return out.str();
}

// The indices of the groups the builder is given below, in group order.
std::vector<uint16_t> ListedIndices(cIGeometryDataContainer* c) {
    std::vector<uint16_t> all;
    for (uint32_t g = 0; g < c->GetGroupCount(); ++g) {
        sGeometryGroupInfo info;
        c->GetGroup(&info, g);
        // This comparison is case sensitive and uses the spelling given in Sheet, while the
        // builder receives other spellings. The names here must change together with those in
        // Sheet.
        if (std::string(info.name) != "skin" && std::string(info.name) != "Skin2") continue;
        cGeometryIndexRange range;
        c->GetGroupVertexIndices(&range, g);
        for (uint16_t v : Walk(range)) all.push_back(v);
    }
    return all;
}

TEST_F(TangentSpaceTest, MatchesTheNumpyReimplementation) {
    cKRAutoRef<cGeometryDataContainer> c = Sheet();
    const uint32_t before = c->GetVertexElementCount();
    cKRAutoRef<cTangentSpaceBuilder> builder(new cTangentSpaceBuilder);
    // Neither spelling equals the group's own, "skin" and "Skin2", so the test fails if the
    // builder compares names with regard to case.
    builder->AddGroupName("SKIN");
    builder->AddGroupName("skin2");
    builder->BuildGeometry(c.Get());
    // Both groups share the list: one tangent element.
    ASSERT_EQ(c->GetVertexElementCount(), before + 1);
    using namespace nGeometryElement;
    const auto p = ListValues<cGeometryVector3Range, Vector3f>(c.Get(), kPosition, kGeometryFloat3, GetElementVector3Range);
    const auto n = ListValues<cGeometryVector3Range, Vector3f>(c.Get(), kNormal, kGeometryFloat3, GetElementVector3Range);
    const auto uv =
        ListValues<cGeometryVector2Range, sGeometryVector2>(c.Get(), kTexCoord, kGeometryFloat2, GetElementVector2Range);
    const auto tangents =
        ListValues<cGeometryVector3Range, Vector3f>(c.Get(), kTangent, kGeometryFloat3, GetElementVector3Range);
    // The loop below reads one expected vector for each tangent, so the counts must agree before
    // values are compared.
    ASSERT_EQ(tangents.size(), p.size());
    std::vector<float> pf, nf, uvf, indices;
    for (const Vector3f& v : p) pf.insert(pf.end(), {v.x, v.y, v.z});
    for (const Vector3f& v : n) nf.insert(nf.end(), {v.x, v.y, v.z});
    for (const sGeometryVector2& v : uv) uvf.insert(uvf.end(), {v.x, v.y});
    std::string indexText;
    for (uint16_t v : ListedIndices(c.Get())) indexText += std::to_string(v) + ",";
    // The script receives positions, normals, texture coordinates and the listed triangles'
    // indices as comma-separated text. It answers with three numbers per vertex, in vertex order.
    std::istringstream oracle(RunSourceScript("geometry/tests/tangents.py", {Join(pf), Join(nf), Join(uvf), indexText}));
    for (size_t v = 0; v < tangents.size(); ++v) {
        Vector3f expected;
        // Stops at the first vertex the script gave no number for; otherwise the later comparisons
        // would run on values that were never read.
        ASSERT_TRUE(oracle >> expected.x >> expected.y >> expected.z) << v;
        EXPECT_NEAR(tangents[v].x, expected.x, 1e-5f) << v;
        EXPECT_NEAR(tangents[v].y, expected.y, 1e-5f) << v;
        EXPECT_NEAR(tangents[v].z, expected.z, 1e-5f) << v;
        EXPECT_NEAR(Vector3fLength(tangents[v]), 1.0f, 1e-5f) << v;
    }
}

// No listed name, or a line list, builds nothing; an untouched vertex gets (1, 0, 0).
TEST_F(TangentSpaceTest, SkipsUnlistedAndLineGroups) {
    cKRAutoRef<cGeometryDataContainer> c = Sheet();
    const uint32_t before = c->GetVertexElementCount();
    // One builder serves all three builds and its names add up: none, then "lines", then "lines"
    // and "rest". The order matters, since the element count must stay unchanged until "rest" is
    // listed.
    cKRAutoRef<cTangentSpaceBuilder> builder(new cTangentSpaceBuilder);
    builder->BuildGeometry(c.Get());
    EXPECT_EQ(c->GetVertexElementCount(), before);
    c->AddGroup(kGeometryLineList, "lines", 0, -1);
    const uint16_t line[] = {0, 1, 2};
    // The group just added is the last one, hence count - 1. Its indices refer to vertices the
    // sheet already has.
    c->SetGroupVertexIndices(c->GetGroupCount() - 1, line, 3);
    builder->AddGroupName("lines");
    builder->BuildGeometry(c.Get());
    EXPECT_EQ(c->GetVertexElementCount(), before);
    // "rest" alone: the vertices it does not use keep the fallback (1, 0, 0).
    builder->AddGroupName("rest");
    builder->BuildGeometry(c.Get());
    ASSERT_EQ(c->GetVertexElementCount(), before + 1);
    cGeometryVector3Range range;
    // The new element is appended, so its index equals the element count taken before the build.
    c->GetVector3Values(&range, before);
    const std::vector<Vector3f> tangents = Walk(range);
    cGeometryIndexRange restRange;
    std::vector<bool> used(tangents.size(), false);
    for (uint32_t g = 0; g < c->GetGroupCount(); ++g) {
        sGeometryGroupInfo info;
        if (std::string(c->GetGroup(&info, g)->name) != "rest") continue;
        c->GetGroupVertexIndices(&restRange, g);
        // Marks vertices, not positions: a vertex counts as used as soon as one corner of "rest"
        // refers to it.
        for (uint16_t v : Walk(restRange)) used[v] = true;
    }
    int untouched = 0;
    for (size_t v = 0; v < tangents.size(); ++v) {
        if (used[v]) continue;
        // Compared exactly, unlike the computed tangents in the test above, which are allowed a
        // small tolerance.
        EXPECT_EQ(tangents[v], (Vector3f{1, 0, 0})) << v;
        ++untouched;
    }
    // Guards against a loop that checked nothing. "rest" uses positions 4, 5 and 3, so the
    // vertices at positions 0, 1 and 2 must remain untouched.
    EXPECT_GT(untouched, 0);
}

// Names form a sorted set without regard to case: adding "b", "A", "a" leaves "A", "b", because
// "a" repeats "A" and the first spelling stays. The record must hold exactly that, and survive
// being read back.
TEST_F(TangentSpaceTest, RecordKeepsNames) {
    cKRAutoRef<cIKRPersistInputSerializer> reader;
    ASSERT_TRUE(KRCreateInstance(cKRPersistInputSerializer::kCLSID, reader.Receive()));
    cKRAutoRef<cTangentSpaceBuilder> builder(new cTangentSpaceBuilder);
    builder->AddGroupName("b");
    builder->AddGroupName("A");
    builder->AddGroupName("a");
    const Bytes record = buildertest::WriteRecord(builder.Get());
    Bytes expected;
    // The expected block is built by hand: the class's own header, its base's header, the number
    // of names, then the names in sorted order.
    buildertest::PutHeader(expected, "cTangentSpaceBuilder", 0x5d054225, 2);
    buildertest::PutHeader(expected, "cGeometryBuilder", 0, 3);
    buildertest::PutWord(expected, 2);
    buildertest::PutString(expected, "A");
    buildertest::PutString(expected, "b");
    EXPECT_EQ(buildertest::BlockOf(record), expected);
    cKRAutoRef<cIGeometryBuilder> read = buildertest::ReadRecord(reader.Get(), record);
    ASSERT_TRUE(read);
    // Writing the read object again must give the same bytes, which shows that reading lost
    // nothing.
    EXPECT_EQ(buildertest::WriteRecord(read.Get()), record);
    // A record cut short by a single byte must give no object at all, not one with part of its
    // names.
    EXPECT_FALSE(buildertest::ReadRecord(reader.Get(), Bytes(record.begin(), record.end() - 1)));
}

}  // namespace
