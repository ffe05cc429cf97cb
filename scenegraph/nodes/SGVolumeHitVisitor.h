#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "scenegraph/nodes/ISGVolumeHitVisitor.h"

// The registered hit visitor (class id 0x2a5fe3e7): a caller creates it, runs a scene or
// partition walk with it and reads the flag, which tells whether anything in the region
// meets the volume.
class cSGVolumeHitVisitor final : public cKRUnknownOf<cISGVolumeHitVisitor> {
public:
    static constexpr uint32_t kCLSID = 0x2a5fe3e7;

    static cIKRUnknown* Create() { return static_cast<cISGVolumeHitVisitor*>(new cSGVolumeHitVisitor); }

    // Answers 1, the hit-visitor and the volume-visitor ids.
    bool QueryInterface(uint32_t iid, void** out) override;
    int VisitVolume(cIBoundedNode* node, cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) override;
    int VisitTester(cIBoundedNode* node, cIKRIntersectionVolume* tester) override;
    void ClearFlag() override { mFlag = false; }
    bool TakeFlag() override;
    bool GetFlag() override { return mFlag; }

private:
    cSGVolumeHitVisitor() = default;
    ~cSGVolumeHitVisitor() override = default;

    bool mFlag = false;
};
