// The deformations builder: bone influences chosen by count and threshold, morph delta
// slots, the bone-palette split of a random mesh, and containers without bones.
#include "geometry/access/GeometryCollect.h"
#include "geometry/access/SGGeometrySelection.h"
#include "geometry/builders/BoneInfluences.h"
#include "geometry/builders/BonePaletteSplit.h"
#include "geometry/builders/ProcessDeformationsBuilder.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/tests/GeometryTestSupport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <array>

using namespace geomtest;

namespace {

// Checks how raw per-bone weights and per-target deltas in a geometry container become packed bone
// or target bytes with float elements beside them. Skinned makes the bone inputs, and a test
// either calls GeometryBoneInfluences on the container or runs a cProcessDeformationsBuilder over
// it. Both change the container in place, so the results are read back from it through Packed and
// Floats. Packed words are read from the lowest byte up: the strongest influence or target sits in
// bits 0 to 7, and 0xFF marks a bone slot without a bone.
class DeformationsTest : public GeometryFixture {};

// A list of n vertices (explicit identity position classes), bones identity transforms,
// and one sparse raw weight element per bone naming the vertices it reaches.
cKRAutoRef<cGeometryDataContainer> Skinned(uint32_t n, uint32_t bones,
                                           const std::vector<std::map<uint16_t, float>>& influences) {
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    for (uint32_t b = 0; b < bones; ++b) c->AddBoneTransform(cKRRigidTransform{});
    // This becomes list 0, which the vertex count, the class indices and the elements below refer
    // to.
    c->AddElementList();
    c->SetListVertexCount(0, n);
    // With identity classes a vertex's position class equals its number, which lets the split test
    // find the source vertex again. Class indices are 16 bits wide, so n must not exceed 65536.
    std::vector<uint16_t> identity(n);
    for (uint32_t v = 0; v < n; ++v) identity[v] = uint16_t(v);
    c->SetListClassIndices(0, kGeometryPositionClass, identity.data(), n);
    const uint32_t pos = c->AddVertexElement(nGeometryElement::kPosition, 0, kGeometryFloat3, kGeometryPositionClass);
    // The tests depend on the number of positions, not on their values. Each takes 12 bytes, three
    // floats.
    std::vector<Vector3f> points(n);
    c->SetVertexElementData(pos, n, points.data(), n * 12, nullptr, 0);
    c->AddElementToList(0, pos);
    for (uint32_t b = 0; b < bones; ++b) {
        std::vector<uint16_t> vertices;
        std::vector<float> weights;
        // The influences may be fewer than n: vertices beyond them get no weight, as in Skinned(3,
        // 0, {}).
        for (uint32_t v = 0; v < influences.size(); ++v) {
            auto at = influences[v].find(uint16_t(b));
            if (at == influences[v].end()) continue;
            vertices.push_back(uint16_t(v));
            weights.push_back(at->second);
        }
        // A bone that reaches no vertex gets no raw element, so the bone numbers present in the
        // list can have gaps.
        if (vertices.empty()) continue;
        // The usage index carries the bone number, which ties the element to the bone transform of
        // the same index.
        const uint32_t e = c->AddVertexElement(nGeometryElement::kRawBoneWeight, b, kGeometryFloat1, kGeometryPositionClass);
        // Storage is sparse: weights[i] belongs to position class vertices[i]. A bone reaching
        // vertices 0 and 1 with 0.5 and 1.0 gives two floats, 8 bytes, and the owners 0 and 1.
        c->SetVertexElementData(e, uint32_t(weights.size()), weights.data(), uint32_t(weights.size() * 4),
                                vertices.data(), uint32_t(vertices.size()));
        c->AddElementToList(0, e);
    }
    return c;
}

std::vector<uint32_t> Packed(cIGeometryDataContainer* c, uint32_t element) {
    cGeometryPackedRange range;
    c->GetPackedValues(&range, element);
    return GeometryCollect(range);
}

// Components come out one after another, so a three-float element of two vertices gives six
// numbers and vertex k starts at 3 * k.
std::vector<float> Floats(cIGeometryDataContainer* c, uint32_t element) {
    cGeometryFloatRange range;
    c->GetFloatValues(&range, element);
    return GeometryCollect(range);
}

// ASSERT_EQ returns only from the function it stands in, so a size mismatch ends this helper, is
// recorded as a failure, and the calling test goes on. It also keeps want[i] within range.
void ExpectNear(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "weight " << i;
}

// Five influences 0.5, 0.2, 0.15, 0.1, 0.05: kept by count and threshold, normalised; a
// vertex no weight reaches is bound to the first bone.
TEST_F(DeformationsTest, InfluencesByCountAndThreshold) {
    const struct {
        float threshold;
        uint32_t maxInfluences;
        // The word expected for vertex 0. With a threshold of 0.12 the influences 0.1 and 0.05
        // fall away, bones 0, 1 and 2 fill the lower bytes and the top byte becomes 0xFF.
        uint32_t bytes;
        // Three weights are stored even when four bones are kept; the fourth is what is missing
        // from 1. In the first case 0.5, 0.2, 0.15 and 0.1 add up to 0.95, which leaves 0.1 /
        // 0.95, about 0.105, for bone 3.
        std::vector<float> weights;
    } cases[] = {
        {0.01f, 4, 0x03020100, {0.5f / 0.95f, 0.2f / 0.95f, 0.15f / 0.95f}},
        {0.12f, 4, 0xFF020100, {0.5f / 0.85f, 0.2f / 0.85f, 0.15f / 0.85f}},
        {0.6f, 4, 0xFFFFFF00, {1.0f, 0.0f, 0.0f}},  // all below: the strongest stays
        {0.01f, 1, 0xFFFFFF00, {1.0f, 0.0f, 0.0f}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.threshold);
        // Each case needs a fresh container, because the call adds its elements to the one it
        // reads. Vertex 1 has an empty map and so takes the fallback.
        cKRAutoRef<cGeometryDataContainer> c =
            Skinned(2, 5, {{{0, 0.5f}, {1, 0.2f}, {2, 0.15f}, {3, 0.1f}, {4, 0.05f}}, {}});
        sDeformationSettings settings;
        settings.influenceThreshold = k.threshold;
        settings.maxInfluences = k.maxInfluences;
        const std::vector<sSkinnedList> lists = GeometryBoneInfluences(c.Get(), settings);
        ASSERT_TRUE(lists.at(0).skinned);
        EXPECT_EQ(Packed(c.Get(), lists[0].blendIndices), (std::vector<uint32_t>{k.bytes, 0xFFFFFF00}));
        sGeometryElementInfo weights;
        // Three floats are expected even in the cases that keep a single bone. The format is
        // therefore not narrowed by what the threshold or the cap removes; vertex 0 starts with
        // five raw influences.
        EXPECT_EQ(c->GetVertexElement(&weights, lists[0].weights)->format, kGeometryFloat3);
        std::vector<float> want = k.weights;
        // Vertex 1 adds a full weight on its one bone and zeros for the two unused components.
        want.insert(want.end(), {1.0f, 0.0f, 0.0f});
        ExpectNear(Floats(c.Get(), lists[0].weights), want);
    }
}

// The weights element has one component per influence up to three.
TEST_F(DeformationsTest, WeightsFormatFollowsTheLargestCount) {
    // The last case has four equal influences but still three floats: the stored weights add up to
    // 0.75 and leave 0.25 for the fourth bone.
    const struct {
        std::vector<std::map<uint16_t, float>> influences;
        uint32_t format;
    } cases[] = {{{{{0, 1.0f}}, {{1, 1.0f}}}, kGeometryFloat1},
                 {{{{0, 0.5f}, {1, 0.5f}}, {{1, 1.0f}}}, kGeometryFloat2},
                 {{{{0, 0.25f}, {1, 0.25f}, {2, 0.25f}, {3, 0.25f}}, {}}, kGeometryFloat3}};
    for (const auto& k : cases) {
        cKRAutoRef<cGeometryDataContainer> c = Skinned(2, 4, k.influences);
        const std::vector<sSkinnedList> lists = GeometryBoneInfluences(c.Get(), {});
        sGeometryElementInfo weights;
        EXPECT_EQ(c->GetVertexElement(&weights, lists.at(0).weights)->format, k.format);
    }
    // Raw weights of bones the container lacks count for nothing.
    cKRAutoRef<cGeometryDataContainer> c = Skinned(2, 4, {{{3, 1.0f}}, {}});
    // The container now has five bones, 0 to 4, so the usage index 9 below still names none of
    // them.
    c->AddBoneTransform(cKRRigidTransform{});
    const uint32_t stray = c->AddVertexElement(nGeometryElement::kRawBoneWeight, 9, kGeometryFloat1, 0);
    const float one = 1.0f;
    const uint16_t vertex1 = 1;
    c->SetVertexElementData(stray, 1, &one, 4, &vertex1, 1);
    c->AddElementToList(0, stray);
    const std::vector<sSkinnedList> lists = GeometryBoneInfluences(c.Get(), {});
    // Vertex 1 has only the ignored weight and counts as unreached. Its fallback is bone 3, the
    // one existing bone with raw weights here, rather than bone 0.
    EXPECT_EQ(Packed(c.Get(), lists.at(0).blendIndices), (std::vector<uint32_t>{0xFFFFFF03, 0xFFFFFF03}));
}

// Six deltas keep the four largest by position length plus 0.001 x normal length; tiny
// ones are dropped; lists with "targetidx" are left alone; raw deltas are removed.
TEST_F(DeformationsTest, MorphDeltasKeepTheFourLargest) {
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    for (int j = 0; j < 6; ++j) c->AddMorphTargetNames("Body", ("t" + std::to_string(j)).c_str());
    c->AddElementList();
    c->SetListVertexCount(0, 2);
    const float lengths[6] = {0.5f, 0.0005f, 2.0f, 1.0f, 0.3f, 0.8f};
    for (uint16_t j = 0; j < 6; ++j) {
        // Target 4 moves vertex 1 alone; the other five compete for the four slots of vertex 0.
        const uint16_t vertex = j == 4 ? 1 : 0;
        const Vector3f delta{lengths[j], 0, 0};
        const uint32_t e = c->AddVertexElement(nGeometryElement::kRawPositionDelta, j, kGeometryFloat3, kGeometryPositionClass);
        c->SetVertexElementData(e, 1, &delta, 12, &vertex, 1);
        c->AddElementToList(0, e);
    }
    const Vector3f normal{0, 100, 0};  // adds 0.1 to target 0: 0.6
    const uint16_t vertex0 = 0;
    const uint32_t n = c->AddVertexElement(nGeometryElement::kRawNormalDelta, 0, kGeometryFloat3, kGeometrySurfaceClass);
    c->SetVertexElementData(n, 1, &normal, 12, &vertex0, 1);
    c->AddElementToList(0, n);
    // A second list that already has target indices keeps its raw delta unused.
    c->AddElementList();
    c->SetListVertexCount(1, 1);
    // Element 0 is the raw position delta of target 0, so both lists now refer to it.
    c->AddElementToList(1, 0);
    const uint32_t done = c->AddVertexElement(nGeometryElement::kTargetIndices, 0, kGeometryPacked, kGeometryPerVertex);
    c->AddElementToList(1, done);
    cKRAutoRef<cProcessDeformationsBuilder> builder(new cProcessDeformationsBuilder);
    builder->BuildGeometry(c.Get());
    // Elements are selected again by id after the build, because it removes raw elements and adds
    // new ones, and indices taken earlier need not hold.
    auto byId = [&](uint32_t id) {
        cSGGeometrySelection s;
        s.SelectElements(c.Get(), id, cSGGeometrySelection::kAny, cSGGeometrySelection::kAny, cSGGeometrySelection::kAny);
        return s;
    };
    const cSGGeometrySelection target = byId(nGeometryElement::kTargetIndices);
    ASSERT_EQ(target.GetCount(), 2u);  // the old one and the new one
    // Vertex 0 scores 2.0 for target 2, 1.0 for target 3, 0.8 for target 5 and 0.6 for target 0,
    // which packs from the lowest byte up as 02, 03, 05, 00. Target 1 with 0.0005 is dropped.
    // Vertex 1 has target 4 alone, and its unused bytes are 0, not 0xFF as with bones.
    EXPECT_EQ(Packed(c.Get(), target.GetElement(1).index), (std::vector<uint32_t>{0x00050302, 0x00000004}));
    const cSGGeometrySelection slots = byId(nGeometryElement::kPositionDelta);
    ASSERT_EQ(slots.GetCount(), 4u);
    cGeometryVector3Range first;
    c->GetVector3Values(&first, slots.GetElement(0).index);
    const std::vector<Vector3f> slot0 = GeometryCollect(first);
    // Slot 0 holds the largest delta of each vertex, so its values come from different targets:
    // target 2 at vertex 0 and target 4 at vertex 1.
    EXPECT_EQ(slot0.at(0).x, 2.0f);
    EXPECT_EQ(slot0.at(1).x, 0.3f);
    // There are as many normal slots as position slots, although a single target had a normal
    // delta.
    EXPECT_EQ(byId(nGeometryElement::kNormalDelta).GetCount(), 4u);
    EXPECT_EQ(byId(nGeometryElement::kRawPositionDelta).GetCount(), 0u);
    // Raw normal deltas of another class kind stay.
    EXPECT_EQ(byId(nGeometryElement::kRawNormalDelta).GetCount(), 1u);
}

// A random mesh of 120 bones splits into palettes under the limit; every triangle comes
// out once and every vertex keeps its influences.
TEST_F(DeformationsTest, RandomMeshSplitsUnderTheBoneLimit) {
    constexpr uint32_t kVertices = 400, kBones = 120, kTriangles = 900;
    // The seed is fixed and the standard defines the sequence of mt19937, so each run tests the
    // same mesh.
    std::mt19937 random(1234);
    std::vector<std::map<uint16_t, float>> influences(kVertices);
    for (auto& vertex : influences) {
        // With at most three bones per vertex the three stored weights are complete, and the check
        // below need not work out a fourth.
        const uint32_t count = 1 + random() % 3;
        std::vector<float> raw;
        while (vertex.size() < count) vertex.emplace(uint16_t(random() % kBones), 0.0f);
        float sum = 0.0f;
        // The assignment inside the sum first sets the weight to a number from 1 to 100, then adds
        // it; the next loop divides by the total. The bones are distinct, because emplacing a bone
        // the map already has does not make it grow.
        for (auto& [bone, weight] : vertex) sum += (weight = 1.0f + float(random() % 100));
        for (auto& [bone, weight] : vertex) weight /= sum;
    }
    cKRAutoRef<cGeometryDataContainer> c = Skinned(kVertices, kBones, influences);
    std::vector<uint16_t> indices;
    // Corners are drawn independently, so a triangle can occur twice or name one vertex twice, and
    // both must come through the split.
    for (uint32_t i = 0; i < 3 * kTriangles; ++i) indices.push_back(uint16_t(random() % kVertices));
    indices.push_back(0);  // an incomplete last triangle is ignored
    c->AddGroup(kGeometryTriangleList, "body", 0, -1);
    c->SetGroupVertexIndices(0, indices.data(), uint32_t(indices.size()));
    // The smallest possible share is 1 / (1 + 100 + 100), about 0.005. A threshold of 0 keeps even
    // that, which the influence count compared below relies on. The property has to be set before
    // the build.
    mProperties->SetProperty("geomBoneInfluenceThreshold", AnyFloat32(0.0f));
    cKRAutoRef<cProcessDeformationsBuilder> builder(new cProcessDeformationsBuilder);
    builder->BuildGeometry(c.Get());
    mProperties->RemoveProperty("geomBoneInfluenceThreshold");

    // The input had one group, so this shows that a split took place and that the loop below has
    // several palettes to check.
    ASSERT_GT(c->GetGroupCount(), 2u);
    // Multisets rather than sets, so that a triangle drawn twice must also come out twice.
    std::multiset<std::array<uint16_t, 3>> got, want;
    for (size_t i = 0; i + 3 <= indices.size(); i += 3) {
        std::array<uint16_t, 3> t{indices[i], indices[i + 1], indices[i + 2]};
        // Sorted corners make the comparison independent of corner order; winding is not part of
        // this check.
        std::sort(t.begin(), t.end());
        want.insert(t);
    }
    for (uint32_t g = 0; g < c->GetGroupCount(); ++g) {
        sGeometryGroupInfo group;
        c->GetGroup(&group, g);
        EXPECT_STREQ(group.name, "body");
        EXPECT_LT(group.boneCount, kGeometryBoneLimit);
        cGeometryIndexRange range;
        c->GetGroupBoneIndices(&range, g);
        const std::vector<uint16_t> palette = GeometryCollect(range);
        // Position classes are carried through the split, so they name the input vertex that each
        // vertex of the new list came from.
        c->GetListClassIndices(&range, group.elementList, kGeometryPositionClass);
        const std::vector<uint16_t> sources = GeometryCollect(range);
        c->GetGroupVertexIndices(&range, g);
        const std::vector<uint16_t> local = GeometryCollect(range);
        for (size_t i = 0; i + 3 <= local.size(); i += 3) {
            // The group's indices count within its own list, and sources turns them back into
            // vertices of the input mesh.
            std::array<uint16_t, 3> t{sources.at(local[i]), sources.at(local[i + 1]), sources.at(local[i + 2])};
            std::sort(t.begin(), t.end());
            got.insert(t);
        }
        const sGeometryElementInfo blend = FindVertexElement(c.Get(), group.elementList, nGeometryElement::kBlendIndices, 0, kGeometryPacked);
        const sGeometryElementInfo weights = FindVertexElement(c.Get(), group.elementList, nGeometryElement::kWeights, 0, kGeometryFloat3);
        // The index 3 * k + i below needs three floats per vertex, hence the look-up by format and
        // the stop when it finds nothing.
        ASSERT_NE(weights.index, kGeometryNoElement);
        const std::vector<uint32_t> bytes = Packed(c.Get(), blend.index);
        const std::vector<float> w = Floats(c.Get(), weights.index);
        for (size_t k = 0; k < sources.size(); ++k) {
            std::map<uint16_t, float> kept;
            for (uint32_t i = 0; i < 3; ++i) {
                // The byte is a slot in the group's palette, not a bone of the container. A word
                // of 0xFFFF0201 uses slots 1 and 2, and the bones are palette[1] and palette[2].
                const uint32_t q = (bytes.at(k) >> (8 * i)) & 0xFF;
                if (q == 0xFF) continue;
                kept[palette.at(q)] = w.at(3 * k + i);
            }
            const auto& original = influences[sources[k]];
            // Equal sizes rule out extra bones. If one were replaced by another, kept[bone] would
            // insert 0 for it, and as no weight is below about 0.005 the tolerance would fail.
            ASSERT_EQ(kept.size(), original.size()) << "vertex " << sources[k];
            for (const auto& [bone, weight] : original) EXPECT_NEAR(kept[bone], weight, 1e-5) << "vertex " << sources[k];
        }
    }
    EXPECT_EQ(got, want);
    // The raw weights are gone.
    cSGGeometrySelection raw;
    raw.SelectElements(c.Get(), nGeometryElement::kRawBoneWeight, cSGGeometrySelection::kAny,
                       cSGGeometrySelection::kAny, cSGGeometrySelection::kAny);
    EXPECT_EQ(raw.GetCount(), 0u);
}

// Few bones: one piece, local bones in first-use order; without bones lists and groups stay.
TEST_F(DeformationsTest, SmallPalettesAndUnskinnedContainers) {
    cKRAutoRef<cGeometryDataContainer> c = Skinned(4, 10, {{{7, 1.0f}}, {{2, 1.0f}}, {{9, 1.0f}}, {{7, 1.0f}}});
    const uint16_t indices[] = {0, 1, 2, 2, 3, 0};
    c->AddGroup(kGeometryTriangleList, "g", 0, 5);
    c->SetGroupVertexIndices(0, indices, 6);
    cKRAutoRef<cProcessDeformationsBuilder> builder(new cProcessDeformationsBuilder);
    builder->BuildGeometry(c.Get());
    ASSERT_EQ(c->GetGroupCount(), 1u);
    cGeometryIndexRange range;
    c->GetGroupBoneIndices(&range, 0);
    // The vertices use bones 7, 2, 9 and 7; the palette names each bone once, in rising order.
    EXPECT_EQ(GeometryCollect(range), (std::vector<uint16_t>{2, 7, 9}));
    sGeometryGroupInfo group;
    EXPECT_EQ(c->GetGroup(&group, 0)->flags, 5);

    cKRAutoRef<cGeometryDataContainer> plain = Skinned(3, 0, {});
    plain->AddGroup(kGeometryTriangleList, "g", 0, 0);
    plain->SetGroupVertexIndices(0, indices, 3);
    // The same builder runs on a second container, so nothing from the first build may carry over.
    builder->BuildGeometry(plain.Get());
    EXPECT_EQ(plain->GetElementListCount(), 1u);
    EXPECT_EQ(plain->GetGroupCount(), 1u);
}

}  // namespace
