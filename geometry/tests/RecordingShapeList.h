/*
 * Stands in for a display list so a test can look at what was submitted. AddInstance and
 * AddGeometry append to two public vectors in call order, and a test reads those directly
 * afterwards. No method empties them, BeginFrame included, so entries pile up until the test
 * clears them or drops the list.
 */
#pragma once
// A display list that keeps what shapes and shape reference nodes hand it (instances and
// geometry submissions); everything else does nothing.
#include "framework/com/KRCOM.h"
#include "scenegraph/geometry/IGeometryParts.h"
#include "scenegraph/persist/SGDisplayListInterfaces.h"

#include <vector>

namespace geomtest {

class RecordingShapeList final : public cKRUnknownOf<cIDisplayList> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // Both accepted ids are answered through the cIDisplayList base; any other id nulls the
        // output before failing.
        if (iid == cIKRUnknown::kIID || iid == cIDisplayList::kIID) return KRAnswerInterface<cIDisplayList>(this, out);
        *out = nullptr;
        return false;
    }
    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    void BeginFrame(float) override {}
    int32_t AllocatePartSlots(uint32_t) override { return 0; }
    int32_t ReallocatePartSlots(int32_t, uint32_t, uint32_t) override { return 0; }
    void ReleasePartSlots(int32_t, uint32_t) override {}
    void SetDynamicBufferSizes(uint32_t, uint32_t) override {}
    // The outputs stay unwritten, here and in GetStatistics, so a caller must initialise its own
    // variables.
    void GetDynamicBufferSizes(uint32_t*, uint32_t*) override {}
    void GetStatistics(uint32_t*, bool) override {}
    bool IsInScene() override { return false; }
    uint32_t GetPartSlotCount() override { return 0; }
    uint32_t GetFrameNumber() override { return 0; }
    uint32_t GetFrameStamp() override { return 0; }
    int32_t RecordLightRefNode(cIRenderableNode*, char) override { return 0; }
    int32_t RecordViewerRefNode(cIRenderableNode*, char) override { return 0; }
    int32_t AddLight(cILight*, const cKRTransform&, cILightRefNode*) override { return -1; }
    void AddInstance(cIRenderableNode* node, const cKRTransform& transform, const Vector3f& centre,
                     char mode) override {
        instances.push_back({node, transform, centre, mode});
    }
    int32_t AddGeometry(cIGeometryParts* geometry, const sSGGeometrySubmission& submission) override {
        geometries.push_back({geometry, submission});
        // Echoes the submitted part count, so a submission of two parts returns 2.
        return int32_t(submission.partCount);
    }

    struct sInstance {
        // A plain pointer that takes no reference: the node must outlive any test that
        // dereferences it.
        cIRenderableNode* node;
        cKRTransform transform;
        Vector3f centre;
        char mode;
    };
    struct sGeometry {
        cIGeometryParts* geometry;
        // Copied by value, but pointers inside it still refer to the submitter's arrays.
        sSGGeometrySubmission submission;
    };
    std::vector<sInstance> instances;
    std::vector<sGeometry> geometries;
};

}  // namespace geomtest
