/*
 * Builds, removes and feeds the shape that carries the post-processing material. The shape is kept
 * nowhere here: each call finds its node again by name below the given root. Creating it also
 * looks up which material row holds each effect parameter and stores the rows in the caller's
 * index array. Later writes pass that array back, and a negative row makes them do nothing, so
 * creation has to come before the first write.
 */
#include "camera/render/NQPostProcessingShape.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRTypedValue.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/persist/SGAsciiCase.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "materials/manager/IKRMaterialUnloader.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPostShapeRefNodeCLSID = 0x65245517;
constexpr uint32_t kPostShapeCLSID = 0xfc6eb1f7;
constexpr const char* kPostSubsetName = "subset0";
// Both the number of row counters in PostFindParameter and the room in the value that
// NQSetPostProcessingParameter fills; no entry of the table below may have more floats.
constexpr uint32_t kPostMaxFloats = 4;
constexpr float kPostBoxSize = 10.0f;
constexpr uint32_t kPostUnloadFlags = 0;

// Each parameter: its material row name, its float count (its size is four bytes each),
// the node attribute that writes it and the typed value kind it is written as.
struct sPostParameter {
    const char* name;
    uint32_t floats;
    uint32_t attribute;
    uint32_t valueKind;
};
// Indexed by eNQPostProcessingParameter, so the order here must be that of the enum.
constexpr sPostParameter kPostParameters[kNQPostParameterCount] = {
    {"cameraBloom", 4, kMaterialFloat4, kKRTypedFloat4},
    {"cameraVignette", 3, kMaterialFloat3, kKRTypedFloat3},
    {"camerafilmgrain", 1, kMaterialFloat1, kKRTypedFloat1},
    {"cameraletterbox", 1, kMaterialFloat1, kKRTypedFloat1},
};

// The row the node gives the named parameter among the rows of its float count, and the
// parameter's size in bytes; false when the material has no parameter of that name. The
// rows follow the node's own layout: parameters in order, those placed past the
// material's data left out.
bool PostFindParameter(const sSGMaterialParameters& parameters, const char* name, int32_t* row, uint32_t* bytes) {
    // One running row number per float count. With a four-float parameter, a one-float one and
    // then cameraBloom with four floats, cameraBloom gets row 1: only the first of the others
    // counts in its group.
    int32_t rows[kPostMaxFloats] = {};
    for (const sSGMaterialParameter& parameter : parameters.parameters) {
        const uint32_t floats = std::clamp(parameter.floatCount, 1u, kPostMaxFloats);
        // The sum is made in 64 bits so that a large offset cannot wrap round and pass. At offset
        // 24 four floats end at byte 40; with 32 bytes of data the parameter is skipped and uses
        // up no row.
        if (uint64_t(parameter.offset) + floats * sizeof(float) > parameters.dataSize) continue;
        // The size reported comes from the unclamped float count. A cameraBloom of eight floats is
        // therefore found with 32 bytes and fails the caller's comparison with 16.
        if (SGEqualsNoCase(parameter.name, name)) {
            *row = rows[floats - 1];
            *bytes = parameter.floatCount * uint32_t(sizeof(float));
            return true;
        }
        ++rows[floats - 1];
    }
    return false;
}

// The result is empty when the root is no composition tree node or has no such node below it;
// callers test for that.
cKRAutoRef<cIShapeRefNode> PostFindNode(cIKRUnknown* root) {
    cKRAutoRef<cIShapeRefNode> node;
    cKRAutoRef<cICompositionTreeNode> tree = SGQueryAs<cICompositionTreeNode>(root);
    if (tree) FindNodeByNameAndQuery(kNQPostProcessingNodeName, tree.Get(), -1, cIShapeRefNode::kIID, node.ReceiveVoid());
    return node;
}

// Reads the material of the first binding of the subset only. Each early return leaves the indices
// as they were.
void PostLookUpParameters(cIShape* shape, tNQPostProcessingIndices* indices) {
    std::vector<sShapeBinding> bindings;
    shape->EnumerateBindings(&bindings, kPostSubsetName);
    cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager();
    if (bindings.empty() || !manager) return;
    const sSGMaterialParameters* parameters = manager->GetMaterialParameters(bindings.front().material);
    if (!parameters || parameters->excluded) return;
    for (uint32_t i = 0; i < kNQPostParameterCount; ++i) {
        int32_t row = -1;
        uint32_t bytes = 0;
        if (PostFindParameter(*parameters, kPostParameters[i].name, &row, &bytes) &&
            bytes == kPostParameters[i].floats * sizeof(float))
            (*indices)[i] = row;
    }
}

}  // namespace

// A node that already exists ends the call before the lookup, so the indices then keep their
// values. Everything that can fail to be made or queried, apart from the box, is obtained before
// AddChild, so those failures leave the tree unchanged.
void NQCreatePostProcessingShape(cIKRUnknown* root, tNQPostProcessingIndices* indices) {
    cKRAutoRef<cICompositionTreeNode> tree = SGQueryAs<cICompositionTreeNode>(root);
    if (!tree || PostFindNode(root)) return;
    cKRAutoRef<cIShapeRefNode> node;
    cKRAutoRef<cIShape> shape;
    if (!KRCreateInstance(kPostShapeRefNodeCLSID, node.Receive()) || !KRCreateInstance(kPostShapeCLSID, shape.Receive()))
        return;
    cKRAutoRef<cICompositionTreeNode> child = SGQueryAs<cICompositionTreeNode>(node.Get());
    cKRAutoRef<cIObjectGraphNode> named = SGQueryAs<cIObjectGraphNode>(node.Get());
    if (!child || !named) return;
    tree->AddChild(child.Get());
    // PostFindNode goes by this name; without it a second call would add another node and writes
    // would find none.
    named->SetName(kNQPostProcessingNodeName);
    node->AddShape(shape.Get());
    cKRAutoRef<cIGeometryNode> box;
    box.Adopt(CreateBoxGeometryNode(Vector3f{0.0f, 0.0f, 0.0f}, Vector3f{kPostBoxSize, kPostBoxSize, kPostBoxSize}));
    if (box) shape->AddGeometry(box.Get(), 0);
    shape->SetMaterialBinding(kNQPostProcessingMaterial, kPostSubsetName);
    // Has to follow SetMaterialBinding, since the lookup starts from the binding of this subset.
    PostLookUpParameters(shape.Get(), indices);
}

void NQRemovePostProcessingShape(cIKRUnknown* root) {
    if (!SGQueryAs<cICompositionTreeNode>(root)) return;
    if (cKRAutoRef<cIShapeRefNode> node = PostFindNode(root)) {
        cKRAutoRef<cICompositionTreeNode> child = SGQueryAs<cICompositionTreeNode>(node.Get());
        if (child && child->GetParent()) child->GetParent()->RemoveChild(child.Get());
    }
    // The references taken in the block above are gone by now, so this function no longer holds
    // the node when the material is unloaded.
    cKRAutoRef<cIKRMaterialUnloader> unloader = SGQueryAs<cIKRMaterialUnloader>(GetSGMaterialManager());
    if (unloader) unloader->UnloadMaterial(kNQPostProcessingMaterial, kPostUnloadFlags);
}

void NQSetPostProcessingParameter(cIKRUnknown* root, const tNQPostProcessingIndices& indices,
                                  eNQPostProcessingParameter parameter, const float* values) {
    // The range test stands before the array access it protects.
    if (!root || parameter >= kNQPostParameterCount || indices[parameter] < 0) return;
    cKRAutoRef<cIShapeRefNode> node = PostFindNode(root);
    cKRAutoRef<cIObjectGraphNode> target = SGQueryAs<cIObjectGraphNode>(node.Get());
    if (!target) return;
    const sPostParameter& what = kPostParameters[parameter];
    cKRTypedValueOf<kPostMaxFloats> value{};
    value.kind = what.valueKind;
    // Copies the parameter's own count, 12 bytes for the vignette, so the caller's array must hold
    // at least that many floats.
    std::memcpy(value.Words(), values, what.floats * sizeof(float));
    // The attribute selects the group of rows by float count and the index the row within it, the
    // same numbering PostFindParameter uses.
    target->SetAttribute(what.attribute, uint32_t(indices[parameter]), &value);
}
