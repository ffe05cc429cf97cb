#pragma once
#include <cstdint>

// The application properties the deformations builder reads at every build; a missing
// property keeps its default.
struct sDeformationSettings {
    static constexpr uint32_t kMaxSlots = 4;

    uint32_t maxInfluences = kMaxSlots;  // "geomMaxBoneInfluencesPerVertex", at most 4
    float influenceThreshold = 0.01f;    // "geomBoneInfluenceThreshold"
    uint32_t maxDeltas = kMaxSlots;      // "geomMaxMorphTargetDeltasPerVertex", at most 4
    float deltaThreshold = 0.001f;       // "geomMorphTargetDeltaThreshold"

    // The current values of the application's property set.
    static sDeformationSettings FromProperties();
};
