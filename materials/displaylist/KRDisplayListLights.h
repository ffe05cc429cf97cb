#pragma once
#include "math/KRTransform.h"

#include <array>
#include <cstdint>

class cILight;
class cILightRefNode;

// One non-ambient light of a view, as the entries' light lists point at it.
struct cKRDisplayListLight {
    cILight* light = nullptr;
    cILightRefNode* node = nullptr;
    uint32_t type = 0;
    uint32_t layerMask = 0;
    uint32_t layerValue = 0;
    uint8_t layerMode = 0;
    uint8_t changed = 0;  // the node changed in the current frame
    uint32_t nodeIdentity = 0;  // stands for the node in the tie-break order
    cKRTransform transform;     // as given to AddLight (light to camera space)
    cKRTransform inverse;       // camera space to the light's
};

// One ambient light of a view.
struct cKRDisplayListAmbient {
    cILight* light = nullptr;
    uint32_t layerMask = 0;
    uint32_t layerValue = 0;
    uint8_t layerMode = 0;
    uint8_t changed = 0;
};

// A light offered to a part, with its intensity for the part.
struct sKRLightCandidate {
    const cKRDisplayListLight* record = nullptr;
    float intensity = 0.0f;
};

// At most kCapacity candidates, the most intense first; ties (within kIntensityTie) are
// ordered by node identity, the greater first, so equal lights give the same choice
// whatever order they were added in.
template <uint32_t kCapacity>
struct sKRLightCandidateList {
    std::array<sKRLightCandidate, kCapacity> items{};
    uint32_t count = 0;
};
inline constexpr float kKRLightIntensityTie = 0.01f;
inline constexpr uint32_t kKRStandardLightSlots = 8;  // types 1 to 3
inline constexpr uint32_t kKROtherLightSlots = 4;     // types 4 and above
inline constexpr uint32_t kKRLastLightType = 11;

// True when a comes before b in the candidate order.
inline bool KRLightCandidateBefore(const sKRLightCandidate& a, const sKRLightCandidate& b) {
    if (a.intensity - b.intensity >= kKRLightIntensityTie) return true;
    if (b.intensity - a.intensity >= kKRLightIntensityTie) return false;
    return a.record->nodeIdentity > b.record->nodeIdentity;
}

// Inserts the candidate at its place (dropping the last when full); false when rejected:
// no influence, or full and not before the last.
template <uint32_t kCapacity>
bool KRInsertLightCandidate(sKRLightCandidateList<kCapacity>& list, const sKRLightCandidate& candidate) {
    if (!(candidate.intensity > 0.0f)) return false;
    if (list.count == kCapacity && !KRLightCandidateBefore(candidate, list.items[kCapacity - 1])) return false;
    uint32_t low = 0, high = list.count;
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (KRLightCandidateBefore(candidate, list.items[middle]))
            high = middle;
        else
            low = middle + 1;
    }
    const uint32_t last = list.count < kCapacity ? list.count : kCapacity - 1;
    for (uint32_t i = last; i > low; --i) list.items[i] = list.items[i - 1];
    list.items[low] = candidate;
    if (list.count < kCapacity) ++list.count;
    return true;
}

// What a part gets: the summed ambient colour and the chosen lights in two classes.
struct sKRLightSet {
    std::array<float, 3> ambient{};
    sKRLightCandidateList<kKRStandardLightSlots> standard;
    sKRLightCandidateList<kKROtherLightSlots> others;

    uint32_t Total() const { return standard.count + others.count; }
    // Offers a light to the list of its class.
    bool Offer(const sKRLightCandidate& candidate) {
        return candidate.record->type <= 3 ? KRInsertLightCandidate(standard, candidate)
                                           : KRInsertLightCandidate(others, candidate);
    }
    // Calls f(candidate) for every chosen light grouped by ascending type, in candidate
    // order within a type.
    template <class tF>
    void ForEachByType(tF&& f) const {
        for (uint32_t type = 1; type <= kKRLastLightType; ++type) {
            for (uint32_t i = 0; i < standard.count; ++i)
                if (standard.items[i].record->type == type) f(standard.items[i]);
            for (uint32_t i = 0; i < others.count; ++i)
                if (others.items[i].record->type == type) f(others.items[i]);
        }
    }
    // Words 0 and 1 of a render shader context: field k = lights of types 1 to k.
    std::array<uint32_t, 2> CountWords() const;
};

// Whether (mask, value) passes a rule of (ruleMask, ruleValue, mode): the masks share a
// bit and, by mode, 0 the values are equal, 1 they differ, 2 any.
inline bool KRLayerRulePasses(uint32_t mask, uint32_t value, uint32_t ruleMask, uint32_t ruleValue, uint32_t mode) {
    if ((mask & ruleMask) == 0) return false;
    if (mode == 0) return value == ruleValue;
    if (mode == 1) return value != ruleValue;
    return true;
}

// An entry's light list starts after this header in the display list's arena: the entry
// points at the first light pointer (a cKRDisplayListLight*), the ambient colour lies
// just before it.
struct sKRLightListHeader {
    float unused = 0.0f;
    float ambient[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(sKRLightListHeader) == 16);
inline const float* KRLightListAmbient(const void* lights) { return static_cast<const float*>(lights) - 3; }
inline const cKRDisplayListLight* const* KRLightListLights(const void* lights) {
    return static_cast<const cKRDisplayListLight* const*>(lights);
}

// A colour component counts as black when fewer than 32 representable floats from 0.
bool KRIsBlackComponent(float value);
