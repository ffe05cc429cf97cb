#pragma once
#include "scenegraph/nodes/IObjectGraphNode.h"
#include "scenegraph/persist/SGHandles.h"

#include <cstdint>
#include <vector>

class cICompositionTreeNode;
class cIGeometryNode;
class cIKRShapeVolume;
class cISGResource;
struct cKRBoundingBox;
struct cKRRenderContext;
struct sSGPartData;
struct cKRRigidTransform;

// The mask and value a binding hands on with each part of its name.
struct sShapePartFlags {
    uint32_t mask = 0;
    uint32_t value = 0;
    bool operator==(const sShapePartFlags&) const = default;
};

// What the first level's geometry tells about its parts; all 0 without a level.
struct sShapeSummary {
    uint32_t partCount = 0;
    uint32_t morphTargetCount = 0;
    // The rest arrangement of the bones that the reference nodes compare their bones with.
    uint32_t boneCount = 0;
    const cKRRigidTransform* restTransforms = nullptr;
};

// What drawing and the reference nodes read of a shape at once.
struct sShapeRenderSummary {
    sShapeSummary summary;
    const cSGMaterialHandle* partMaterials = nullptr;  // the first level's, null when empty
    uint32_t levelCount = 0;
    uint32_t volumeCount = 0;
    cIKRShapeVolume* const* volumes = nullptr;  // the first level's intersection volumes
};

// One material binding as EnumerateBindings hands it out.
struct sShapeBinding {
    const char* partName = nullptr;
    int32_t material = cSGMaterialHandle::kEmpty;
    uint32_t mask = 0;
    uint32_t value = 0;
};

// A shape ("_shpe"): one visible object's geometry in levels of detail (each a geometry
// node), of which only the preferred one is kept, and the materials its named parts are
// drawn with. A persisted resource and a referent node whose users are the shape
// reference nodes drawing it; it holds no per-instance state.
class cIShape : public cIObjectGraphNode {
public:
    static constexpr uint32_t kIID = 0x3c6eb1f0;
    // The referent-node interface, answered with the shape.
    static constexpr uint32_t kReferentIID = 0x9c6ab984;
    // The mask that binds a part for every registry name.
    static constexpr uint32_t kAllNames = 0xFFFFFFFFu;

    // The reference nodes drawing the shape (no references held: a user removes itself).
    virtual void AddUser(cICompositionTreeNode* node) = 0;
    virtual void RemoveUser(cICompositionTreeNode* node) = 0;
    virtual uint32_t GetUserCount() = 0;
    // The shape's resource interface, without a reference.
    virtual cISGResource* GetShapeResource() = 0;

    // Binds the named material (none for a null or empty name) to the parts of that name.
    virtual void SetMaterialBinding(const char* materialName, const char* partName) = 0;
    // Binds the material to every part name of every level.
    virtual void SetMaterialForAllParts(const char* materialName) = 0;
    // A name of the name-index registry (its bit) or bits added to or taken from the mask.
    virtual void AddMaskName(const char* name, const char* partName) = 0;
    virtual void AddMaskBits(uint32_t bits, const char* partName) = 0;
    virtual void RemoveMaskName(const char* name, const char* partName) = 0;
    virtual void RemoveMaskBits(uint32_t bits, const char* partName) = 0;
    virtual void SetBindingValue(uint32_t value, const char* partName) = 0;

    // Puts the node (referenced) at the level, replacing the level's node; null is ignored.
    virtual void AddGeometry(cIGeometryNode* node, int32_t level) = 0;
    virtual void RemoveLevel(int32_t level) = 0;
    // Loads the geometry of every remembered level name (when there are two or more).
    virtual void LoadAllLevels() = 0;
    // Keeps only the level the system prefers, loading it by name when needed.
    virtual void ApplyPreferredLevel() = 0;
    // Applies the bound materials again to the parts bound to the part name's material
    // (every part for null).
    virtual void RefreshMaterials(const char* partName) = 0;
    // Hands the chosen level's parts to the display list of the render context, with the
    // caller's slices of part material data and morph weights, then advances both
    // pointers past this shape's share (parts and morph targets).
    virtual void Submit(uint32_t flags, const sSGPartData** partData, const float** weights,
                        const cKRRigidTransform* bones, cKRRenderContext* context, int32_t handle) = 0;

    // The level's geometry, or null (no reference added).
    virtual cIGeometryNode* GetGeometry(int32_t level) = 0;
    virtual cIGeometryNode* GetFirstGeometry() = 0;
    virtual void SetLevelList(uint32_t count, const int32_t* levels) = 0;
    virtual const std::vector<int32_t>& GetLevelList() = 0;
    virtual void GetRenderSummary(sShapeRenderSummary* out) = 0;
    // The name of the material bound to the part name, or null without a binding.
    virtual const char* GetBoundMaterialName(const char* partName) = 0;
    // The bindings of the part name, or all (for null), in binding order.
    virtual void EnumerateBindings(std::vector<sShapeBinding>* out, const char* partName) = 0;
    // The name remembered for the level; empty when none.
    virtual cSGNameHandle GetPendingName(int32_t level) = 0;
    virtual uint32_t GetPendingNameCount() = 0;
    // The present levels, ascending; their count.
    virtual uint32_t GetLevels(std::vector<int32_t>* out) = 0;
    // The level drawn now, -1 with none.
    virtual int32_t GetCurrentLevel() = 0;
    // The two names of the first level's morph target; false beyond its count.
    virtual bool GetMorphTargetNames(uint32_t index, const char** group, const char** channel) = 0;
    // Extends the bound by each bone box of the first level placed by its bone's transform
    // and then by the transform (count bones given); by the origin without a level.
    virtual void ExtendBoundTransformed(cKRBoundingBox* bound, const cKRRigidTransform& transform, uint32_t count,
                                        const cKRRigidTransform* transforms) = 0;
    virtual void ExtendBound(cKRBoundingBox* bound) = 0;
};
