/*
 * Draws one pass of a shader and gives passes the identity by which shaders are pooled. One draw
 * template is instantiated for the eight combinations of three choices, so the branches are
 * settled at set-up and not for each part. Inside a draw, the stream handle links the passes: a
 * pass that processes or binds vertices writes it, and a later pass reads it. Matching and hashing
 * use the same fields, with creation serials standing for addresses in the hash, so passes that
 * match also hash alike.
 */
#include "materials/shaders/KRSceneGraphShaderPass.h"

#include "graphics/state/KRGraphic4StateValue.h"
#include "math/KRHash.h"
#include "platform/d3d9/D3D9Device.h"

namespace {

// The golden-ratio multiplier of identity hashes.
constexpr uint32_t kIdentityMultiplier = 0x9E3779B1u;

// An odd multiplier is reversible modulo 2^32, so different serials keep different hashes. Serial
// 0, which stands for null, stays 0.
uint32_t IdentityHash(uint32_t serial) { return serial * kIdentityMultiplier; }

template <class T>
uint32_t SerialOf(T* object) {
    return object != nullptr ? object->GetCreationSerial() : 0;
}

// Declarations are interned by id, which stands for them like a serial.
uint32_t SerialOf(nKRGraphic4::cIVertexDeclaration* declaration) {
    return declaration != nullptr ? uint32_t(declaration->GetId()) : 0;
}

uint32_t ListHash(const cKRSceneGraphShaderPass::tControllers& list) {
    // Folded in list order, in step with SameControllers, which compares position by position. An
    // empty list gives 0.
    uint32_t hash = 0;
    for (const cKRAutoRef<cIShaderController>& controller : list)
        hash = CombineShaderHash(hash, IdentityHash(SerialOf(controller.Get())));
    return hash;
}

bool SameControllers(const cKRSceneGraphShaderPass::tControllers& a, const cKRSceneGraphShaderPass::tControllers& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Get() != b[i].Get()) return false;
    return true;
}

void ApplyDynamicState(const cKRSceneGraphShaderPass::tControllers& controllers, cKRRenderContext* context,
                       const cKRDisplayListEntry* part) {
    for (const cKRAutoRef<cIShaderController>& controller : controllers) controller->ApplyDynamicState(context, part);
}

template <uint32_t k>
void DrawPass(const cKRSceneGraphShaderPass& pass, cKRRenderContext* context, const cKRDisplayListEntry* part,
              int32_t* handle, bool changed) {
    nKRGraphic4::cIDeviceState* state = context->deviceState;
    // The renderer may answer with another part or null, so the null checks come after the
    // substitution.
    if constexpr ((k & kPassDrawRenderer) != 0) part = pass.renderer->SubstituteGeometryPart(part, context);
    if (part == nullptr || part->geometry == nullptr || state == nullptr) return;
    if constexpr ((k & kPassDrawPreprocess) != 0) {
        SetShaderPassVertexProgram(state, pass.preprocessProgram);
        ApplyDynamicState(pass.preprocessControllers, context, part);
        *handle =
            part->geometry->ProcessPartVertices(part->partIndex, context, pass.outputDeclaration, pass.hardwareVP);
    }
    // Stops on a failed preprocess just above, and also on a -1 left by an earlier pass.
    if (*handle == -1) return;
    // A pass that does not always apply its block relies on it still being in place from the
    // previous part.
    if (changed || pass.alwaysApplyStateBlock) state->ApplyStateBlock(pass.stateBlock);
    nKRGraphic4::cClippingState clipping;
    clipping.enabled = pass.clipAlways || (part->flags & cKRDisplayListEntry::kFlagClippingRequired) != 0 ||
                       pass.hardwareVP;
    state->ApplyStateValue(clipping);
    // Runs after the state block, so the values for this part land on top of the recorded ones.
    ApplyDynamicState(pass.dynamicControllers, context, part);
    if constexpr ((k & kPassDrawSetsStreams) != 0) {
        *handle = part->geometry->DrawPart(part->partIndex, context, pass.hardwareVP, pass.deformStreams);
    } else {
        part->geometry->DrawProcessedPart(part->partIndex, context, *handle);
    }
}

// The position is the sum of the index bits: entry 5 is preprocess (1) plus renderer (4) without
// own streams.
constexpr tShaderPassDraw kRoutines[kPassDrawRoutineCount] = {
    &DrawPass<0>, &DrawPass<1>, &DrawPass<2>, &DrawPass<3>, &DrawPass<4>, &DrawPass<5>, &DrawPass<6>, &DrawPass<7>,
};

}  // namespace

uint32_t CombineShaderHash(uint32_t hash, uint32_t next) { return HashUint64(HashUint32(next), HashUint32(hash)); }

tShaderPassDraw GetShaderPassDraw(uint32_t k) { return k < kPassDrawRoutineCount ? kRoutines[k] : nullptr; }

uint32_t cKRSceneGraphShaderPass::GetSwitchBits() const {
    const bool switches[] = {alwaysApplyStateBlock, setStreams,      hardwareVP, deformStreams,
                             modifiedEachFrameHint, renderEachFrame, clipAlways};
    // The first switch ends up in bit 6 and the last in bit 0: alwaysApplyStateBlock alone gives
    // 64, clipAlways alone gives 1.
    uint32_t bits = 0;
    for (bool on : switches) bits = (bits << 1) | (on ? 1u : 0u);
    return bits;
}

bool cKRSceneGraphShaderPass::Matches(const cKRSceneGraphShaderPass& other) const {
    // Comparing addresses finds equal renderers and controllers because set-up stores their pooled
    // instances.
    return GetSwitchBits() == other.GetSwitchBits() && renderer.Get() == other.renderer.Get() &&
           preprocessProgram.Get() == other.preprocessProgram.Get() &&
           outputDeclaration.Get() == other.outputDeclaration.Get() &&
           SameControllers(preprocessControllers, other.preprocessControllers) &&
           stateBlock.Get() == other.stateBlock.Get() &&
           SameControllers(dynamicControllers, other.dynamicControllers) &&
           SameControllers(restoreControllers, other.restoreControllers) && layer == other.layer;
}

uint32_t cKRSceneGraphShaderPass::ComputeHash() const {
    const uint32_t words[9] = {
        HashUint32(GetSwitchBits()),
        IdentityHash(SerialOf(renderer.Get())),
        IdentityHash(SerialOf(preprocessProgram.Get())),
        IdentityHash(SerialOf(outputDeclaration.Get())),
        ListHash(preprocessControllers),
        IdentityHash(SerialOf(stateBlock.Get())),
        ListHash(dynamicControllers),
        ListHash(restoreControllers),
        HashUint32(uint32_t(layer)),
    };
    return HashBytes(words, sizeof words, 0);
}

void SetShaderPassVertexProgram(nKRGraphic4::cIDeviceState* state, nKRGraphic4::cIVertexProgram* program) {
    if (program == nullptr) {
        state->SetVertexShader(nullptr, false);
        return;
    }
    state->SetVertexShader(static_cast<IDirect3DVertexShader9*>(program->GetD3DShader()),
                           program->GetInfo().hardware != 0);
}

void SetShaderPassPixelProgram(nKRGraphic4::cIDeviceState* state, nKRGraphic4::cIPixelProgram* program) {
    state->SetPixelShader(program != nullptr ? static_cast<IDirect3DPixelShader9*>(program->GetD3DShader()) : nullptr);
}
