#pragma once
// A display list that records what nodes hand it (viewer and light reference nodes,
// lights, instances, geometry submissions, scenes, the views opened and drawn with their
// materials, material lists) and draws nothing. The spatial tests have the
// system make it in place of the materials code's; shape tests hand it over directly.
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/IViewerRefNode.h"
#include "scenegraph/nodes/SGViewDrawContext.h"
#include "scenegraph/tests/NullDisplayList.h"

#include <memory>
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

    void BeginScene() override { ++scenes; }
    void EndScene() override { ++scenesEnded; }
    cKRRenderContext* BeginView(cIViewerRefNode* viewer, float x, float y, float width, float height, float minZ,
                                float maxZ, const cKRTransform& camera, const Matrix4f& projection,
                                const Matrix4f& adjustment) override {
        auto view = std::make_unique<cKRRenderContext>();
        view->owner = this;
        view->viewer = viewer;
        SGOpenViewRecord(view.get(), x, y, width, height, minZ, maxZ, camera, projection, adjustment);
        view->frameNumber = FrameStamp();
        views.push_back(std::move(view));
        openViews.push_back(views.back().get());
        return views.back().get();
    }
    void EndView(uint32_t count, const cSGMaterialHandle* materials, int32_t firstIndex) override {
        DrawView(count, materials, firstIndex);
    }
    // Closes the innermost view, noting the materials' indices and the list id.
    void DrawView(uint32_t count, const cSGMaterialHandle* materials, int32_t materialListId) override {
        sDrawnView drawn;
        drawn.view = openViews.empty() ? nullptr : openViews.back();
        drawn.instances = instances.size();
        drawn.listId = materialListId;
        drawn.materialsGiven = materials != nullptr;
        for (uint32_t i = 0; materials && i < count; ++i) drawn.materials.push_back(materials[i].GetIndex());
        drawn.count = count;
        drawnViews.push_back(drawn);
        if (!openViews.empty()) openViews.pop_back();
    }
    // Lists are numbered from 1 in the order they are made; freed lists are noted.
    int32_t ReallocateMaterialList(int32_t listId, uint32_t oldCount, uint32_t newCount) override {
        if (oldCount > 0) FreeMaterialList(listId, oldCount);
        if (newCount == 0) return 0;
        lists.push_back({++madeLists, newCount});
        return madeLists;
    }
    void FreeMaterialList(int32_t listId, uint32_t count) override {
        if (count > 0) freedLists.push_back({listId, count});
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
    struct sDrawnView {
        cKRRenderContext* view = nullptr;
        size_t instances = 0;  // instances recorded when it was drawn
        int32_t listId = 0;
        bool materialsGiven = false;
        uint32_t count = 0;
        std::vector<int32_t> materials;
    };
    struct sMaterialList {
        int32_t id;
        uint32_t count;
    };
    uint32_t scenes = 0;
    uint32_t scenesEnded = 0;
    std::vector<std::unique_ptr<cKRRenderContext>> views;
    std::vector<cKRRenderContext*> openViews;
    std::vector<sDrawnView> drawnViews;
    std::vector<sMaterialList> lists;
    std::vector<sMaterialList> freedLists;
    int32_t madeLists = 0;
    std::vector<sLightNode> lightNodes;
    std::vector<sLightNode> viewerNodes;
    std::vector<sAddedLight> lights;
};

}  // namespace spatialtest
