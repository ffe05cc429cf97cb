/*
 * Each method answers with a constant or does nothing, except that the interface query fills its
 * out pointer and the geometry call echoes the submitted part count. No state links the calls, so
 * they may come in any order, and begin and end calls need not pair up.
 */
#pragma once
// A display list that takes whatever nodes hand it and keeps nothing: the base of the test
// display lists, which override only what they record.
#include "framework/com/KRCOM.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"

namespace sgtest {

// Holds no data of its own, so an override in a derived list need not call the version here to
// keep anything in step.
class NullDisplayList : public cKRUnknownOf<cIDisplayList> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        // Both ids get the same cIDisplayList pointer; a derived list with a further interface has
        // to answer that id itself.
        if (iid == cIKRUnknown::kIID || iid == cIDisplayList::kIID) return KRAnswerInterface<cIDisplayList>(this, out);
        *out = nullptr;
        return false;
    }
    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    void BeginFrame(float) override {}
    // Every request gets slot 0, so two allocations share the same index and slots cannot tell
    // nodes apart.
    int32_t AllocatePartSlots(uint32_t) override { return 0; }
    int32_t ReallocatePartSlots(int32_t, uint32_t, uint32_t) override { return 0; }
    void ReleasePartSlots(int32_t, uint32_t) override {}
    void SetDynamicBufferSizes(uint32_t, uint32_t) override {}
    // The outputs are left unwritten, here and in GetStatistics, so a caller must set them
    // beforehand.
    void GetDynamicBufferSizes(uint32_t*, uint32_t*) override {}
    void GetStatistics(uint32_t*, bool) override {}
    // Stays false even between BeginScene and EndScene.
    bool IsInScene() override { return false; }
    uint32_t GetPartSlotCount() override { return 0; }
    uint32_t GetFrameNumber() override { return 0; }
    uint32_t GetFrameStamp() override { return 0; }
    int32_t RecordLightRefNode(cIRenderableNode*, char) override { return 0; }
    int32_t RecordViewerRefNode(cIRenderableNode*, char) override { return 0; }
    // Unlike the zero from the two record calls above, lights get -1.
    int32_t AddLight(cILight*, const cKRTransform&, cILightRefNode*) override { return -1; }
    void AddInstance(cIRenderableNode*, const cKRTransform&, const Vector3f&, char) override {}
    int32_t AddGeometry(cIGeometryParts*, const sSGGeometrySubmission& submission) override {
        // A submission of 3 parts returns 3, and one of none returns 0.
        return int32_t(submission.partCount);
    }
    void BeginScene() override {}
    void EndScene() override {}
    cKRRenderContext* BeginView(cIViewerRefNode*, float, float, float, float, float, float, const cKRTransform&,
                                const Matrix4f&, const Matrix4f&) override {
        // Code under test that uses the view's context needs an override, since this one is null.
        return nullptr;
    }
    void EndView(uint32_t, const cSGMaterialHandle*, int32_t) override {}
    void DrawView(uint32_t, const cSGMaterialHandle*, int32_t) override {}
    int32_t ReallocateMaterialList(int32_t, uint32_t, uint32_t) override { return 0; }
    void FreeMaterialList(int32_t, uint32_t) override {}
    bool AddSingleGeometry(cIGeometryParts*, int32_t, cKRRenderContext*, uint32_t) override { return false; }
    void SetRenderContextCount(uint32_t) override {}
    void SetDefaultRenderer(cIDisplayListRenderer*) override {}
    cIDisplayListRenderer* GetDefaultRenderer() override { return nullptr; }
    bool StartFrameDump(const char*, uint32_t) override { return false; }
    bool IsInView() override { return false; }
};

}  // namespace sgtest
