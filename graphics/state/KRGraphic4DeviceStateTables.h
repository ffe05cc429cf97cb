/*
 * Numbers the render, texture-stage and sampler states from 0 without gaps and pairs each number
 * with a Direct3D state and a default word. An enum value is both a row in one of the extern
 * tables and a slot in the matching array of the device state's image, so enum and table must keep
 * the same order. Code that sends state walks the indexes and passes the row's d3dState with the
 * value from the image. The counts also size the image's arrays and bound the bits of its change
 * masks.
 */
#pragma once
#include "platform/d3d9/D3D9Types.h"

#include <bit>
#include <cstdint>

// The device state keeps render, texture-stage and sampler states by compact index: only
// the states the program uses, numbered densely. These tables map each compact index to
// its Direct3D state and the value the device state treats as the table default.
namespace nKRGraphic4 {

// Float states keep the bits of the float in defaultValue, since Direct3D takes every state as a
// 32-bit word.
struct sStateTableRow {
    uint32_t d3dState;
    uint32_t defaultValue;
};

inline constexpr uint32_t kFloatOne = std::bit_cast<uint32_t>(1.0f);

// Compact render-state indexes.
enum eRenderStateIndex : uint8_t {
    kRsLastPixel = 0,
    // Direct3D numbers its two groups of wrap states apart; here they are adjacent. WRAP3 is 1 + 3
    // = 4 and WRAP10 is 9 + 2 = 11.
    kRsWrap0 = 1,   // WRAP0-WRAP7 at 1-8
    kRsWrap8 = 9,   // WRAP8-WRAP15 at 9-16
    kRsClipPlaneEnable = 17,
    kRsColorWriteEnable = 18,  // targets 0-3 at 18-21
    // Given explicitly because the four colour-write masks fill 18-21; the later values count on
    // from here.
    kRsSrgbWriteEnable = 22,
    kRsLighting,
    kRsLocalViewer,
    kRsNormalizeNormals,
    kRsSpecularEnable,
    kRsColorVertex,
    kRsAmbientMaterialSource,
    kRsDiffuseMaterialSource,
    kRsSpecularMaterialSource,
    kRsEmissiveMaterialSource,
    kRsMultisampleAntialias,
    kRsMultisampleMask,
    kRsFogEnable,
    kRsFogColor,
    kRsFogTableMode,
    kRsFogVertexMode,
    kRsFogStart,
    kRsFogEnd,
    kRsFogDensity,
    kRsRangeFogEnable,
    kRsFillMode,
    kRsShadeMode,
    kRsCullMode,
    kRsZEnable,
    kRsZWriteEnable,
    kRsZFunc,
    kRsAlphaTestEnable,
    kRsAlphaRef,
    kRsAlphaFunc,
    kRsAlphaBlendEnable,
    kRsSeparateAlphaBlendEnable,
    kRsBlendFactor,
    kRsBlendOp,
    kRsBlendOpAlpha,
    kRsSrcBlend,
    kRsSrcBlendAlpha,
    kRsDestBlend,
    kRsDestBlendAlpha,
    kRsTextureFactor,
    kRsStencilEnable,
    kRsTwoSidedStencilMode,
    kRsStencilWriteMask,
    kRsStencilRef,
    kRsStencilMask,
    kRsStencilFail,
    kRsCcwStencilFail,
    kRsStencilZFail,
    kRsCcwStencilZFail,
    kRsStencilPass,
    kRsCcwStencilPass,
    kRsStencilFunc,
    kRsCcwStencilFunc,
    kRsDepthBias,
    kRsSlopeScaleDepthBias,
    kRsPointSizeMin,
    kRsPointSizeMax,
    kRsPointSpriteEnable,
    kRsPatchEdgeStyle,
    kRsPositionDegree,
    kRsNormalDegree,
    kRsMinTessellationLevel,
    kRsMaxTessellationLevel,
    kRsEnableAdaptiveTessellation,
    kRsAdaptiveTessX,
    kRsAdaptiveTessY,
    kRsAdaptiveTessZ,
    kRsAdaptiveTessW,
    kRenderStateCount  // 89
};
// The change mask has three 32-bit words, room for 96 render states. Going past 96 would need a
// fourth word and alter the 84-byte layout of sPixelMasks.
static_assert(kRenderStateCount == 89);

// Compact texture-stage-state indexes.
enum eStageStateIndex : uint8_t {
    kTssColorOp = 0,
    kTssColorArg0,
    kTssColorArg1,
    kTssColorArg2,
    kTssAlphaOp,
    kTssAlphaArg0,
    kTssAlphaArg1,
    kTssAlphaArg2,
    kTssResultArg,
    kTssConstant,
    kTssTexCoordIndex,
    kTssTextureTransformFlags,
    kTssBumpEnvMat00,
    kTssBumpEnvMat01,
    kTssBumpEnvMat10,
    kTssBumpEnvMat11,
    kTssBumpEnvLScale,
    kTssBumpEnvLOffset,
    kStageStateCount  // 18
};

// Compact sampler-state indexes: the Direct3D sampler state minus one.
enum eSamplerStateIndex : uint8_t {
    kSampAddressU = 0,
    kSampAddressV,
    kSampAddressW,
    kSampBorderColor,
    kSampMagFilter,
    kSampMinFilter,
    kSampMipFilter,
    kSampMipMapLodBias,
    kSampMaxMipLevel,
    kSampMaxAnisotropy,
    kSampSrgbTexture,
    kSampElementIndex,
    kSampDMapOffset,
    // At most 16, as each sampler's change mask is a uint16_t.
    kSamplerStateCount  // 13
};

// These limits are tied to mask widths: 8 stages fill the uint8_t of texture transforms, and 16
// samplers or streams fill a uint16_t.
inline constexpr uint32_t kStageCount = 8;
inline constexpr uint32_t kSamplerCount = 16;
inline constexpr uint32_t kStreamCount = 16;
inline constexpr uint32_t kLightCount = 16;
inline constexpr uint32_t kTargetCount = 4;

extern const sStateTableRow kRenderStateTable[kRenderStateCount];
extern const sStateTableRow kTextureStageStateTable[kStageStateCount];
extern const sStateTableRow kSamplerStateTable[kSamplerStateCount];

}  // namespace nKRGraphic4
