#pragma once
#include "animation/controllers/IAnimLocoClipSelector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <vector>

// The locomotion controller's clip table, created by class id. Clips of a type sort by
// speed; equal keys keep their order of insertion. The walk speed and the straight
// turn-type speed grow with the clips added and stay when clips leave.
class cAnimLocoClipSelector final : public cKRUnknownOfMT<cIAnimLocoClipSelector> {
public:
    static constexpr uint32_t kCLSID = 0xcb05b68b;

    // A new, empty table (count 0).
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    void SetId(int32_t id) override { mId = id; }
    void AddClip(cIAnimResource* clip, float value) override;
    void RemoveClip(int32_t index) override;
    void Clear() override;
    int32_t GetId() override { return mId; }
    cIAnimResource* GetClip(int32_t index) override;
    float GetValue(int32_t index) override;
    int32_t FindNextOfType(int32_t type, int32_t after) override;
    int32_t FindPreviousOfType(int32_t type, int32_t before) override;
    int32_t FindTurnMatch(int32_t type, float turn, float phase, float* quantizedTurn, bool* mirrored,
                          int32_t after) override;
    float FindSpeedBracket(int32_t type, float speed, int32_t* lower, int32_t* upper) override;
    float GetWeightedCycleSpeed(const float* weights) override;
    int32_t FindClip(cIAnimResource* clip) override;
    int32_t GetCount() override { return int32_t(mEntries.size()); }
    float GetWalkSpeed() override;
    float GetTurnTypeSpeed() override;
    bool HasTurningClips() override;

private:
    struct sEntry {
        cKRAutoRef<cIAnimResource> clip;
        float value = 0.0f;
    };

    cAnimLocoClipSelector() = default;
    ~cAnimLocoClipSelector() = default;

    bool Valid(int32_t index) const { return index >= 0 && size_t(index) < mEntries.size(); }
    int32_t TypeAt(size_t index) const;

    int32_t mId = -1;
    std::vector<sEntry> mEntries;
    float mWalkSpeed = 0.0f;
    float mTurnTypeSpeed = 0.0f;
    bool mDirty = true;
    bool mHasTurningClips = false;
};
