#pragma once
#include "geometry/builders/DeformationSettings.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <cstdint>
#include <vector>

// What the influence step made of each element list: whether it is skinned and, when it
// is, the "blendidx" and "weights" elements it was given.
struct sSkinnedList {
    bool skinned = false;
    uint32_t blendIndices = 0;
    uint32_t weights = 0;
};

// Turns each list's raw per-bone weights (sparse float elements, usage index = bone) into
// per-vertex influences: up to four bone bytes ("blendidx") and one to three weights
// ("weights"), the strongest first, normalised. Raw elements are matched by the bone their
// usage index names (bones past the container's are skipped). A list whose raw weights
// reach no vertex stays unskinned. A vertex that no raw weight reaches is bound to the
// list's first weighted bone; one whose influences all fall below the threshold keeps its
// strongest with weight 1.0.
std::vector<sSkinnedList> GeometryBoneInfluences(cIGeometryDataContainer* container,
                                                 const sDeformationSettings& settings);
