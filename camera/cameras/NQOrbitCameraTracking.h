#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

class cICompositionTreeNode;
class cIKRUnknown;
class cIViewerRefNodeStandard;

// What the orbit camera keeps its centre on: a named sub-node of a tracked node, followed
// when it leaves a dead zone on the screen, the offset between the two, the screen
// regions of the camera's definition, and the marker that shows the centre while
// "visualizeCOI" is on.
class cNQOrbitCameraTracking {
public:
    cNQOrbitCameraTracking();
    ~cNQOrbitCameraTracking();
    cNQOrbitCameraTracking(const cNQOrbitCameraTracking&) = delete;
    cNQOrbitCameraTracking& operator=(const cNQOrbitCameraTracking&) = delete;

    // No node, not tracking, no offset, the built-in dead zone.
    void ResetToDefaults();
    // False also lets go of the cached sub-node.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return mEnabled; }
    // Holds the node (counted); the sub-node of that name (null: none) is searched below
    // it, skipping children with the mask bit set.
    void SetNode(cIKRUnknown* node, const char* subNodeName, int32_t skipMask);
    void SetOffset(const Vector3f& offset) { mOffset = offset; }
    const Vector3f& GetOffset() const { return mOffset; }
    void SetDeadZone(float magnitude) { mDeadZone = magnitude; }
    float GetDeadZone() const { return mDeadZone; }
    // Kept when x + width and y + height stay below 1.
    void AddScreenRegion(float x, float y, float width, float height);
    // The centre the sub-node asks for, when tracking is on and the sub-node lies farther
    // from the centre target on the viewer's screen than the dead zone.
    bool NewCentre(cIViewerRefNodeStandard* viewer, const Vector3f& centreTarget, Vector3f* out);

    // A small sphere shape of the given name under the scene.
    void AddMarker(cICompositionTreeNode* scene, const char* name);
    // Takes the marker out of the scene it is in.
    void RemoveMarker();
    void MoveMarker(const Vector3f& centre);
    cIKRUnknown* GetMarker() const { return mMarker.Get(); }

private:
    struct sScreenRegion {
        float x, y, width, height;
    };

    // The cached sub-node while it is still below the node, else searched anew (the node
    // itself when none has the name).
    cICompositionTreeNode* FindSubNode();

    bool mEnabled = false;
    cKRAutoRef<cICompositionTreeNode> mNode;
    cKRAutoRef<cICompositionTreeNode> mSubNode;
    cKRString mSubNodeName;
    int32_t mSubNodeSkipMask = 0;
    Vector3f mOffset;
    float mDeadZone = 0.0f;
    std::vector<sScreenRegion> mScreenRegions;
    cKRAutoRef<cIKRUnknown> mMarker;
};
