#pragma once
#include "math/KRRigidTransform.h"
#include "math/Matrix4f.h"
#include "scenegraph/persist/SGHandles.h"

#include <cstdint>
#include <vector>

// The single-precision degree-to-radian factor of viewers.
inline constexpr float kSGDegreesToRadians = 0.017453292f;
inline float DegreesToRadians(float degrees) { return degrees * kSGDegreesToRadians; }

// A rectangle relative to the render target (x from the left, y from the top, 0 to 1
// across it).
struct sViewerRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    bool operator==(const sViewerRect&) const = default;
};

// The part of a viewport on the render target: x0, y0 its top-left corner, width and
// height what is left on the target (negative for a viewport wholly off it).
struct sViewerVisibleRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The settings of one camera view: where on the render target it draws, how the scene is
// projected (view space: x right, y forward, z up; device x and y from -1 to 1, depth 0
// to 1), the depth range of its viewport, the eye's place relative to its node, and the
// materials handed to the display list with the view. Copies copy every field; material
// handles hold their own references, the material list stays its owner's.
struct cViewerRecord {
    static constexpr int32_t kProjectionPerspective = 0;
    static constexpr int32_t kProjectionOrthographic = 1;
    static constexpr int32_t kProjectionExplicit = 2;
    static constexpr int32_t kNoMaterialList = -1;
    static constexpr float kDefaultFov = 60.0f * kSGDegreesToRadians;
    // Read from the application property set; true when missing.
    static constexpr char kUsePixelAspectProperty[] = "usePixelAspectRatio";

    int32_t projectionType = kProjectionPerspective;
    bool ignoreTargetAspect = false;
    sViewerRect viewport;
    sViewerRect window;
    float nearClip = 1.0f;
    float farClip = 100.0f;
    float pixelAspectRatio = 1.0f;
    float zMin = 0.0f;
    float zMax = 1.0f;
    float fov = kDefaultFov;
    float projectionOffsetX = 0.0f;
    float projectionOffsetY = 0.0f;
    float orthoLeft = 0.0f;
    float orthoRight = 0.0f;
    float orthoBottom = 0.0f;
    float orthoTop = 0.0f;
    cKRRigidTransform eyeOffset;
    Matrix4f projection = Matrix4f::Identity();
    std::vector<cSGMaterialHandle> materials;
    int32_t materialListId = kNoMaterialList;
    float aspectUsed = 0.0f;
    bool projectionDirty = false;

    // Recomputes the projection for the target aspect (types 0 and 1; type 2 keeps its
    // matrix). A zero window or a visible viewport of no width or height gives the zero
    // matrix.
    void ComputeProjection(float targetAspect);
    // Device coordinates to target pixels (y down) and depth into zMin..zMax; the
    // identity when no part of the viewport is on the target.
    Matrix4f GetViewportMatrix(uint32_t targetWidth, uint32_t targetHeight) const;
    // The viewport clipped to the target.
    sViewerVisibleRect GetVisibleRect() const;

    // The application's "usePixelAspectRatio".
    static bool UsePixelAspectRatio();
    // A pixel aspect that would make no aspect (0, negative, not a number) counts as 1.
    static float SanePixelAspect(float pixelAspect);
};
