#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "materials/displaylist/KRDisplayListLights.h"
#include "scenegraph/nodes/ILightRefNode.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"

#include <array>
#include <cstdint>
#include <vector>

// The display list's object per renderable node (class 0x0bcf4e33); a viewer's serves as
// the light cache of its views: per part slot, the light choice of the previous view of
// the viewer, so that a part whose lights did not change reuses it.
class cKRDisplayListHandle final : public cKRUnknownOf<cIDisplayListHandle> {
public:
    static constexpr uint32_t kFirstUpdateCount = 2;

    // One part slot's choice.
    struct sRecord {
        uint32_t stamp = 0;  // the update count when written
        uint32_t firstLight = 0;
        std::array<float, 3> ambient{};
        std::array<uint32_t, 2> countWords{};
        uint32_t reserved = 0;
    };
    struct sCachedLight {
        cKRAutoRef<cILightRefNode> node;
        float intensity = 0.0f;
    };

    static cIKRUnknown* Create() { return static_cast<cIDisplayListHandle*>(new cKRDisplayListHandle); }
    bool QueryInterface(uint32_t iid, void** out) override;

    // Ends a view: the current table becomes the previous one (both at least slotCount
    // long), the previous lights are released, and every record written before is now
    // one update older.
    void Update(uint32_t slotCount, uint32_t frame);
    // Drops every cached choice (a viewer not drawn in this frame or the one before).
    void Clear() {
        Update(0, 0);
        Update(0, 0);
    }
    // The usable record of the slot from the previous view, or null.
    const sRecord* Previous(uint32_t slot) const;
    const sCachedLight* PreviousLights() const { return mPreviousLights.data(); }
    // Writes the slot's record for this view from a fresh choice.
    void Store(uint32_t slot, const std::array<float, 3>& ambient, const sKRLightSet& set);
    // Writes the slot's record for this view from the previous one.
    void Copy(uint32_t slot, const std::array<float, 3>& ambient, const sRecord& cached);

    uint32_t GetFrameNumber() const { return mFrameNumber; }

private:
    ~cKRDisplayListHandle() override = default;
    sRecord& CurrentRecord(uint32_t slot);

    uint32_t mFrameNumber = 0;
    uint32_t mUpdateCount = kFirstUpdateCount;
    std::vector<sRecord> mPrevious;
    std::vector<sRecord> mCurrent;
    std::vector<sCachedLight> mCurrentLights;
    std::vector<sCachedLight> mPreviousLights;
};
