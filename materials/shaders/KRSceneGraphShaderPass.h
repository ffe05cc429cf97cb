#pragma once
#include "framework/com/KRAutoRef.h"
#include "graphics/shaders/KRGraphic4ShaderProgram.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "materials/shaders/IKRPassRenderer.h"
#include "materials/shaders/IShaderController.h"
#include "materials/shaders/KRShaderDescription.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/persist/SGHandles.h"

#include <array>
#include <cstdint>
#include <vector>

struct cKRSceneGraphShaderPass;

// One pass's way of drawing a part: chosen once at validation from whether the pass runs a
// preprocess program, sets the streams itself and draws a renderer's part. The stream
// handle carries the first processed vertex from pass to pass; -1 stops the later passes.
using tShaderPassDraw = void (*)(const cKRSceneGraphShaderPass& pass, cKRRenderContext* context,
                                 const cKRDisplayListEntry* part, int32_t* handle, bool changed);

// Draw-routine index bits.
inline constexpr uint32_t kPassDrawPreprocess = 1;
inline constexpr uint32_t kPassDrawSetsStreams = 2;
inline constexpr uint32_t kPassDrawRenderer = 4;
inline constexpr uint32_t kPassDrawRoutineCount = 8;

// The low 32 bits of the 64-bit hash whose high half is the running hash's mix and whose
// low half is the next value's.
uint32_t CombineShaderHash(uint32_t hash, uint32_t next);

// The routine of index k (below kPassDrawRoutineCount).
tShaderPassDraw GetShaderPassDraw(uint32_t k);

// One pass of a shader bound to the device. Copies hold their own references.
struct cKRSceneGraphShaderPass {
    using tControllers = std::vector<cKRAutoRef<cIShaderController>>;

    tShaderPassDraw draw = nullptr;
    bool alwaysApplyStateBlock = true;  // false: applied only when the shader changes
    bool setStreams = false;
    bool hardwareVP = false;
    bool deformStreams = false;  // all streams of a skinned or morphed geometry
    cKRAutoRef<cIKRPassRenderer> renderer;
    cKRAutoRef<nKRGraphic4::cIVertexProgram> preprocessProgram;
    cKRAutoRef<nKRGraphic4::cIVertexDeclaration> outputDeclaration;
    tControllers preprocessControllers;
    cKRAutoRef<nKRGraphic4::cIStateBlock> stateBlock;
    tControllers dynamicControllers;
    tControllers restoreControllers;  // told when another shader takes over
    bool modifiedEachFrameHint = false;
    bool renderEachFrame = false;
    bool clipAlways = false;
    int32_t layer = 0;
    uint32_t hash = 0;
    cKRAutoRef<nKRGraphic4::cIVertexDeclaration> inputDeclaration;   // the context's whole format
    cKRAutoRef<nKRGraphic4::cIVertexDeclaration> streamDeclaration;  // when the pass sets streams
    cKRAutoRef<nKRGraphic4::cIVertexProgram> vertexProgram;
    cKRAutoRef<nKRGraphic4::cIPixelProgram> pixelProgram;
    tControllers controllers;  // every shared controller of the pass
    std::array<cSGTextureHandle, kShaderTextureStages> textures;

    // The seven switches, alwaysApplyStateBlock in the most significant place.
    uint32_t GetSwitchBits() const;
    // Equal for pooling: switches, shared objects by identity and the layer (textures,
    // programs and declarations are covered by the shared state block).
    bool Matches(const cKRSceneGraphShaderPass& other) const;
    // The pass hash from the same fields, identities by creation serial.
    uint32_t ComputeHash() const;
};

// Binds the vertex program (null: fixed function, in hardware where the device can).
void SetShaderPassVertexProgram(nKRGraphic4::cIDeviceState* state, nKRGraphic4::cIVertexProgram* program);
void SetShaderPassPixelProgram(nKRGraphic4::cIDeviceState* state, nKRGraphic4::cIPixelProgram* program);
