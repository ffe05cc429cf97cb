/*
 * Turns the words of the material language into numbers. Each constexpr array pairs keywords with
 * values and ends with a null name, and kAllEntries lines the arrays up with eKRMaterialKeywords,
 * so an enumerator is directly the index of its array. Callers either take the raw array through
 * KRMaterialKeywordEntries or a lookup object through KRMaterialKeywordTable, which wraps the same
 * arrays on its first call. Adding a kind of keyword means adding an enumerator in the header and
 * an array at the same position in kAllEntries.
 */
#include "materials/parser/KRMaterialKeywordTables.h"

#include <array>

namespace {

using E = sKRCommandEnumEntry;

// Vertex element ids of the geometry layer.
constexpr E kVertexElementEntries[] = {
    {"position", int32_t(0x5b830781u)},     {"normal", int32_t(0x3b83078bu)},       {"tangent", int32_t(0x89d92ba0u)},
    {"binormal", int32_t(0x69d92b93u)},     {"color", int32_t(0xdb830795u)},        {"texcoord", int32_t(0xbb8307abu)},
    {"blendindices", int32_t(0xfbd70111u)}, {"blendweights", int32_t(0x3bd70105u)}, {"targetindices", int32_t(0xdcf2cfdcu)},
    {"positiondelta", int32_t(0x5cf2cfe1u)}, {"normaldelta", int32_t(0xcb6f3a6au)}, {"colordelta", int32_t(0xeb720693u)},
    {"texcoorddelta", int32_t(0xcb7206a1u)}, {nullptr, 0}};
constexpr E kVertexDataTypeEntries[] = {{"float", 0},   {"vector2f", 1}, {"vector3f", 2}, {"vector4f", 3},
                                        {"ubyte4", 4},  {"argb", 5},     {nullptr, 0}};
constexpr E kWaveformEntries[] = {{"sawtooth", 0}, {"triangular", 1}, {"sine", 2}, {nullptr, 0}};
// The values run from 0 to 11 without a gap. The predicate commands keep their own count of 12
// light types for -allLights, so a type added here needs that count raised too.
constexpr E kLightTypeEntries[] = {{"ambient", 0},   {"directional", 1},     {"point", 2},     {"spot", 3},
                                   {"environmentCube", 4}, {"linearFog", 5}, {"drawState", 6}, {"user0", 7},
                                   {"user1", 8},     {"user2", 9},           {"user3", 10},    {"user4", 11},
                                   {nullptr, 0}};
// Two names give 0, so a script may write either one, and the value alone no longer tells which
// was written.
constexpr E kRenderTargetEntries[] = {
    {"viewerCompositingTarget", 0}, {"backbuffer", 0}, {"viewerRenderTarget", 1}, {nullptr, 0}};
// resetViewport and fullRenderTargetViewport are two spellings of mode 2.
constexpr E kViewportModeEntries[] = {{"viewportFromRenderContext", 0},
                                      {"viewportFromParentRenderContext", 1},
                                      {"resetViewport", 2},
                                      {"fullRenderTargetViewport", 2},
                                      {nullptr, 0}};
constexpr E kControllerTargetEntries[] = {{"fixedFunction", 0}, {"vsConstants", 1}, {"psConstants", 2}, {nullptr, 0}};
constexpr E kColorSourceEntries[] = {{"material", 0}, {"vertexDiffuse", 1}, {"vertexSpecular", 2}, {nullptr, 0}};
// The digits are keywords matched as text, not parsed numbers, so "4" is not accepted. The
// generated sources start at 256, well away from the plain set numbers 0 to 3.
constexpr E kTexCoordSourceEntries[] = {{"0", 0},          {"1", 1},           {"2", 2}, {"3", 3}, {"fromNormal", 256},
                                        {"fromPosition", 257}, {"fromReflectionVector", 258}, {nullptr, 0}};
constexpr E kTextureTransformCountEntries[] = {{"disable", 0}, {"scalar", 1},  {"vector2", 2}, {"vector3", 3},
                                               {"vector4", 4}, {nullptr, 0}};
constexpr E kTextureTransformProjectionEntries[] = {{"none", 0}, {"homogeneous", 1}, {nullptr, 0}};
constexpr E kCullModeEntries[] = {{"none", 0}, {"cullClockwise", 1}, {"cullCounterClockwise", 2}, {nullptr, 0}};
constexpr E kFillModeEntries[] = {{"wireframe", 0}, {"solid", 1}, {nullptr, 0}};
constexpr E kShadeModeEntries[] = {{"flat", 0}, {"interpolate", 1}, {nullptr, 0}};
constexpr E kBlendSideEntries[] = {{"srcFactor", 0}, {"dstFactor", 1}, {nullptr, 0}};
// The rows are not in value order: srcAlpha gives 4 but stands before srcColor, which gives 2.
// Take the value from the row and not from its position.
constexpr E kBlendFactorEntries[] = {{"zero", 0},         {"one", 1},          {"srcAlpha", 4},      {"invSrcAlpha", 5},
                                     {"destAlpha", 6},    {"invDestAlpha", 7}, {"srcColor", 2},      {"invSrcColor", 3},
                                     {"destColor", 8},    {"invDestColor", 9}, {"srcAlphaSaturate", 10}, {nullptr, 0}};
// No keyword gives 2, so the values cannot be used as a dense index.
constexpr E kBlendOperationEntries[] = {{"add", 0}, {"sub", 1}, {"min", 3}, {"max", 4}, {nullptr, 0}};
// The values are built from three bits: less is 1, equal is 2 and greater is 4. So
// acceptIfLessOrEqual is 1 + 2 = 3, acceptIfNotEqual is 1 + 4 = 5 and accept is all three, 7. The
// array fills three slots of kAllEntries, so an edit here changes the alpha, depth and stencil
// keywords together.
constexpr E kCompareFunctionEntries[] = {{"reject", 0},           {"acceptIfLess", 1},        {"acceptIfEqual", 2},
                                         {"acceptIfLessOrEqual", 3}, {"acceptIfGreater", 4},  {"acceptIfNotEqual", 5},
                                         {"acceptIfGreaterOrEqual", 6}, {"accept", 7},        {nullptr, 0}};
constexpr E kDepthFailConditionEntries[] = {{"renderableIsNotTargetBounded", 1}, {nullptr, 0}};
constexpr E kStencilOperationEntries[] = {{"noWrite", 0},           {"writeZero", 1},         {"writeRef", 2},
                                          {"incrementSaturate", 3}, {"decrementSaturate", 4}, {"invert", 5},
                                          {"incrementWrap", 6},     {"decrementWrap", 7},     {nullptr, 0}};
constexpr E kFogModeEntries[] = {{"none", 0}, {"exponential", 1}, {"exponential2", 2}, {"linear", 3}, {nullptr, 0}};
constexpr E kTextureAddressingEntries[] = {{"tile", 0}, {"mirror", 1}, {"clamp", 2}, {"borderColor", 3}, {nullptr, 0}};
// Each value is a bit of its own, so several coordinates fit in one mask: wrapCoord0 with
// wrapCoord2 is 1 | 4 = 5.
constexpr E kCoordinateWrappingEntries[] = {
    {"wrapCoord0", 1}, {"wrapCoord1", 2}, {"wrapCoord2", 4}, {"wrapCoord3", 8}, {nullptr, 0}};
constexpr E kTextureFilterEntries[] = {{"point", 0}, {"bilinear", 1}, {"anisotropic", 2}, {nullptr, 0}};
constexpr E kMipFilterEntries[] = {{"disabled", 0}, {"point", 1}, {"linear", 2}, {nullptr, 0}};
constexpr E kStageArgumentSourceEntries[] = {{"outRegister", 0}, {"tempRegister", 1}, {"texture", 2},
                                             {"diffuse", 3},     {"specular", 4},     {"colorScalar", 5},
                                             {nullptr, 0}};
// The modifiers use bits above the argument sources, which end at 5, so both fit in one number:
// texture with alphaReplicate is 2 | 32 = 34. alphaReplicateAndInvert is the other two together,
// 16 | 32 = 48.
constexpr E kStageArgumentModifierEntries[] = {
    {"invert", 16}, {"alphaReplicate", 32}, {"alphaReplicateAndInvert", 48}, {nullptr, 0}};
// multiply and multiplyScale1 share 3, and addSigned and addSignedScale1 share 7, so the unscaled
// name is the scale 1 form. No keyword gives 2, and the bump rows stand last although their values
// 19 and 20 come before those of dotProduct3 and lerp.
constexpr E kTextureStageOperationEntries[] = {
    {"select", 1},           {"multiply", 3},              {"multiplyScale1", 3},        {"multiplyScale2", 4},
    {"multiplyScale4", 5},   {"add", 6},                   {"addSigned", 7},             {"addSignedScale1", 7},
    {"addSignedScale2", 8},  {"addSmooth", 9},             {"subtract", 10},             {"lerpOutRegisterAlpha", 11},
    {"lerpDiffuseAlpha", 12}, {"lerpTextureAlpha", 13},    {"lerpColorScalarAlpha", 14}, {"addAlphaMultiplied", 15},
    {"addInvAlphaMultiplied", 16}, {"multiplyAddAlpha", 17}, {"invMultiplyAddAlpha", 18}, {"dotProduct3", 21},
    {"multiplyAdd", 22},     {"lerp", 23},                 {"bumpEnvironmentMap", 19},   {"bumpEnvironmentMapLuminance", 20},
    {nullptr, 0}};
// 21 is the material-attribute binding, which has no keyword.
constexpr E kConstantBindingKindEntries[] = {
    {"geomToCamera", 0},
    {"cameraToGeom", 1},
    {"globalToCamera", 2},
    {"cameraToGlobal", 3},
    {"geomToGlobal", 4},
    {"globalToGeom", 5},
    {"clipToCamera", 6},
    {"cameraToClip", 7},
    {"clipToViewTarget", 8},
    {"geomToClip", 9},
    {"geomToClipFromParentView", 10},
    {"clipToGeom", 11},
    {"globalToClip", 12},
    {"clipToGlobal", 13},
    {"cameraToClipWithDepthOffset", 14},
    {"posesToCamera", 15},
    {"posesToCameraPacked", 16},
    {"morphWeights", 17},
    {"frameInfo", 18},
    {"frameTimeInfo", 18},
    {"ambientLight", 19},
    {"immediateData", 20},
    {"shapeColorIndex0", 22},
    {"linearFog", 23},
    {"allTextureLights", 24},
    {"allStandardLightData", 25},
    {"allStandardLightData2", 26},
    {"allStandardLightCameraSpaceDirections", 27},
    {"allStandardLightCameraSpacePositions", 28},
    {"allStandardLightColors", 29},
    {"allStandardLightColorsHalf", 30},
    {"allStandardLightSquaredRangesPacked", 31},
    {"allStandardLightFalloffRatesPacked", 32},
    {"allStandardLightSpotHelper1Packed", 33},
    {"allStandardLightSpotHelper2Packed", 34},
    {"allStandardLightExtraData", 35},
    {"allStandardLightLoopDataPerPixel", 36},
    {"allStandardLightLoopDataPerVertex", 37},
    {"perPixelLightColors", 38},
    {nullptr, 0}};
// Long and short spellings share a value. bindConstants turns these numbers into a register file
// by comparing with 2 and 1, so they must not be renumbered here alone.
constexpr E kConstantTypeEntries[] = {{"float", 2}, {"boolean", 0}, {"integer", 1}, {"bool", 0}, {"int", 1}, {nullptr, 0}};
// The values must match eMaterialProgramTarget in the program commands, which uses the looked-up
// number directly as its target.
constexpr E kProgramTargetEntries[] = {
    {"preprocessVertexProgram", 0}, {"vertexProgram", 1}, {"pixelProgram", 2}, {"fragments", 3}, {nullptr, 0}};
// The values must match eMaterialProgramMethod in the program commands, where they select the
// build step.
constexpr E kProgramMethodEntries[] = {{"addFragment", 0}, {"assemble", 1}, {"compile", 2}, {"link", 3}, {nullptr, 0}};
constexpr E kRequirementEntries[] = {{"required", 1}, {"unsupported", 0}, {nullptr, 0}};
constexpr E kGeometryFlagEntries[] = {{"skin", 1}, {"morph", 2}, {nullptr, 0}};
// These ids and those of kBooleanCapabilityEntries are separate number ranges: 4 is
// maxVertexProgramVersionMajorHW here and hasUByte4VertexType there. A value has a meaning only
// together with its own table.
constexpr E kIntegerCapabilityEntries[] = {{"maxVertexProgramVersionMajorHW", 4},
                                           {"maxVertexProgramVersionMinorHW", 5},
                                           {"maxPixelProgramVersionMajor", 8},
                                           {"maxPixelProgramVersionMinor", 9},
                                           {"numSimultaneousRTs", 1},
                                           {"maxSimultaneousTextures", 3},
                                           {nullptr, 0}};
constexpr E kBooleanCapabilityEntries[] = {{"hasFixedFunctionVPHW", 0},
                                           {"hasProgrammableVPHW", 2},
                                           {"hasUByte4VertexType", 4},
                                           {"hasCubeMapSupport", 6},
                                           {nullptr, 0}};
constexpr E kRenderContextFlagEntries[] = {{"skinning", 1}, {"morphing", 2}, {nullptr, 0}};

// In the order of eKRMaterialKeywords.
constexpr std::array<const E*, kKRMaterialKeywordTableCount> kAllEntries = {
    kVertexElementEntries,      kVertexDataTypeEntries,     kWaveformEntries,
    kLightTypeEntries,          kRenderTargetEntries,       kViewportModeEntries,
    kControllerTargetEntries,   kColorSourceEntries,        kTexCoordSourceEntries,
    kTextureTransformCountEntries, kTextureTransformProjectionEntries, kCullModeEntries,
    kFillModeEntries,           kShadeModeEntries,          kBlendSideEntries,
    kBlendFactorEntries,        kBlendOperationEntries,     kCompareFunctionEntries,
    kCompareFunctionEntries,    kCompareFunctionEntries,    kDepthFailConditionEntries,
    kStencilOperationEntries,   kFogModeEntries,            kTextureAddressingEntries,
    kCoordinateWrappingEntries, kTextureFilterEntries,      kMipFilterEntries,
    kStageArgumentSourceEntries, kStageArgumentModifierEntries, kTextureStageOperationEntries,
    kConstantBindingKindEntries, kConstantTypeEntries,      kProgramTargetEntries,
    kProgramMethodEntries,      kRequirementEntries,        kGeometryFlagEntries,
    kIntegerCapabilityEntries,  kBooleanCapabilityEntries,  kRenderContextFlagEntries,
};

}  // namespace

// The index is not checked, so which must be below kCount. An enumerator added without a matching
// row in kAllEntries would still compile and leave a null pointer in the last slot. The result
// points to constant static data that the caller must not free.
const sKRCommandEnumEntry* KRMaterialKeywordEntries(eKRMaterialKeywords which) {
    return kAllEntries[static_cast<size_t>(which)];
}

// The first call builds the tables of every kind, not just the one asked for, and later calls only
// index the array. The language makes the initialisation of a local static run once even when
// several threads arrive together.
const cKRCommandEnumTable& KRMaterialKeywordTable(eKRMaterialKeywords which) {
    // Built once for the process, on first use.
    static const std::array<cKRCommandEnumTable*, kKRMaterialKeywordTableCount> tables = [] {
        // The tables are made with new and not deleted, so a returned reference stays valid until
        // the process ends, including while other static objects are being destroyed.
        std::array<cKRCommandEnumTable*, kKRMaterialKeywordTableCount> built{};
        // The constructor gets no length, so the null name at the end of each array is what marks
        // where the entries stop. The three compare-function slots give three separate objects
        // over the same entries.
        for (size_t i = 0; i < built.size(); ++i) built[i] = new cKRCommandEnumTable(kAllEntries[i]);
        return built;
    }();
    return *tables[static_cast<size_t>(which)];
}
