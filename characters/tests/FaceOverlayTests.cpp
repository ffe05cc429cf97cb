#include "FaceTestGrid.h"

#include "characters/faces/NQFaceGeometry.h"
#include "characters/faces/NQFaceNearestIndex.h"
#include "characters/faces/NQFaceOverlayFit.h"
#include "characters/faces/NQFaceOverlayUpdate.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "geometry/container/GeometryDataContainer.h"
#include "platform/tests/TempFolder.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using OverlayVectors = std::vector<Vector3f>;
using OverlaySources = std::vector<sNQFaceOverlaySource>;

sNQFaceOverlaySource OverlayFace(uint16_t vertex, uint32_t group, uint32_t n) {
    return {vertex, sNQFaceOverlaySource::FaceFlags(group, n, false)};
}
sNQFaceOverlaySource OverlayCopy(uint16_t vertex, uint32_t group, uint32_t n) {
    return {vertex, sNQFaceOverlaySource::FaceFlags(group, n, true)};
}
sNQFaceOverlaySource OverlayFollow(uint16_t vertex, uint32_t leader) {
    return {vertex, sNQFaceOverlaySource::FollowFlags(leader)};
}

// A face geometry of the groups' base positions (current = base); each vertex its own
// position entry unless the entry list names one.
cNQFaceGeometry OverlayFaceOf(const std::vector<OverlayVectors>& groups, const std::vector<uint16_t>& entries = {}) {
    cNQFaceGeometry face;
    uint16_t next = 0;
    for (const OverlayVectors& points : groups) {
        face.groups.emplace_back();
        for (const Vector3f& p : points) {
            cNQFaceVertex vertex;
            vertex.position = vertex.basePosition = p;
            vertex.positionIndex = next < entries.size() ? entries[next] : next;
            ++next;
            face.groups.back().push_back(vertex);
        }
    }
    face.triangles.resize(face.groups.size());
    return face;
}

cNQFaceOverlayAttachment OverlayAttachmentOf(const OverlayVectors& base, const std::vector<bool>& held) {
    cNQFaceOverlayAttachment attachment;
    for (size_t i = 0; i < base.size(); ++i) {
        attachment.base.push_back(base[i]);
        attachment.fitted.push_back(base[i]);
        attachment.targets.push_back(cNQFaceOverlayAttachment::Target(0, uint32_t(i)));
        attachment.attached.push_back(i < held.size() ? bool(held[i]) : true);
    }
    return attachment;
}

OverlaySources OverlaySourcesOf(const cNQFaceOverlayAttachment& attachment) {
    return OverlaySources(attachment.sources.begin(), attachment.sources.end());
}

// A mesh of per-vertex positions (and colours when given) in one element list, with a group
// per index list.
cKRAutoRef<cIGeometryDataContainer> OverlayMeshOf(const OverlayVectors& positions,
                                                  const std::vector<std::vector<uint16_t>>& groups,
                                                  const std::vector<uint32_t>& colours = {}) {
    cKRAutoRef<cIGeometryDataContainer> container;
    cKRAutoRef<cIKRUnknown> made(cGeometryDataContainer::Create());
    made->QueryInterface(cIGeometryDataContainer::kIID, container.ReceiveVoid());
    container->AddElementList();
    const uint32_t position = container->AddVertexElement(nGeometryElement::kPosition, 0, kGeometryFloat3, kGeometryPerVertex);
    container->SetVertexElementData(position, uint32_t(positions.size()), positions.data(),
                                    uint32_t(positions.size() * sizeof(Vector3f)), nullptr, 0);
    container->AddElementToList(0, position);
    if (!colours.empty()) {
        const uint32_t colour = container->AddVertexElement(nGeometryElement::kColour, 0, kGeometryPacked, kGeometryPerVertex);
        container->SetVertexElementData(colour, uint32_t(colours.size()), colours.data(),
                                        uint32_t(colours.size() * sizeof(uint32_t)), nullptr, 0);
        container->AddElementToList(0, colour);
    }
    container->SetListVertexCount(0, uint32_t(positions.size()));
    for (const auto& indices : groups) {
        const uint32_t group = container->GetGroupCount();
        container->AddGroup(kGeometryTriangleList, "overlay", 0, 0);
        container->SetGroupVertexIndices(group, indices.data(), uint32_t(indices.size()));
    }
    return container;
}

// The reference's input: the face (base and current positions), the overlay and the mask.
std::string OverlayJson(const cNQFaceGeometry& face, const OverlayVectors& overlay, const OverlayVectors& mask) {
    std::string out = "{\"face\": [";
    char text[192];
    for (size_t k = 0; k < face.groups.size(); ++k) {
        out += k ? ", [" : "[";
        for (size_t n = 0; n < face.groups[k].size(); ++n) {
            const cNQFaceVertex& v = face.groups[k][n];
            std::snprintf(text, sizeof text, "%s[%u, %u, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g]", n ? ", " : "",
                          unsigned(v.positionElement), unsigned(v.positionIndex), v.basePosition.x, v.basePosition.y,
                          v.basePosition.z, v.position.x, v.position.y, v.position.z);
            out += text;
        }
        out += "]";
    }
    return out + "], \"overlay\": " + FaceTestJsonPoints(overlay) + ", \"mask\": " + FaceTestJsonPoints(mask) + "}";
}

std::string OverlayRunReference(const TempFolder& folder, const std::string& command, const std::string& json) {
    const std::string path = folder.HostPath("overlay.json");
    std::ofstream(path) << json;
    return RunSourceScript("characters/tests/face_overlay.py", {command, path});
}

class FaceOverlay : public FrameWorkFixture {};

// Held overlay vertices copy the face vertex they sit on or take the three nearest; free
// ones follow the five nearest held ones. Ties go to the vertex met first; face vertices
// of one position entry count once. The index answers as the scans do.
TEST_F(FaceOverlay, FittingPicksTheNearestVertices) {
    // Group 0: a row at x = 0..3; group 1 repeats entry 1 (skipped) and adds (0, 2, 0).
    const cNQFaceGeometry face = OverlayFaceOf({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{1, 0, 0}, {0, 2, 0}}},
                                               {0, 1, 2, 3, 1, 5});
    struct sCase {
        const char* name;
        OverlayVectors base;
        std::vector<bool> held;
        OverlaySources sources;
    };
    const std::vector<sCase> cases{
        {"on a vertex", {{2, 0.0005f, 0}}, {true}, {OverlayCopy(0, 0, 2)}},
        {"on the repeated entry: its first corner", {{1, 0, 0}}, {true}, {OverlayCopy(0, 0, 1)}},
        {"three nearest, ascending", {{0.1f, 1, 0}}, {true}, {OverlayFace(0, 0, 0), OverlayFace(0, 1, 1), OverlayFace(0, 0, 1)}},
        {"equal distances keep the first", {{1.5f, 0, 1}}, {true}, {OverlayFace(0, 0, 1), OverlayFace(0, 0, 2), OverlayFace(0, 0, 0)}},
        {"free vertices follow the held",
         {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {3, 0, 5}, {4, 0, 5}, {5, 0, 5}, {1.5f, 0, 5}},
         {true, true, true, true, true, true, false},
         {OverlayFace(0, 0, 0), OverlayFace(0, 0, 1), OverlayFace(0, 0, 2), OverlayFace(1, 0, 1), OverlayFace(1, 0, 0),
          OverlayFace(1, 0, 2), OverlayFace(2, 0, 2), OverlayFace(2, 0, 1), OverlayFace(2, 0, 3), OverlayFace(3, 0, 3),
          OverlayFace(3, 0, 2), OverlayFace(3, 0, 1), OverlayFace(4, 0, 3), OverlayFace(4, 0, 2), OverlayFace(4, 0, 1),
          OverlayFace(5, 0, 3), OverlayFace(5, 0, 2), OverlayFace(5, 0, 1), OverlayFollow(6, 1), OverlayFollow(6, 2),
          OverlayFollow(6, 0), OverlayFollow(6, 3), OverlayFollow(6, 4)}},
        {"nothing held: no sources", {{0, 0, 0}}, {false}, {}},
    };
    for (const sCase& c : cases)
        for (eNQFaceOverlaySearch search : {eNQFaceOverlaySearch::kIndexed, eNQFaceOverlaySearch::kScan}) {
            cNQFaceOverlayAttachment attachment = OverlayAttachmentOf(c.base, c.held);
            cKRString reason;
            ASSERT_TRUE(NQFaceFitOverlaySources(face, attachment, search, &reason)) << c.name << reason.CStr();
            EXPECT_EQ(OverlaySourcesOf(attachment), c.sources) << c.name;
        }
    // A face of more groups than the sources' 8-bit group field names is refused.
    cNQFaceGeometry wide = OverlayFaceOf(std::vector<OverlayVectors>(257, OverlayVectors{{0, 0, 0}}));
    cNQFaceOverlayAttachment attachment = OverlayAttachmentOf({{0, 0, 0}}, {true});
    cKRString reason;
    EXPECT_FALSE(NQFaceFitOverlaySources(wide, attachment, eNQFaceOverlaySearch::kIndexed, &reason));
    EXPECT_NE(std::string(reason.CStr()).find("257 groups"), std::string::npos) << reason.CStr();
}

// On lattice points (many equal distances) and scattered ones, the index, the scans and the
// numpy brute force pick the same sources in the same order.
TEST_F(FaceOverlay, TheIndexAgreesWithTheScansAndTheReference) {
    TempFolder folder;
    std::mt19937 random(138);
    for (int lattice = 0; lattice < 2; ++lattice) {
        std::vector<OverlayVectors> groups(3);
        const auto point = [&](float spread) {
            if (lattice) return Vector3f{float(random() % 9), float(random() % 9), float(random() % 2)};
            std::uniform_real_distribution<float> along(-spread, spread);
            return Vector3f{along(random), along(random), along(random) * 0.1f};
        };
        for (auto& group : groups)
            for (int i = 0; i < 150; ++i) group.push_back(point(4.0f));
        const cNQFaceGeometry face = OverlayFaceOf(groups);
        OverlayVectors base;
        std::vector<bool> held;
        for (int i = 0; i < 120; ++i) {
            base.push_back(i % 7 == 0 ? groups[1][size_t(i)] : point(5.0f));
            held.push_back(i % 3 != 0);
        }
        cNQFaceOverlayAttachment indexed = OverlayAttachmentOf(base, held), scanned = OverlayAttachmentOf(base, held);
        ASSERT_TRUE(NQFaceFitOverlaySources(face, indexed, eNQFaceOverlaySearch::kIndexed, nullptr));
        ASSERT_TRUE(NQFaceFitOverlaySources(face, scanned, eNQFaceOverlaySearch::kScan, nullptr));
        EXPECT_EQ(OverlaySourcesOf(indexed), OverlaySourcesOf(scanned)) << lattice;
        // The reference takes the held vertices from a mask of the held points: on the
        // lattice a free point may share a held one's place, so it checks the scattered ones.
        if (lattice) continue;
        OverlayVectors mask;
        for (size_t i = 0; i < base.size(); ++i)
            if (held[i]) mask.push_back(base[i]);
        const std::string printed = OverlayRunReference(folder, "sources", OverlayJson(face, base, mask));
        ASSERT_FALSE(printed.empty());
        std::istringstream lines(printed);
        OverlaySources reference;
        for (unsigned vertex, flags; lines >> vertex >> flags;) reference.push_back({uint16_t(vertex), flags});
        EXPECT_EQ(OverlaySourcesOf(indexed), reference);
    }
}

// The index against the scans straight, for every k the callers could ask (none, fewer than
// the points, more than its keys on the stack, more than the points) and limits around the
// point spacing: lattices and a plane full of equal distances, one point repeated, scattered
// points, and queries the index cannot file (the scans answer those).
TEST(FaceNearestIndex, EveryQueryIsAnsweredAsTheScansAnswerIt) {
    std::mt19937 random(165);
    std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
    const std::vector<std::pair<const char*, std::function<Vector3f()>>> sets{
        {"lattice", [&] { return Vector3f{float(random() % 5), float(random() % 5), float(random() % 3)}; }},
        {"plane lattice", [&] { return Vector3f{float(random() % 4) * 0.25f, 0.5f, float(random() % 4) * 0.25f}; }},
        {"one point", [&] { return Vector3f{1, 1, 1}; }},
        {"scattered", [&] { return Vector3f{spread(random), spread(random), spread(random)}; }},
    };
    const uint32_t ks[] = {0, 1, 3, 5, 17, 400};
    const float limits[] = {0.0f, 0.000001f, 0.3f};
    for (const auto& [name, point] : sets)
        for (int set = 0; set < 6; ++set) {
            OverlayVectors points(1 + random() % 200);
            for (Vector3f& p : points) p = point();
            cNQFaceNearestIndex index;
            index.Build(points);
            ASSERT_TRUE(index.IsIndexed()) << name;
            std::vector<sNQFaceNear> got, expected;
            for (int q = 0; q < 24; ++q) {
                Vector3f query = q % 3 ? Vector3f{spread(random) * 1.5f, spread(random) * 1.5f, spread(random) * 1.5f}
                                       : points[random() % points.size()];
                if (q == 1) query.x = std::numeric_limits<float>::quiet_NaN();
                if (q == 2) query.y = 3.0e7f;
                for (uint32_t k : ks) {
                    SCOPED_TRACE(testing::Message() << name << " set " << set << " query " << q << " k " << k);
                    index.Nearest(query, k, got);
                    NQFaceScanNearest(points, query, k, expected);
                    ASSERT_EQ(got.size(), expected.size());
                    for (size_t i = 0; i < got.size(); ++i) {
                        EXPECT_EQ(got[i].number, expected[i].number) << i;
                        // Bit for bit: a query that is not a number has NaN distances both ways.
                        EXPECT_EQ(std::bit_cast<uint32_t>(got[i].distance2), std::bit_cast<uint32_t>(expected[i].distance2))
                            << i;
                    }
                    for (float limit2 : limits) {
                        const uint32_t first = index.FirstWithinOrNearest(query, limit2, k, got);
                        ASSERT_EQ(first, NQFaceScanFirstWithinOrNearest(points, query, limit2, k, expected)) << limit2;
                        if (first != cNQFaceNearestIndex::kNone) continue;  // the nearest are then not defined
                        ASSERT_EQ(got.size(), expected.size()) << limit2;
                        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].number, expected[i].number) << i;
                    }
                }
            }
        }
    // Points the grid cannot file leave the scans to answer.
    cNQFaceNearestIndex unfiled;
    unfiled.Build({{0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}, {1, 0, 0}});
    EXPECT_FALSE(unfiled.IsIndexed());
    std::vector<sNQFaceNear> near;
    unfiled.Nearest({0.9f, 0, 0}, 2, near);
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[0].number, 2u);
    EXPECT_EQ(near[1].number, 0u);
}

// One vertex per position entry the groups use (shared corners once, in first use); held
// where a mask point is; the 16-bit vertex numbers are checked.
TEST_F(FaceOverlay, TheOverlayMeshGivesTheVertices) {
    const OverlayVectors positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    cKRAutoRef<cIGeometryDataContainer> mesh = OverlayMeshOf(positions, {{2, 1, 0}, {1, 2, 3}});
    struct sCase {
        const char* name;
        OverlayVectors mask;
        std::vector<bool> held;
    };
    for (const sCase& c : {sCase{"no mask points: all held", {}, {true, true, true, true}},
                           sCase{"held at mask points", {{1, 0.00005f, 0}, {7, 7, 7}}, {false, true, false, false}}}) {
        cNQFaceOverlayAttachment attachment;
        ASSERT_TRUE(NQFaceReadOverlayMesh(mesh, c.mask, attachment, nullptr)) << c.name;
        EXPECT_EQ(OverlayVectors(attachment.base.begin(), attachment.base.end()),
                  (OverlayVectors{{0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}}));
        EXPECT_EQ(OverlayVectors(attachment.fitted.begin(), attachment.fitted.end()),
                  OverlayVectors(attachment.base.begin(), attachment.base.end()));
        EXPECT_EQ(std::vector<uint16_t>(attachment.indices.begin(), attachment.indices.end()),
                  (std::vector<uint16_t>{0, 1, 2, 1, 0, 3}));
        EXPECT_EQ(std::vector<uint32_t>(attachment.targets.begin(), attachment.targets.end()),
                  (std::vector<uint32_t>{2 << 16, 1 << 16, 0, 3 << 16}));
        EXPECT_EQ(std::vector<bool>(attachment.attached.begin(), attachment.attached.end()), c.held) << c.name;
    }
    // Mask points are corners whose alpha is above one half.
    cKRAutoRef<cIGeometryDataContainer> mask =
        OverlayMeshOf(positions, {{0, 1, 2, 3}}, {0xFF000000u, 0x80FFFFFFu, 0x7FFFFFFFu, 0x81000000u});
    OverlayVectors points;
    NQFaceReadOverlayMask(mask, points);
    EXPECT_EQ(points, (OverlayVectors{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    // Two groups over two lists of 40,000 vertices make more vertices than 16 bits number.
    OverlayVectors many(40000);
    for (size_t i = 0; i < many.size(); ++i) many[i] = Vector3f{float(i), 0, 0};
    std::vector<uint16_t> all(many.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = uint16_t(i);
    cKRAutoRef<cIGeometryDataContainer> large = OverlayMeshOf(many, {all});
    large->AddElementList();
    const uint32_t second =
        large->AddVertexElement(nGeometryElement::kPosition, 0, kGeometryFloat3, kGeometryPerVertex);
    large->SetVertexElementData(second, uint32_t(many.size()), many.data(), uint32_t(many.size() * sizeof(Vector3f)),
                                nullptr, 0);
    large->AddElementToList(1, second);
    large->SetListVertexCount(1, uint32_t(many.size()));
    large->AddGroup(kGeometryTriangleList, "more", 1, 0);
    large->SetGroupVertexIndices(1, all.data(), uint32_t(all.size()));
    cNQFaceOverlayAttachment attachment;
    cKRString reason;
    EXPECT_FALSE(NQFaceReadOverlayMesh(large, {}, attachment, &reason));
    EXPECT_NE(std::string(reason.CStr()).find("more than 65536"), std::string::npos) << reason.CStr();
    // An index past the list's vertices is refused with its place.
    cKRAutoRef<cIGeometryDataContainer> damaged = OverlayMeshOf(positions, {{0, 1, 9}});
    cNQFaceOverlayAttachment refused;
    EXPECT_FALSE(NQFaceReadOverlayMesh(damaged, {}, refused, &reason));
    EXPECT_NE(std::string(reason.CStr()).find("vertex 9"), std::string::npos) << reason.CStr();
}

// The face pass copies or averages displaced base positions (a vertex named twice ends at
// the average); the follow pass uses the leaders as the face pass left them.
TEST_F(FaceOverlay, UpdateMovesByTheSources) {
    cNQFaceGeometry face = OverlayFaceOf({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}});
    face.groups[0][0].position = {0, 0, 1};   // moved up 1
    face.groups[0][1].position = {1, 0, 3};   // moved up 3
    face.groups[0][2].position = {2, 5, 0};
    cNQFaceOverlayAttachment attachment =
        OverlayAttachmentOf({{0, 0, 10}, {0, 1, 10}, {0, 2, 10}, {0, 3, 10}, {2, 0, 0}}, {});
    attachment.sources = {OverlayFace(0, 0, 0), OverlayFace(0, 0, 1), OverlayFollow(1, 0), OverlayFollow(2, 1),
                          OverlayFollow(3, 0), OverlayFollow(3, 1), OverlayCopy(4, 0, 2)};
    ASSERT_TRUE(NQFaceCheckOverlaySources(face, attachment, nullptr));
    NQFaceMoveOverlay(face, attachment);
    const OverlayVectors expected{{0, 0, 12}, {0, 1, 12}, {0, 2, 10}, {0, 3, 11}, {2, 5, 0}};
    EXPECT_EQ(OverlayVectors(attachment.fitted.begin(), attachment.fitted.end()), expected);
}

// Targets (e, f, e): e is read and written twice, the second time with the first write.
TEST_F(FaceOverlay, TheMeshTakesTheFittedPositions) {
    cKRAutoRef<cIGeometryDataContainer> mesh = OverlayMeshOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
    const uint32_t f = mesh->AddVertexElement(nGeometryElement::kPosition, 1, kGeometryFloat3, kGeometryPerVertex);
    const Vector3f other[] = {{9, 9, 9}, {8, 8, 8}};
    const uint16_t otherIndices[] = {1, 0};
    mesh->SetVertexElementData(f, 2, other, sizeof other, otherIndices, 2);
    cNQFaceOverlayAttachment attachment = OverlayAttachmentOf({{5, 0, 0}, {6, 0, 0}, {7, 0, 0}}, {});
    attachment.targets = {cNQFaceOverlayAttachment::Target(0, 2), cNQFaceOverlayAttachment::Target(f, 1),
                          cNQFaceOverlayAttachment::Target(0, 0)};
    ASSERT_TRUE(NQFaceCheckOverlayTargets(mesh, attachment, nullptr));
    NQFaceWriteOverlayMesh(mesh, attachment);
    EXPECT_EQ(FaceTestVectorValues(mesh, 0), (OverlayVectors{{7, 0, 0}, {1, 0, 0}, {5, 0, 0}}));
    EXPECT_EQ(FaceTestVectorValues(mesh, f), (OverlayVectors{{9, 9, 9}, {6, 0, 0}}));
    cGeometryIndexRange kept;
    mesh->GetVertexElementIndices(&kept, f);
    ASSERT_TRUE(kept.first && !kept.first->Equals(kept.end.Get()));
    EXPECT_EQ(kept.first->Get(), 1);  // the element's own index list stays
}

// A stale attachment (its overlay mesh or face changed since fitting) names what is not
// there; each check says what.
TEST_F(FaceOverlay, StaleAttachmentsAreFound) {
    const cNQFaceGeometry face = OverlayFaceOf({{{0, 0, 0}, {1, 0, 0}}});
    cKRAutoRef<cIGeometryDataContainer> mesh = OverlayMeshOf({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}});
    struct sCase {
        const char* name;
        OverlaySources sources;
        std::vector<uint32_t> targets;
        const char* reason;
    };
    const std::vector<sCase> cases{
        {"vertex past the list", {OverlayFace(2, 0, 0)}, {0, 1 << 16}, "vertex 2 of 2"},
        {"follows a vertex past the list", {OverlayFollow(0, 5)}, {0, 1 << 16}, "follows vertex 5"},
        {"face group past the face", {OverlayFace(0, 1, 0)}, {0, 1 << 16}, "group 1"},
        {"face vertex past its group", {OverlayCopy(0, 0, 2)}, {0, 1 << 16}, "face vertex 2"},
        {"element past the mesh", {}, {0, 3}, "element 3"},
        {"entry past the element", {}, {0, 2 << 16}, "entry 2"},
        {"a target missing", {}, {0}, "1 targets for 2"},
    };
    for (const sCase& c : cases) {
        cNQFaceOverlayAttachment attachment = OverlayAttachmentOf({{0, 0, 0}, {1, 0, 0}}, {});
        attachment.sources.assign(c.sources.begin(), c.sources.end());
        attachment.targets.assign(c.targets.begin(), c.targets.end());
        cKRString reason;
        const bool fine =
            NQFaceCheckOverlaySources(face, attachment, &reason) && NQFaceCheckOverlayTargets(mesh, attachment, &reason);
        EXPECT_FALSE(fine) << c.name;
        EXPECT_NE(std::string(reason.CStr()).find(c.reason), std::string::npos) << c.name << ": " << reason.CStr();
    }
}

}  // namespace
