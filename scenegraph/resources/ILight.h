#pragma once
#include "math/Vector3f.h"
#include "scenegraph/nodes/IObjectGraphNode.h"

#include <cstdint>

class cICompositionTreeNode;
class cIKRShapeVolume;
class cISGResource;
class cIStandardLight;
struct cKRBoundingBox;
struct cKRTransform;

// The kinds of light (GetLightType); the dump and draw keys name them.
inline constexpr uint32_t kSGLightAmbient = 0;
inline constexpr uint32_t kSGLightDirectional = 1;
inline constexpr uint32_t kSGLightPoint = 2;
inline constexpr uint32_t kSGLightSpot = 3;
inline constexpr uint32_t kSGLightEnvironmentCube = 4;
inline constexpr uint32_t kSGLightLinearFog = 5;
inline constexpr uint32_t kSGLightDrawState = 6;

// Every light: a persisted resource and a referent node that the light reference nodes
// showing it are users of. It tells its kind, its radiance at a point and over a box, and
// (point and spot lights) the volume beyond which it delivers nothing.
class cILight : public cIObjectGraphNode {
public:
    static constexpr uint32_t kIID = 0x9c5ed164;
    // The referent-node interface, answered with the light.
    static constexpr uint32_t kReferentIID = 0x9c6ab984;

    // The reference nodes using the light (no references held: a user removes itself).
    virtual void AddUser(cICompositionTreeNode* node) = 0;
    virtual void RemoveUser(cICompositionTreeNode* node) = 0;
    virtual uint32_t GetUserCount() = 0;
    // The light's resource interface, without a reference.
    virtual cISGResource* GetLightResource() = 0;
    // The standard-light interface, without a reference; null for the special kinds.
    virtual const cIStandardLight* GetStandardLight() const = 0;
    virtual cIStandardLight* GetStandardLight() = 0;
    virtual uint32_t GetLightType() = 0;
    // The point light's sphere or the spot light's cone, in the light's space, without a
    // reference; null for the kinds that reach everywhere.
    virtual cIKRShapeVolume* GetBoundingVolume() = 0;
    // The greatest radiance over the box, whose coordinates the transform carries into the
    // light's space.
    virtual float GetMaxRadianceInBox(const cKRBoundingBox& box, const cKRTransform& transform) = 0;
    // The radiance at a point of the light's space.
    virtual float GetRadianceAt(const Vector3f& point) = 0;
};
