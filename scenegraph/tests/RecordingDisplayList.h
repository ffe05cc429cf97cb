#pragma once
// A display list that records what nodes hand it (viewer and light reference nodes,
// lights, instances, geometry submissions) and draws nothing. The spatial tests have the
// system make it in place of the materials code's; shape tests hand it over directly.
#include "scenegraph/tests/NullDisplayList.h"

#include <vector>

namespace spatialtest {

// The frame stamp the recording display list answers; tests move it on.
inline uint32_t& FrameStamp() {
    static uint32_t stamp = 0;
    return stamp;
}

// The class stays registered for the process; it is made only while a spatial test runs,
// so other tests see the system without a display list.
inline bool& DisplayListWanted() {
    static bool wanted = false;
    return wanted;
}

class RecordingDisplayList final : public sgtest::NullDisplayList {
public:
    static cIKRUnknown* Create() {
        return DisplayListWanted() ? static_cast<cIDisplayList*>(new RecordingDisplayList) : nullptr;
    }
    uint32_t GetFrameNumber() override { return FrameStamp(); }
    uint32_t GetFrameStamp() override { return FrameStamp(); }
    int32_t RecordLightRefNode(cIRenderableNode* node, char mode) override {
        lightNodes.push_back({node, mode});
        return int32_t(lightNodes.size());
    }
    int32_t RecordViewerRefNode(cIRenderableNode* node, char mode) override {
        viewerNodes.push_back({node, mode});
        return int32_t(viewerNodes.size());
    }
    int32_t AddLight(cILight* light, const cKRTransform& placing, cILightRefNode* node) override {
        lights.push_back({light, placing, node});
        return int32_t(lights.size()) - 1;
    }

    void AddInstance(cIRenderableNode* node, const cKRTransform& transform, const Vector3f& centre,
                     char mode) override {
        instances.push_back({node, transform, centre, mode});
    }
    int32_t AddGeometry(cIGeometryParts* geometry, const sSGGeometrySubmission& submission) override {
        geometries.push_back({geometry, submission});
        return int32_t(submission.partCount);
    }

    struct sInstance {
        cIRenderableNode* node;
        cKRTransform transform;
        Vector3f centre;
        char mode;
    };
    struct sGeometry {
        cIGeometryParts* geometry;
        sSGGeometrySubmission submission;
    };
    std::vector<sInstance> instances;
    std::vector<sGeometry> geometries;

    struct sLightNode {
        cIRenderableNode* node;
        char mode;
    };
    struct sAddedLight {
        cILight* light;
        cKRTransform placing;
        cILightRefNode* node;
    };
    std::vector<sLightNode> lightNodes;
    std::vector<sLightNode> viewerNodes;
    std::vector<sAddedLight> lights;
};

}  // namespace spatialtest
