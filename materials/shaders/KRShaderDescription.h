#pragma once
#include "framework/com/KRAutoRef.h"
#include "graphics/shaders/KRGraphic4ShaderProgram.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "graphics/state/KRGraphic4StateRecordList.h"
#include "materials/shaders/IKRPassRenderer.h"
#include "materials/shaders/IShaderController.h"
#include "scenegraph/persist/SGHandles.h"

#include <array>
#include <cstdint>
#include <vector>

// What a shader is built from: the material parser fills one description per shader
// block (through a shader set) and the shader binds it to the device pass by pass.

inline constexpr uint32_t kShaderTextureStages = 16;
inline constexpr uint32_t kShaderLightTypes = 12;

struct cKRShaderSampler {
    cSGTextureHandle texture;
    uint32_t bufferIndex = 0;  // which of the texture's device textures (render targets)
};

struct cKRShaderPassDescription {
    cKRAutoRef<cIKRPassRenderer> renderer;  // draws in place of the entry's geometry
    std::vector<cKRAutoRef<cIShaderController>> preprocessControllers;
    std::vector<cKRAutoRef<cIShaderController>> passControllers;
    cKRAutoRef<nKRGraphic4::cIVertexProgram> preprocessVertexProgram;  // software, before the pass
    cKRAutoRef<nKRGraphic4::cIVertexFormat> outputVertexFormat;        // what the preprocess writes
    cKRAutoRef<nKRGraphic4::cIVertexProgram> vertexProgram;            // null: fixed function
    cKRAutoRef<nKRGraphic4::cIPixelProgram> pixelProgram;
    nKRGraphic4::cStateRecordList passStates;
    std::array<cKRShaderSampler, kShaderTextureStages> samplers;
    bool useGeomVertexDataState = false;  // the pass sets the geometry's streams itself
    bool modifiedEachFrameHint = false;
    bool renderEachFrame = false;
    bool clipAlways = false;
};

// Light range pair k bounds the number of lights of type k; (-1, -1) is "not declared".
struct cKRShaderLightRange {
    int32_t min = -1;
    int32_t max = -1;
    bool operator==(const cKRShaderLightRange&) const = default;
};
static_assert(sizeof(cKRShaderLightRange) == 8);

struct cKRShaderDescription {
    int32_t layer = 0;
    std::vector<cKRAutoRef<cIShaderController>> shaderControllers;  // apply to every pass
    nKRGraphic4::cStateRecordList shaderStates;                       // apply to every pass
    std::vector<cKRShaderPassDescription> passes;
    std::array<cKRShaderLightRange, kShaderLightTypes> lightRanges;  // pair 0 is never used
};
