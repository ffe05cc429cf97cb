#pragma once
#include "geometry/builders/DeformationSettings.h"
#include "scenegraph/api/IGeometryDataContainer.h"

// Turns each list's raw per-target position and normal deltas (sparse three-float
// elements, usage index = morph target) into at most four delta slots per vertex, the
// largest first ("posdelta", "normdelta" per slot) and the target of each slot
// ("targetidx", one byte per slot). Lists that already carry "targetidx" are left alone.
void GeometryMorphDeltas(cIGeometryDataContainer* container, const sDeformationSettings& settings);
