#pragma once
#include <cstdint>

class cKRSceneGraphMaterialParser;

// Registers the twelve expression functions through which material scripts ask the device
// and the render shader context of the current run, in their fixed order.
void KRAddMaterialExprFunctions(cKRSceneGraphMaterialParser* parser);

inline constexpr int32_t kKRMaterialExprFunctionCount = 12;
