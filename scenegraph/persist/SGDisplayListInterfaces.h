#pragma once
#include "framework/com/KRUnknown.h"
#include "math/KRFrustum.h"
#include "scenegraph/persist/SGMaterialsInterfaces.h"

#include <cstdint>

class cILight;
class cILightRefNode;
class cIRenderableNode;
struct cKRTransform;

// The part of the display list (made by the materials code, which builds on this library)
// that nodes call. The system makes its display list by this interface id and starts and
// stops it; nodes ask that object for this interface again. Until the materials code is
// linked there is none, and the frame stamp is 0.
class cIDisplayList : public cIKRSceneGraphStartable {
public:
    static constexpr uint32_t kIID = 0x49d02f0b;

    // The number of the frame being collected; nodes note it when they change.
    virtual uint32_t GetFrameStamp() = 0;
    // While a view is collected: lists the light reference node with the frustum-plane
    // mask known so far for the current view (it is drawn with the view) and answers the
    // view's count of such nodes; 0 when no view is being collected.
    virtual int32_t RecordLightRefNode(cIRenderableNode* node, char mode) = 0;
    // Adds the light, placed by the transform, to the frame's lights on behalf of the
    // node (whose render groups, last modified frame and flag byte it reads, and whose
    // light index it sets); answers the light's index, or -1 when refused.
    virtual int32_t AddLight(cILight* light, const cKRTransform& placing, cILightRefNode* node) = 0;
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

// A node's handle into the display list's per-part slots (class 0x0bcf4e33).
class cIDisplayListHandle : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0x0bcf4e33;
};

// The system's display list (cached like the other getters; no reference); null while
// the materials code is absent.
cIDisplayList* GetSGDisplayList();
// The current frame stamp, 0 without a display list.
uint32_t SGDisplayListFrameStamp();
