// The spatial refresh of node trees: UpdateSpatialData over 10,000 transform nodes in 100
// skeletons of 100 bones, against Eigen composing the same local transforms in one flat
// loop over parent indices (parents before children).
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "scenegraph/nodes/CompositionTreeNode.h"
#include "scenegraph/nodes/SGSpatial.h"
#include "scenegraph/nodes/TransformNode.h"

#include <Eigen/Geometry>

#include <cmath>
#include <vector>

namespace {

// BuildTree hangs the skeletons under one root node, and the Eigen reference lays out the same
// bones in flat arrays. Both take their local transforms from LocalOf and their hierarchy from
// ParentBone, so bone k of skeleton s has number 100 * s + k on either side. Building happens
// before timing; the tree's nodes are marked again before each timed refresh.
constexpr int kSkeletons = 100;
constexpr int kBonesPerSkeleton = 100;

// Local transform number i: a small turn about a varying axis and a step.
cKRRigidTransform LocalOf(int i) {
    const float angle = 0.01f * float(i % 97);
    const float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
    // Exactly one of the three is 1, so the axis has unit length and the quaternion below is a
    // unit one too. For i = 4 the axis is y, the angle 0.04 and the translation (0.4, 1, 0.2).
    const float ax = float(i % 3 == 0), ay = float(i % 3 == 1), az = float(i % 3 == 2);
    return {{0.1f * float(i % 7), 1.0f, 0.05f * float(i % 5)}, {ax * s, ay * s, az * s, c}};
}

// Bone k of a skeleton hangs under bone (k - 1) / 2: seven levels.
int ParentBone(int k) { return (k - 1) / 2; }

// The root is held by a counted reference, while nodes lists plain pointers, the root included,
// that are usable only as long as the tree keeps its nodes alive.
struct sBenchTree {
    cKRAutoRef<cICompositionTreeNode> root;
    std::vector<cICompositionTreeNode*> nodes;
};

sBenchTree BuildTree() {
    sBenchTree tree;
    tree.root = static_cast<cICompositionTreeNode*>(cCompositionTreeNode::Create());
    tree.nodes.push_back(tree.root);
    // Runs on across skeletons and isn't reset, which keeps the numbering equal to index i of the
    // flat reference.
    int serial = 0;
    for (int s = 0; s < kSkeletons; ++s) {
        std::vector<cITransformNode*> bones;
        for (int k = 0; k < kBonesPerSkeleton; ++k) {
            cKRAutoRef<cITransformNode> bone(static_cast<cITransformNode*>(cTransformNode::Create()));
            bone->SetLocalRigidTransform(LocalOf(serial++));
            bone->SetBoneID(k);
            // For k above 0 the parent's index is smaller than k, so that bone is already in the
            // list; bone 0 hangs under the root.
            cICompositionTreeNode* parent = k == 0 ? tree.root.Get() : bones[size_t(ParentBone(k))];
            parent->AddChild(bone);
            bones.push_back(bone);
            tree.nodes.push_back(bone);
        }
    }
    return tree;
}

void BM_UpdateSpatialData(benchmark::State& state) {
    sBenchTree tree = BuildTree();
    for (auto _ : state) {
        state.PauseTiming();
        // Sets the bit on all listed nodes while the clock is stopped, so each timed refresh
        // starts with the same request on the whole tree.
        for (cICompositionTreeNode* node : tree.nodes) node->SetMaskBit(kCachedSpatialDataUpdateReqMaskBit, true);
        state.ResumeTiming();
        SGUpdateSpatialData(tree.root);
        benchmark::DoNotOptimize(tree.root->GetMaskBits());
    }
    state.SetItemsProcessed(state.iterations() * kSkeletons * kBonesPerSkeleton);
}
BENCHMARK(BM_UpdateSpatialData)->Unit(benchmark::kMicrosecond);

// The reference: world = parent world * local, rotation and translation apart, as Eigen
// composes rigid transforms.
void BM_EigenFlatReference(benchmark::State& state) {
    constexpr size_t kCount = size_t(kSkeletons) * kBonesPerSkeleton;
    const int count = int(kCount);
    std::vector<Eigen::Quaternionf> localRotation(kCount), worldRotation(kCount);
    std::vector<Eigen::Vector3f> localTranslation(kCount), worldTranslation(kCount);
    std::vector<int> parent(kCount);
    for (int i = 0; i < count; ++i) {
        const cKRRigidTransform local = LocalOf(i);
        // Eigen's constructor takes w first, unlike the x, y, z, w order used in LocalOf.
        localRotation[size_t(i)] = Eigen::Quaternionf(local.rotation.w, local.rotation.x, local.rotation.y,
                                                      local.rotation.z);
        localTranslation[size_t(i)] = Eigen::Vector3f(local.translation.x, local.translation.y, local.translation.z);
        const int k = i % kBonesPerSkeleton;
        // i - k is the first bone of the same skeleton: for i = 205, k is 5 and the parent is 200
        // + 2 = 202. The value -1 marks a bone without a parent.
        parent[size_t(i)] = k == 0 ? -1 : i - k + ParentBone(k);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < size_t(count); ++i) {
            if (parent[i] < 0) {
                worldRotation[i] = localRotation[i];
                worldTranslation[i] = localTranslation[i];
                continue;
            }
            const size_t p = size_t(parent[i]);
            // Normalizing keeps rounding errors from building up down the levels. The parent's
            // world values are ready because parents have lower indices.
            worldRotation[i] = (worldRotation[p] * localRotation[i]).normalized();
            worldTranslation[i] = worldRotation[p] * localTranslation[i] + worldTranslation[p];
        }
        benchmark::DoNotOptimize(worldTranslation.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_EigenFlatReference)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_UpdateSpatialData", "BM_EigenFlatReference"}});
}
