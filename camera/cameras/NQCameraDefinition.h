#pragma once
#include "framework/text/KRString.h"

#include <cstdint>
#include <map>
#include <vector>

// One camera as a camera script defines it: the controller class its type names and the
// values its commands gave. Angles of fields of view and orientations are in radians
// (scripts give degrees); pitches are kept as given. Parameters are keyed by
// KRHashString32 of the lower-cased name. Copies are deep.
class cNQCameraDefinition {
public:
    // The four values of a constraint.
    static constexpr size_t kConstraintSize = 4;

    cKRString name;
    // 0 while the definition has no valid type.
    uint32_t controllerClassId = 0;
    std::vector<float> zoomDistances;
    std::vector<float> nearClips;
    std::vector<float> farClips;
    std::vector<float> fieldsOfView;
    std::vector<float> minPitches;
    std::vector<float> maxPitches;
    int32_t defaultZoomIndex = 0;
    std::vector<float> orientations;
    int32_t defaultOrientationIndex = 0;
    int32_t smoothing[2] = {0, 0};
    float slope = 0.0f;
    float wheel = 0.0f;
    // Empty until "constrain" gives its four values.
    std::vector<float> constraint;
    std::map<uint32_t, float> parameters;
};
