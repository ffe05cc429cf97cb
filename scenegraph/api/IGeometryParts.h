#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "math/KRBoundingBox.h"
#include "math/KRFrustum.h"
#include "math/KRTransform.h"
#include "math/Matrix4f.h"
#include "scenegraph/persist/SGHandles.h"

#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

// What the display list and the shaders share with every drawable geometry: the geometry's
// parts and its drawing interface, the per-view render context the drawing happens in, and
// the display-list entry that names one part to draw. The geometry node, the clip-space
// quad grid, the shaders and the display list all meet here, so the records live in the
// scene graph, below the geometry and materials libraries that fill them.

namespace nKRGraphic4 {
class cIDevice;
class cIDeviceState;
class cIDynamicIndexBuffer;
class cIDynamicVertexBuffer;
class cISurface;
}  // namespace nKRGraphic4

class cIDisplayList;
class cIDisplayListHandle;
class cIKRRenderTargetTextureInit;
class cIKRSceneGraphShader;
class cIRenderableNode;
struct cKRRigidTransform;
class cIKRShapeVolume;

// What a shader is drawn with (and the draw key that selects a material's variant): light
// counts by light type as running totals in words 0 and 1, and the flags word.
struct cKRRenderShaderContext {
    // Word 2's fields.
    static constexpr uint32_t kFlagHardwareData = 0x1;  // the geometry has data for hardware vertex processing
    static constexpr uint32_t kFlagSkinning = 0x2;
    static constexpr uint32_t kFlagMorphing = 0x4;
    static constexpr uint32_t kLowFlagMask = 0x7;
    static constexpr uint32_t kVertexFormatShift = 3;
    static constexpr uint32_t kVertexFormatMask = 0x7f;  // 7 bits
    static constexpr uint32_t kRenderTypeShift = 10;
    static constexpr uint32_t kRenderTypeMask = 0xf;  // 4 bits
    static constexpr uint32_t kPoseCountShift = 14;
    static constexpr uint32_t kPoseCountMask = 0x7f;  // 7 bits
    static constexpr uint32_t kMorphCountShift = 21;
    static constexpr uint32_t kMorphCountMask = 0x3f;  // 6 bits
    // Light-count fields: 16 fields of 4 bits over words 0 and 1.
    static constexpr uint32_t kLightFieldCount = 16;
    static constexpr uint32_t kLightFieldMask = 0xf;

    uint32_t words[3] = {0, 0, 0};

    bool operator==(const cKRRenderShaderContext&) const = default;

    // Field k (below 16) of the running light totals; 0 beyond.
    uint32_t GetLightField(uint32_t k) const {
        if (k >= kLightFieldCount) return 0;
        return (words[k / 8] >> (4 * (k % 8))) & kLightFieldMask;
    }
    // Stores the value masked to 4 bits; k beyond 15 is ignored.
    void SetLightField(uint32_t k, uint32_t value) {
        if (k >= kLightFieldCount) return;
        const uint32_t shift = 4 * (k % 8);
        words[k / 8] = (words[k / 8] & ~(kLightFieldMask << shift)) | ((value & kLightFieldMask) << shift);
    }
    // The number of lights of type k (field k minus field k - 1, unsigned 32-bit).
    uint32_t GetLightCount(uint32_t k) const { return k == 0 ? GetLightField(0) : GetLightField(k) - GetLightField(k - 1); }

    uint32_t GetLowFlags() const { return words[2] & kLowFlagMask; }
    uint32_t GetVertexFormatIndex() const { return (words[2] >> kVertexFormatShift) & kVertexFormatMask; }
    uint32_t GetRenderType() const { return (words[2] >> kRenderTypeShift) & kRenderTypeMask; }
    uint32_t GetPoseCount() const { return (words[2] >> kPoseCountShift) & kPoseCountMask; }
    uint32_t GetMorphCount() const { return (words[2] >> kMorphCountShift) & kMorphCountMask; }

    // Each field is masked to its width, so a large value never spills into the next one.
    static uint32_t MakeFlagsWord(uint32_t lowFlags, uint32_t vertexFormatIndex, uint32_t renderType,
                                  uint32_t poseCount, uint32_t morphCount) {
        return (lowFlags & kLowFlagMask) | ((vertexFormatIndex & kVertexFormatMask) << kVertexFormatShift) |
               ((renderType & kRenderTypeMask) << kRenderTypeShift) | ((poseCount & kPoseCountMask) << kPoseCountShift) |
               ((morphCount & kMorphCountMask) << kMorphCountShift);
    }
};
static_assert(sizeof(cKRRenderShaderContext) == 12);

// One part of a drawable geometry: a range of the geometry's index buffer drawn with one
// vertex format. The geometry owns it; pointers stay valid until the geometry rebuilds.
struct sGeometryPart {
    uint32_t vertexSpan = 0;      // largest minus smallest vertex index, plus 1
    uint32_t primitiveCount = 0;  // index count / 2 (line list) or / 3 (triangle list)
    uint32_t groupFlags = 0;      // the group's flags word; the display list sorts alpha parts by it
    nKRGraphic4::cIVertexFormat* vertexFormat = nullptr;  // not referenced
    uint32_t boneCount = 0;
    const uint32_t* boneIndices = nullptr;  // first of boneIndexList, null when empty
    uint32_t morphTargetCount = 0;
    cKRBoundingBox box{};          // model space; all 0 when empty
    uint8_t hardwareFormat = 0;    // the format could be adapted to the device
    uint8_t changed = 0;           // non-zero: changed in this frame
    cSGNameHandle name;            // lower-cased group name
    int32_t groupIndex = -1;       // the container group; -1 for parts made by the geometry itself
    std::vector<uint32_t> boneIndexList;
    uint32_t primitiveKind = 0;    // kPrimitiveLineList or kPrimitiveTriangleList
    uint32_t startIndex = 0;       // first index of the part in the geometry's index buffer
    cKRAutoRef<nKRGraphic4::cIVertexDeclaration> softwareDeclaration;
    cKRAutoRef<nKRGraphic4::cIVertexDeclaration> softwareStream0Declaration;
    cKRAutoRef<nKRGraphic4::cIVertexDeclaration> hardwareDeclaration;
    cKRAutoRef<nKRGraphic4::cIVertexDeclaration> hardwareStream0Declaration;
    cKRAutoRef<nKRGraphic4::cIStateBlock> stateBlock;         // hardware declaration, both streams, indices
    cKRAutoRef<nKRGraphic4::cIStateBlock> stream0StateBlock;  // stream-0 declaration, stream 0, indices
    uint32_t baseVertex = 0;
    uint32_t hardwareBaseVertex = 0;
    uint32_t stride0 = 0;
    uint32_t stride1 = 0;  // 0 when the format has one stream

    static constexpr uint32_t kPrimitiveLineList = 1;
    static constexpr uint32_t kPrimitiveTriangleList = 3;

    // The part's three low flag bits of a render shader context: hardware data, skinning,
    // morphing.
    uint32_t GetContextFlags() const {
        return (hardwareFormat != 0 ? cKRRenderShaderContext::kFlagHardwareData : 0u) |
               (boneCount != 0 ? cKRRenderShaderContext::kFlagSkinning : 0u) |
               (morphTargetCount != 0 ? cKRRenderShaderContext::kFlagMorphing : 0u);
    }
};

// One element list's place in a geometry's shared vertex buffers.
struct sGeometryStreamLayout {
    cKRAutoRef<nKRGraphic4::cIVertexFormat> vertexFormat;  // null when the list is not drawn
    uint32_t vertexCount = 0;
    uint32_t baseVertex = 0;          // in units of each stream's vertex size
    uint32_t hardwareBaseVertex = 0;  // the same for the device-adapted formats
};

// What GetDescription hands out; pointers stay valid until the geometry rebuilds. A
// geometry may keep its parts elsewhere (parts then stays empty): GetPart(i) for i below
// partCount is the way to reach them.
struct sGeometryDescription {
    uint32_t partCount = 0;
    uint32_t morphTargetCount = 0;
    uint32_t boneCount = 0;
    const cKRRigidTransform* boneTransforms = nullptr;
    const cKRRigidTransform* inverseBoneTransforms = nullptr;
    cKRBoundingBox box{};  // all parts; all 0 when empty
    std::vector<sGeometryPart> parts;
    std::vector<sGeometryStreamLayout> streamLayouts;
    uint32_t boneBoxCount = 0;
    const cKRBoundingBox* boneBoxes = nullptr;
    uint32_t boneVolumeCount = 0;
    cIKRShapeVolume* const* boneVolumes = nullptr;
};

struct cKRRenderContext;

// The drawable form of a geometry, as the display list and the shaders draw it. Part
// indices are not checked: the caller keeps them below the description's part count.
class cIGeometryParts : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x89d39f12;

    // Makes the device data the parts are drawn with; false when it cannot be made.
    virtual bool PrepareForDevice(bool makeStateBlocks) = 0;
    virtual const sGeometryDescription* GetDescription() = 0;
    virtual const sGeometryPart* GetPart(uint32_t partIndex) = 0;
    // Runs the part's vertices through the bound preprocess program into the context's
    // dynamic vertex buffer (hardware pair or not); the first output vertex, or -1.
    virtual int32_t ProcessPartVertices(uint32_t partIndex, cKRRenderContext* context,
                                        nKRGraphic4::cIVertexDeclaration* outputDeclaration, bool hardwareBuffer) = 0;
    // Draws the part from vertices ProcessPartVertices wrote; the device's result.
    virtual int32_t DrawProcessedPart(uint32_t partIndex, cKRRenderContext* context, int32_t firstVertex) = 0;
    // Sets the part's streams and draws it; the base vertex used, or -1 when nothing was
    // drawn.
    virtual int32_t DrawPart(uint32_t partIndex, cKRRenderContext* context, bool useStateBlock,
                             bool withStream1) = 0;
    // Drawn when the geometry is made: stands for it where the display list orders or names
    // geometries (addresses change from run to run).
    virtual uint32_t GetCreationSerial() = 0;

protected:
    ~cIGeometryParts() override = default;
};

// One renderable node added to a view.
struct cKRDisplayListInstance {
    static constexpr uint8_t kClipInsideAll = 63;

    cIRenderableNode* node = nullptr;
    uint32_t layerMask = 0;
    uint32_t layerValue = 0;
    uint8_t changed = 0;   // the node changed in the current frame
    uint8_t clipCode = 0;  // frustum planes the instance is known to lie inside (63: all)
    cKRTransform transform;  // model to camera space
    cKRBoundingBox box{};    // used for lighting
};

// A node listed for a call-back while the view ends, with the byte it gave.
struct cKRDisplayListNodeRecord {
    cIRenderableNode* node = nullptr;
    uint8_t mode = 0;
};

// One geometry part to draw in a view. The order and widths of the fields are fixed: the
// sorts and the dump rely on them. Pointers are pointer-sized.
struct cKRDisplayListEntry {
    static constexpr uint16_t kFlagModifiedThisFrame = 1;
    static constexpr uint16_t kFlagClippingRequired = 2;
    static constexpr uint16_t kFlagRenderAlways = 4;

    cIKRSceneGraphShader* shader = nullptr;
    int32_t layer = 0;  // odd layers are sorted back to front
    cIGeometryParts* geometry = nullptr;
    uint32_t globalPartIndex = 0;  // part slot: the caller's base plus the part index
    uint16_t partIndex = 0;
    uint16_t flags = 0;
    int32_t alphaSortKey = 0;  // the part's group flags
    float depth = 0.0f;        // projected depth for alpha sorting
    uintptr_t partWord = 0;    // the caller's per-part word (its part data's address: pointer-sized)
    const float* morphWeights = nullptr;
    const cKRTransform* transform = nullptr;  // the instance's, or the first bone matrix
    cKRDisplayListInstance* instance = nullptr;
    cKRRenderShaderContext context;
    const void* lights = nullptr;  // the entry's light list in the display list's arena; null when unlit
    int32_t material = -1;         // material handle index
    uint32_t partDataSize = 0;     // bytes of material data at partWord
};

// The display list's record of one open view: what the shader's Render and the geometry's
// drawing operations receive. The display list owns every object it points at (nothing
// here holds a reference), and keeps them alive while the view is open.
struct cKRRenderContext {
    static constexpr uint32_t kMaxTargetSurfaces = 4;
    static constexpr uint32_t kLayerModeEqual = 0;
    static constexpr uint32_t kLayerModeDiffer = 1;
    static constexpr uint32_t kLayerModeAny = 2;

    struct sViewport {
        float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;  // fractions of the render target
        float minZ = 0.0f, maxZ = 1.0f;
    };
    struct sPixelViewport {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };
    struct sTargetSize {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t third = 0;
    };
    // A dynamic vertex buffer with its index buffer.
    struct sDynamicBufferPair {
        nKRGraphic4::cIDynamicVertexBuffer* vertices = nullptr;
        nKRGraphic4::cIDynamicIndexBuffer* indices = nullptr;
    };
    // Pair 0 is made for hardware vertex processing, pair 1 for software.
    static constexpr uint32_t kHardwareBuffers = 0;
    static constexpr uint32_t kSoftwareBuffers = 1;

    cIDisplayList* owner = nullptr;
    uint32_t frameNumber = 0;
    float frameTime = 0.0f;
    cIRenderableNode* viewer = nullptr;  // also the owner of the view's light cache
    uint32_t viewerRenderType = 0;       // bits 10-13 of the render shader context
    uint32_t layerMask = 0xFFFFFFFFu;
    uint32_t layerValue = 0;
    uint32_t layerMode = kLayerModeAny;
    sViewport viewport;
    sPixelViewport pixelViewport;
    sTargetSize targetSize;
    cIKRRenderTargetTextureInit* renderTarget = nullptr;  // null: the device's current target
    nKRGraphic4::cISurface* compositingColorSurface = nullptr;
    nKRGraphic4::cISurface* compositingDepthSurface = nullptr;
    uint32_t targetSurfaceCount = 0;
    std::array<nKRGraphic4::cISurface*, kMaxTargetSurfaces> targetSurfaces{};
    nKRGraphic4::cISurface* targetDepthSurface = nullptr;
    cKRRenderContext* parent = nullptr;  // the enclosing view's; null for the first
    cKRTransform cameraTransform;
    cKRTransform inverseCameraTransform;  // into camera space
    Matrix4f projection = Matrix4f::Identity();
    Matrix4f adjustment = Matrix4f::Identity();
    Matrix4f globalToClip = Matrix4f::Identity();          // inverse camera x projection
    Matrix4f projectionAdjusted = Matrix4f::Identity();    // projection x adjustment
    Matrix4f globalToClipAdjusted = Matrix4f::Identity();  // inverse camera x projection x adjustment
    tKRFrustumPlanes frustum{};  // from the projection (camera space), for culling
    cIDisplayListHandle* lightCache = nullptr;
    nKRGraphic4::cIDevice* device = nullptr;
    nKRGraphic4::cIDeviceState* deviceState = nullptr;
    std::array<nKRGraphic4::cIDynamicVertexBuffer*, 2> vertexBuffers{};
    std::array<nKRGraphic4::cIDynamicIndexBuffer*, 2> indexBuffers{};
    cKRDisplayListInstance defaultInstance;
    std::vector<cKRDisplayListNodeRecord> viewNodes;
    std::vector<cKRDisplayListNodeRecord> lightNodes;
    // A deque, so the entries' instance pointers survive later additions.
    std::deque<cKRDisplayListInstance> instances;
    cIKRSceneGraphShader* currentShader = nullptr;
    uint32_t shaderChanges = 0;
    uint32_t passes = 0;
    uint32_t entriesDrawn = 0;

    // The hardware pair (0) or the software pair (1); null buffers for any other index.
    sDynamicBufferPair GetDynamicBuffers(uint32_t pair) const {
        if (pair > kSoftwareBuffers) return {};
        return {vertexBuffers[pair], indexBuffers[pair]};
    }
    // The render target's size in pixels, as the viewer gave it.
    sTargetSize GetRenderTargetSize() const { return targetSize; }
};
