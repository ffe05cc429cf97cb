#pragma once
#include "framework/script/KRCommandEnumTable.h"

#include <cstdint>

// The keywords the material language's commands and expression functions take, one table
// per kind of value. Several names may share a value; the three compare-function tables
// hold the same entries for their three commands.
enum class eKRMaterialKeywords : int32_t {
    kVertexElements,
    kVertexDataTypes,
    kWaveforms,
    kLightTypes,
    kRenderTargets,
    kViewportModes,
    kControllerTargets,
    kColorSources,
    kTexCoordSources,
    kTextureTransformCounts,
    kTextureTransformProjection,
    kCullModes,
    kFillModes,
    kShadeModes,
    kBlendSides,
    kBlendFactors,
    kBlendOperations,
    kAlphaTestFunctions,
    kDepthTestFunctions,
    kStencilFunctions,
    kDepthFailConditions,
    kStencilOperations,
    kFogModes,
    kTextureAddressing,
    kCoordinateWrapping,
    kTextureFilters,
    kMipFilters,
    kStageArgumentSources,
    kStageArgumentModifiers,
    kTextureStageOperations,
    kConstantBindingKinds,
    kConstantTypes,
    kProgramTargets,
    kProgramMethods,
    kRequirements,
    kGeometryFlags,
    kIntegerCapabilities,
    kBooleanCapabilities,
    kRenderContextFlags,
    kCount
};

inline constexpr int32_t kKRMaterialKeywordTableCount = static_cast<int32_t>(eKRMaterialKeywords::kCount);

// The table, built on first use and kept for the process.
const cKRCommandEnumTable& KRMaterialKeywordTable(eKRMaterialKeywords which);
// The static entries of the table (ended by a null name).
const sKRCommandEnumEntry* KRMaterialKeywordEntries(eKRMaterialKeywords which);
