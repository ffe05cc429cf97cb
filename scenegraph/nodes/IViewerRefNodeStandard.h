#pragma once
#include "scenegraph/nodes/IViewerRefNode.h"

struct cKRRigidTransform;
struct cViewerRecord;
struct Matrix4f;
struct Vector3f;

// A viewer reference node with viewer records of its own: each record is one view of
// the node's scene, drawn from the node's place (moved by the record's eye offset).
// Every index is a view index; an index at or past the view count changes nothing, and
// the getters answer false (or null) for it.
class cIViewerRefNodeStandard : public cIViewerRefNode {
public:
    static constexpr uint32_t kIID = 0x5ca76db6;

    // Draws every view as a scene of its own.
    virtual void RenderViews() = 0;
    // New records have the defaults; the material lists of records cut off are freed.
    virtual void SetViewCount(uint32_t count) = 0;
    virtual void SetEyeOffset(uint32_t index, const cKRRigidTransform& offset) = 0;
    // Registers a display-list material list of count materials for the record.
    virtual void SetMaterialCount(uint32_t index, uint32_t count) = 0;
    // Grows the material list to slot + 1 first when needed; a null name empties the slot.
    virtual void SetMaterial(uint32_t index, uint32_t slot, const char* name) = 0;
    virtual void SetViewport(uint32_t index, float x, float y, float width, float height) = 0;
    virtual void SetWindow(uint32_t index, float x, float y, float width, float height) = 0;
    virtual void SetIgnoreTargetAspect(uint32_t index, bool ignore) = 0;
    virtual void SetPixelAspectRatio(uint32_t index, float ratio) = 0;
    // A perspective projection of that horizontal field of view (radians).
    virtual void SetPerspective(uint32_t index, float fov) = 0;
    // Only the viewport matrix uses the depth range: the projection stays valid.
    virtual void SetZRange(uint32_t index, float zMin, float zMax) = 0;
    virtual void SetNearFarClip(uint32_t index, float nearClip, float farClip) = 0;
    virtual void SetProjectionOffset(uint32_t index, float x, float y) = 0;
    virtual void SetOrthographic(uint32_t index, float left, float right, float bottom, float top, float nearClip,
                                 float farClip) = 0;
    // An explicit projection, never recomputed.
    virtual void SetProjectionMatrix(uint32_t index, const Matrix4f& projection) = 0;
    virtual uint32_t GetViewCount() = 0;
    // The record with its projection brought up to date for the render target.
    virtual const cViewerRecord* GetViewerRecord(uint32_t index) = 0;
    // The eye: the record's eye offset, then the node's world transform.
    virtual bool GetEyeTransform(cKRRigidTransform* out, uint32_t index) = 0;
    // Device coordinates to target pixels for the current render-target size.
    virtual bool GetViewportMatrix(Matrix4f* out, uint32_t index) = 0;
    // World point to target pixels and viewport depth.
    virtual bool WorldToTarget(Vector3f* out, const Vector3f& world, uint32_t index) = 0;
    // World point to normalised device coordinates.
    virtual bool WorldToDevice(Vector3f* out, const Vector3f& world, uint32_t index) = 0;
    virtual bool TargetToWorld(Vector3f* out, const Vector3f& target, uint32_t index) = 0;
    virtual bool DeviceToWorld(Vector3f* out, const Vector3f& device, uint32_t index) = 0;
};
