// A frame of 1,000 skinned shape reference nodes (one shared shape of 30 bones): each node
// takes its 30 bone transforms and bounds itself by its bone boxes (UpdateCachedSpatialData),
// then hands its shape to a display list that keeps nothing (Render); against Eigen
// composing the same bone transforms with the node's inverse placement and bounding the
// same boxes. Without a device the geometry measures no bone boxes (they stay empty), so
// both sides time the bone tables and the box checks, not box transforms.
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRUnknownCounted.h"
#include "geometry/GeometryClasses.h"
#include "math/KRBoundingBox.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "scenegraph/api/IGeometryBuilder.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/api/IIndexedMeshBuilder.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/tests/NullDisplayList.h"

#include <Eigen/Geometry>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kNodes = 1000;
constexpr int kBones = 30;

// Takes the shapes' parts and keeps nothing.
class NullList final : public sgtest::NullDisplayList {
public:
    int32_t AddGeometry(cIGeometryParts*, const sSGGeometrySubmission& submission) override {
        parts += submission.partCount;
        return int32_t(submission.partCount);
    }
    uint64_t parts = 0;
};

// Bone k's transform in node i's pose: a turn about z and a step.
cKRRigidTransform BoneOf(int node, int bone) {
    const float angle = 0.02f * float((node * 7 + bone) % 50);
    return {{float(bone) * 0.1f, float(node % 10), 0.5f}, {0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)}};
}

// The component system with the scene-graph and geometry classes, for the process.
void StartComponents() {
    static cKRFrameWork* framework = [] {
        auto* made = new cKRFrameWork;
        KRSetFrameWork(made);
        made->GetCOM()->Init();
        GeometryAddClasses();
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
        return made;
    }();
    (void)framework;
}

// A geometry of one triangle per bone, each moved by its bone alone.
cKRAutoRef<cIShape> SkinnedShape() {
    cKRAutoRef<cIGeometryNode> node;
    cKRAutoRef<cIGeometryBuilder> builder;
    if (!KRCreateInstance(0x7ba3838c, node.Receive()) || !KRCreateInstance(kIndexedMeshBuilderCLSID, builder.Receive()))
        std::abort();
    node->AddBuilder(builder);
    void* face = nullptr;
    if (!builder->QueryInterface(cIIndexedMeshBuilder::kIID, &face)) std::abort();
    builder->Release();
    auto* mesh = static_cast<cIIndexedMeshBuilder*>(face);
    mesh->BeginMesh(false);
    mesh->SetBoneCount(kBones);
    mesh->SetGroupName("body");
    for (int bone = 0; bone < kBones; ++bone) {
        for (int v = 0; v < 3; ++v) {
            mesh->AddPosition({float(bone) + float(v == 1), float(v == 2), 0.1f * float(bone)});
            mesh->AddBoneInfluence(bone, bone * 3 + v, 1.0f);
        }
        const int32_t triangle[] = {bone * 3, bone * 3 + 1, bone * 3 + 2};
        mesh->BeginPolygon();
        mesh->AddIndices(0x01, 3, triangle, 0);
        mesh->EndPolygon();
    }
    mesh->EndMesh();
    cKRAutoRef<cIShape> shape;
    cShape::Create()->QueryInterface(cIShape::kIID, shape.ReceiveVoid());
    shape->AddGeometry(node, 0);
    return shape;
}

struct sScene {
    cKRAutoRef<cIShape> shape;
    std::vector<cKRAutoRef<cShapeRefNode>> nodes;
    std::vector<std::vector<sSGBoneEntry>> poses;
    std::vector<cKRRigidTransform> worlds;
};

sScene& Scene() {
    static sScene scene = [] {
        StartComponents();
        sScene made;
        made.shape = SkinnedShape();
        for (int i = 0; i < kNodes; ++i) {
            cKRAutoRef<cIRenderableNode> renderable;
            cShapeRefNode::Create()->QueryInterface(cIRenderableNode::kIID, renderable.ReceiveVoid());
            cKRAutoRef<cShapeRefNode> node(static_cast<cShapeRefNode*>(renderable.Get()));
            node->AddShape(made.shape);
            if (node->GetBones().size() != size_t(kBones)) std::abort();
            made.nodes.push_back(node);
            std::vector<sSGBoneEntry> pose(kBones);
            for (int b = 0; b < kBones; ++b) {
                pose[size_t(b)].bone = b;
                pose[size_t(b)].world = BoneOf(i, b);
            }
            made.poses.push_back(pose);
            made.worlds.push_back({{float(i), 0.0f, 0.0f}, {}});
        }
        return made;
    }();
    return scene;
}

void BM_ShapeRefNodeFrame(benchmark::State& state) {
    sScene& scene = Scene();
    cKRAutoRef<NullList> list(new NullList);
    cKRRenderContext context;
    context.owner = list.Get();
    float extent = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kNodes; ++i) {
            cShapeRefNode* node = scene.nodes[size_t(i)];
            node->UpdateCachedSpatialData(scene.worlds[size_t(i)], scene.poses[size_t(i)].data(), kBones);
            node->Render(&context, 0);
            extent += node->GetBoxHalfExtents().x;
        }
    }
    if (list->parts == 0) state.SkipWithError("no parts drawn");
    benchmark::DoNotOptimize(extent);
}

// The same bone boxes, placed by each bone composed with the node's inverse placement;
// boxes that are empty (minimum above maximum) are skipped, as the node skips them.
void BM_EigenBoneBoxesReference(benchmark::State& state) {
    sScene& scene = Scene();
    cIGeometryNode* geometry = scene.shape->GetFirstGeometry();
    const sGeometryBoneBounds* bounds = geometry->GetBoneBounds();
    std::vector<Eigen::AlignedBox3f> boxes;
    for (uint32_t b = 0; b < bounds->boxCount; ++b)
        boxes.emplace_back(Eigen::Vector3f(bounds->boxes[b].min.x, bounds->boxes[b].min.y, bounds->boxes[b].min.z),
                           Eigen::Vector3f(bounds->boxes[b].max.x, bounds->boxes[b].max.y, bounds->boxes[b].max.z));
    const auto Iso = [](const cKRRigidTransform& t) {
        Eigen::Isometry3f m = Eigen::Isometry3f::Identity();
        m.translate(Eigen::Vector3f(t.translation.x, t.translation.y, t.translation.z));
        m.rotate(Eigen::Quaternionf(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z));
        return m;
    };
    std::vector<Eigen::Isometry3f, Eigen::aligned_allocator<Eigen::Isometry3f>> bones(kBones);
    float extent = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kNodes; ++i) {
            const Eigen::Isometry3f toNode = Iso(scene.worlds[size_t(i)]).inverse();
            for (int b = 0; b < kBones; ++b) bones[size_t(b)] = Iso(scene.poses[size_t(i)][size_t(b)].world);
            Eigen::AlignedBox3f total;
            for (size_t b = 0; b < boxes.size() && b < bones.size(); ++b) {
                if (boxes[b].isEmpty()) continue;
                const Eigen::Isometry3f place = toNode * bones[b];
                for (int corner = 0; corner < 8; ++corner)
                    total.extend(place * boxes[b].corner(Eigen::AlignedBox3f::CornerType(corner)));
            }
            extent += total.isEmpty() ? 0.0f : total.sizes().x() * 0.5f;
        }
    }
    benchmark::DoNotOptimize(extent);
}

}  // namespace

BENCHMARK(BM_ShapeRefNodeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenBoneBoxesReference)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_ShapeRefNodeFrame", "BM_EigenBoneBoxesReference"}});
}
