#pragma once
#include <array>
#include <cstdint>

class cIKRUnknown;

// The post-processing screen shape: a shape reference node "PostProcessingShapeRef" below
// the render settings' scene root whose box shape carries the material
// "postprocessingmaterial"; the four effect parameters are rows of that material which
// the node's material attributes write.
enum eNQPostProcessingParameter : uint32_t { kNQBloom = 0, kNQVignette, kNQFilmGrain, kNQLetterbox, kNQPostParameterCount };

// The node's row of each parameter, -1 while not found.
using tNQPostProcessingIndices = std::array<int32_t, kNQPostParameterCount>;

inline constexpr const char* kNQPostProcessingNodeName = "PostProcessingShapeRef";
inline constexpr const char* kNQPostProcessingMaterial = "postprocessingmaterial";

// Makes the node below the root unless it exists, and looks the parameters up again: a
// parameter found with its size takes its row, any other keeps its index. Nothing
// without a root.
void NQCreatePostProcessingShape(cIKRUnknown* root, tNQPostProcessingIndices* indices);
// Takes the node off its parent when there is one, then unloads the material; nothing
// without a root.
void NQRemovePostProcessingShape(cIKRUnknown* root);
// Writes the parameter's floats (its own count of them) into the node when the root, the
// node and the parameter's row exist.
void NQSetPostProcessingParameter(cIKRUnknown* root, const tNQPostProcessingIndices& indices,
                                  eNQPostProcessingParameter parameter, const float* values);
