#pragma once
#include "geometry/builders/BoneInfluences.h"

#include <cstdint>
#include <vector>

// The bone-palette split: every group of work (whose skinned lists carry the influence
// step's elements) goes into target, which has no lists or groups yet. A group of an
// unskinned list is copied with its list (one copy per list, in order of first use); a
// group of a skinned list is cut into pieces of fewer than kBoneLimit bones, each a new
// list (vertices numbered afresh, the elements the list had in target before, its own
// "blendidx" and "weights") and a triangle group whose bone palette maps the piece's local
// bones to the container's. Incomplete triangles, and vertex and bone indices past what
// they address, are skipped.
//
// lists: what the influence step made of each list of work; elements: each list's
// element-index array as target held it before the build.
void GeometryBonePaletteSplit(cIGeometryDataContainer* work, cIGeometryDataContainer* target,
                              const std::vector<sSkinnedList>& lists,
                              const std::vector<std::vector<uint16_t>>& elements, float threshold);

inline constexpr uint32_t kGeometryBoneLimit = 60;
