#pragma once
#include "framework/com/KRUnknown.h"
#include "math/KRFrustum.h"

#include <cstdint>

class cIDisplayListRenderer;
class cIGeometryParts;
class cILight;
class cILightRefNode;
class cIRenderableNode;
class cSGMaterialHandle;
class cIViewerRefNode;
struct cKRDisplayListEntry;
struct cKRRenderContext;
struct cKRRigidTransform;
struct cKRTransform;
struct Matrix4f;
struct sShapePartFlags;
struct Vector3f;

// A part's slice of its node's material data: the bytes its material owns there (the
// material's attribute offsets count from them) and how many there are.
struct sSGPartData {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

// What a shape hands the display list with one level's parts each frame: the flags of the
// node drawing it, the part materials (one per part), the node's slices of part material
// data (one record per part) and morph weights, the parts' mask and value pairs (null
// when none has any), the node's bones (null without) and its part-slot handle. Nothing
// here is owned; it stays valid for the frame.
struct sSGGeometrySubmission {
    uint32_t flags = 0;
    const cSGMaterialHandle* partMaterials = nullptr;
    uint32_t partCount = 0;
    const sSGPartData* partData = nullptr;
    const float* weights = nullptr;
    const sShapePartFlags* partFlags = nullptr;
    const cKRRigidTransform* bones = nullptr;
    int32_t handle = 0;
};

// The display list: the scene renderer the materials code makes (class id below); the
// system initialises and shuts it down, nodes take part slots from it and note its frame
// number when they change. Until the materials code is linked there is none, and the
// frame stamp is 0.
class cIDisplayList : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0x49d02f15;
    static constexpr uint32_t kIID = 0x49d02f0b;
    // Statistics words of GetStatistics.
    static constexpr uint32_t kStatisticsCount = 6;

    // Takes the material manager and follows the perf-switch properties.
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // Starts a frame: counts it and frees the part slots released two frames ago.
    virtual void BeginFrame(float time) = 0;
    // The first of count consecutive slots now in use.
    virtual int32_t AllocatePartSlots(uint32_t count) = 0;
    // Releases the old run (when oldCount is not 0), then takes a new one; 0 for a new
    // count of 0.
    virtual int32_t ReallocatePartSlots(int32_t first, uint32_t oldCount, uint32_t newCount) = 0;
    // Slots released in one frame are free again after the next whole frame; a range
    // outside the table or of count 0 does nothing.
    virtual void ReleasePartSlots(int32_t first, uint32_t count) = 0;
    // Sizes of the dynamic vertex and index buffers, in KB (the vertex size's top byte
    // is ignored); the buffers are remade for the current device.
    virtual void SetDynamicBufferSizes(uint32_t vertexKB, uint32_t indexKB) = 0;
    virtual void GetDynamicBufferSizes(uint32_t* vertexKB, uint32_t* indexKB) = 0;
    // Copies the statistics words, zeroing them when reset.
    virtual void GetStatistics(uint32_t* out, bool reset) = 0;
    virtual bool IsInScene() = 0;
    virtual uint32_t GetPartSlotCount() = 0;
    virtual uint32_t GetFrameNumber() = 0;
    // The number of the frame being collected; nodes note it when they change.
    virtual uint32_t GetFrameStamp() = 0;
    // While a view is collected: lists the light reference node with the frustum-plane
    // mask known so far for the current view (it is drawn with the view) and answers the
    // view's count of such nodes; 0 when no view is being collected.
    virtual int32_t RecordLightRefNode(cIRenderableNode* node, char mode) = 0;
    // The same for a viewer reference node, which opens a view of its own when the view
    // is drawn; answers the view's count of such nodes, 0 when none is being collected.
    virtual int32_t RecordViewerRefNode(cIRenderableNode* node, char mode) = 0;
    // Adds the light, placed by the transform, to the frame's lights on behalf of the
    // node (whose render groups, last modified frame and flag byte it reads, and whose
    // light index it sets); answers the light's index, or -1 when refused.
    virtual int32_t AddLight(cILight* light, const cKRTransform& placing, cILightRefNode* node) = 0;
    // While a view is collected: lists the node, placed by the transform (model to view),
    // with its box centre in view space and the clip mode it was added with.
    virtual void AddInstance(cIRenderableNode* node, const cKRTransform& transform, const Vector3f& centre,
                             char mode) = 0;
    // While a view is collected: adds an entry per part of the geometry for the instance
    // added last; answers the number of entries added.
    virtual int32_t AddGeometry(cIGeometryParts* geometry, const sSGGeometrySubmission& submission) = 0;

    // ---- the frame protocol: BeginScene, then views (which nest while render contexts
    // remain), then EndScene.
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    // Opens a view of the viewer over the viewport (position and size as fractions of the
    // target, depth range) seen by the camera (its placement), projected by projection
    // and then adjustment; the view's render context, null when every context of the pool
    // is open (the view is not opened then, and its EndView does nothing).
    virtual cKRRenderContext* BeginView(cIViewerRefNode* viewer, float x, float y, float width, float height,
                                        float minZ, float maxZ, const cKRTransform& camera,
                                        const Matrix4f& projection, const Matrix4f& adjustment) = 0;
    // Calls the view's nodes back, sorts the entries (with one full-screen entry per
    // material, slots from firstIndex on), draws them and closes the view.
    virtual void EndView(uint32_t count, const cSGMaterialHandle* materials, int32_t firstIndex) = 0;
    // The viewers' names for EndView and for the part-slot runs of their materials.
    virtual void DrawView(uint32_t count, const cSGMaterialHandle* materials, int32_t listId) = 0;
    virtual int32_t ReallocateMaterialList(int32_t listId, uint32_t oldCount, uint32_t newCount) = 0;
    virtual void FreeMaterialList(int32_t listId, uint32_t count) = 0;
    // One entry for part 0 of the geometry with the material, in the context's default
    // instance, inserted in sorted place; false when it cannot be drawn.
    virtual bool AddSingleGeometry(cIGeometryParts* geometry, int32_t material, cKRRenderContext* context,
                                   uint32_t globalIndex) = 0;
    // The pool of render contexts: the number of views open at once.
    virtual void SetRenderContextCount(uint32_t count) = 0;
    // Null makes a new built-in renderer.
    virtual void SetDefaultRenderer(cIDisplayListRenderer* renderer) = 0;
    // No reference added.
    virtual cIDisplayListRenderer* GetDefaultRenderer() = 0;
    // Writes the next frames' scenes, views and entries as text to the file; false when it
    // cannot be opened.
    virtual bool StartFrameDump(const char* path, uint32_t frames) = 0;
    virtual bool IsInView() = 0;
};

// Draws a view's sorted entries (the display list's own, or one a viewer offers by
// answering this interface).
class cIDisplayListRenderer : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0bf077fd;
    virtual void BeginView(cKRRenderContext* context) = 0;
    virtual void RenderEntries(cKRRenderContext* context, cKRDisplayListEntry* entries, uint32_t count) = 0;
};

// What the display list hands a renderable node's Render while it draws a view: the
// display list, the view's clip planes and the transform that carries world space into
// the space of those planes.
class cISGViewRecord {
public:
    virtual cIDisplayList* GetDisplayList() = 0;
    virtual const tKRFrustumPlanes& GetFrustumPlanes() = 0;
    virtual const cKRTransform& GetViewTransform() = 0;

protected:
    ~cISGViewRecord() = default;
};

// The display list's object per viewer reference node (class 0x0bcf4e33): made by class
// id when the node is made and held by it; the display list keeps the node's cached light
// choices per part slot in it. No handle exists while no display list registers the class.
class cIDisplayListHandle : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0x0bcf4e33;
    static constexpr uint32_t kIID = 0x4bcf4f66;
};

// The system's display list (cached like the other getters; no reference); null while
// the materials code is absent.
cIDisplayList* GetSGDisplayList();
// The current frame stamp, 0 without a display list.
uint32_t SGDisplayListFrameStamp();
