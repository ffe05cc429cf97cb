#pragma once
// The graphics classes the geometry tests that draw link, in one order for all of them:
// index buffers that a test can make fail come ahead of the graphics director's own, so
// whichever fixture runs first, the failing ones are found.
#include "framework/com/KRCOMDirector.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"

namespace geomtest {

using nKRGraphic4::cIDevice;
using nKRGraphic4::cIIndexBuffer;
using nKRGraphic4::cIndexBuffer;

// An index buffer that no device takes: its Create fails as on a device out of memory.
class RefusedIndexBuffer final : public cKRUnknownOf<cIIndexBuffer> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != cIKRUnknown::kIID && iid != cIIndexBuffer::kIID)) return false;
        return KRAnswerInterface<cIIndexBuffer>(this, out);
    }
    void ReleaseDeviceObject() override {}
    cIDevice* GetDevice() override { return nullptr; }
    cIDevice* GetDeviceDX() override { return nullptr; }
    bool IsValid() override { return false; }
    uint64_t GetMemoryFootprint() override { return 0; }
    bool SurvivesReset() override { return false; }
    bool MatchesDevice() override { return false; }
    uint32_t SetPriority(uint32_t) override { return 0; }
    void PreLoad() override {}
    D3DPOOL GetPool() override { return D3DPOOL_SYSTEMMEM; }
    uint64_t GetVideoMemorySize() override { return 0; }
    uint32_t GetPriority() override { return 0; }
    void* Lock(bool, uint32_t, uint32_t) override { return nullptr; }
    void Unlock() override {}
    uint32_t GetUsageKind() override { return 0; }
    uint32_t GetSize() override { return 0; }
    int32_t GetLockCount() override { return 0; }
    bool Create(cIDevice*, uint32_t, uint32_t) override { return false; }
};

// Index buffers by class id that can be made to fail; otherwise the real ones.
inline bool gFailIndexBuffers = false;
class IndexBufferDirector final : public cKRCOMDirector {
public:
    IndexBufferDirector() : cKRCOMDirector(0x7e5a0c01) {
        AddClass(cIndexBuffer::kCLSID, [] {
            return gFailIndexBuffers ? static_cast<cIKRUnknown*>(static_cast<cIIndexBuffer*>(new RefusedIndexBuffer))
                                     : cIndexBuffer::Create();
        });
    }
};

// Links the index-buffer director, then the graphics director; once per process.
inline void LinkGeometryDeviceDirectors() {
    static const bool linked = [] {
        static IndexBufferDirector indexBuffers;
        KRGetCOMDirector()->AddDirector(&indexBuffers);
        KRGetCOMDirector()->AddDirector(GetKRGraphic4DXCOMDirector());
        return true;
    }();
    (void)linked;
}

}  // namespace geomtest
