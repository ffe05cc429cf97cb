#pragma once
#include "materials/displaylist/KRDisplayListLights.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class cILight;
class cILightRefNode;
class cIDisplayListHandle;
class cKRBoundingBox;
class cKRTransform;
struct cKRDisplayListEntry;
struct cKRRenderContext;

// The lights of the view being drawn and the choice of lights per part: the light
// records (a deque never moves what it holds, so entries point into it), the ambient
// lights, which of them changed in this frame, and the arena that holds the entries'
// light lists. A part's choice is looked up in the viewer's light cache from the frame
// before when it may still hold; counts of cached and chosen lights are kept.
class cKRDisplayListLighting {
public:
    static constexpr int32_t kNoLight = -1;

    cKRDisplayListLighting();
    ~cKRDisplayListLighting();
    cKRDisplayListLighting(const cKRDisplayListLighting&) = delete;
    cKRDisplayListLighting& operator=(const cKRDisplayListLighting&) = delete;

    // Empty tables for the next view (the arena's blocks are kept for reuse).
    void Reset();
    // Records the light placed by the node when the view's layer rule lets it pass; its
    // index among the view's lights or ambients, or kNoLight.
    int32_t AddLight(cILight* light, const cKRTransform& placing, cILightRefNode* node,
                     const cKRRenderContext& context, uint32_t frameNumber);
    // Sets the entry's light counts and list, from the cache when allowed; true when the
    // lights were chosen anew.
    bool SelectLights(cKRDisplayListEntry& entry, const cKRBoundingBox& box, const cKRTransform& toCamera,
                      uint32_t mask, uint32_t value, cIDisplayListHandle* cache, bool useCache);
    // The light nodes forget their indices into this view.
    void ResetLightIndices();

    const std::deque<cKRDisplayListLight>& Lights() const { return mLights; }
    uint32_t GetCachedLights() const { return mCachedLights; }
    uint32_t GetChosenLights() const { return mChosenLights; }
    void ResetCounts() { mCachedLights = mChosenLights = 0; }

private:
    static constexpr size_t kArenaBlockBytes = 64 * 1024;

    bool LookUpCachedLights(const cKRDisplayListEntry& entry, const cKRBoundingBox& box, const cKRTransform& toCamera,
                            uint32_t mask, uint32_t value, cIDisplayListHandle* handle, sKRLightSet* set,
                            bool* changed);
    void ChooseFreshLights(const cKRBoundingBox& box, const cKRTransform& toCamera, uint32_t mask, uint32_t value,
                           sKRLightSet* set);
    std::array<float, 3> SumAmbient(uint32_t mask, uint32_t value) const;
    float Influence(const cKRDisplayListLight& light, const cKRBoundingBox& box, const cKRTransform& toCamera) const;
    const void* WriteLightList(const sKRLightSet& set);
    void* ArenaTake(size_t bytes);

    std::deque<cKRDisplayListLight> mLights;
    std::vector<cKRDisplayListLight*> mChangedLights;
    std::vector<cKRDisplayListAmbient> mAmbients;
    uint32_t mChangedAmbients = 0;
    std::vector<std::unique_ptr<uint8_t[]>> mArena;
    size_t mArenaBlock = 0;  // the block in use
    size_t mArenaUsed = 0;   // its bytes taken
    uint32_t mCachedLights = 0;
    uint32_t mChosenLights = 0;
};
