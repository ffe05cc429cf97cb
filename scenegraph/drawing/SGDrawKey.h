#pragma once
#include "scenegraph/api/IGeometryParts.h"

#include <cstdint>
#include <string>

// The draw key is a render shader context: it selects the variant of a material that
// fits a piece of geometry (light counts by light kind, vertex format, flags). The light
// kinds are the light types: 0 ambient to 11 user4.
inline constexpr uint32_t kDrawKeyLightKinds = 12;

// The key's word 2 for a part of a geometry: its vertex-format index, the viewer render
// type and the part's three low flag bits, each masked to its width.
uint32_t MakeDrawKeyFlags(const sGeometryPart& part, uint32_t renderType);

// The key as text for the display list's dump: "vf:<format> vrt:<n> tfs:<n> morphs:<n>",
// then " flags:" with the set flags joined by "|", then " lights:" with "<kind> <count>"
// per non-ambient light kind present, joined by ",". A vertex-format index the registry
// does not know prints "?".
void DescribeDrawKey(std::string* out, const cKRRenderShaderContext& key);
