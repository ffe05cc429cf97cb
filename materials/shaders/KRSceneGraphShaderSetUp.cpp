// Binding a shader's passes to the device and checking them: the per-pass set-up (programs,
// declarations, controllers, textures, the recorded state block and the pass hash) and the
// device-state validation of a pass as it would be drawn.
#include "materials/shaders/KRSceneGraphShader.h"

#include "framework/com/KRExceptionBase.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <algorithm>

using namespace nKRGraphic4;

namespace {

// The material manager's pooled instance equal to the object (the object itself without
// a manager or when the pool refuses it).
template <class T>
cKRAutoRef<T> SharedInstance(T* object) {
    // The result may be a different object from the one passed in. Callers must keep the returned
    // one, since passes are compared by the address of their shared objects.
    cKRAutoRef<T> shared;
    cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager();
    if (manager == nullptr || !manager->ShareObject(object, T::kIID, shared.ReceiveVoid()) || !shared) shared = object;
    return shared;
}

bool CreateDeclaration(cIDevice* device, cIVertexFormat* format, cKRAutoRef<cIVertexDeclaration>& out) {
    // The old declaration is dropped first, so a failure leaves out empty and not pointing at an
    // earlier set-up's declaration. A null format is refused before the table is asked.
    out.Reset();
    return format != nullptr && GetVertexDeclarationTable()->CreateDeclaration(device, format, out.Receive()) && out;
}

// Programs are optional, so null passes here. A preprocess program that is needed but absent is
// refused separately in SetUpPass.
bool IsInitialized(cIShaderProgram* program) { return program == nullptr || program->IsValid(); }

void ApplyRecords(cIDeviceState* state, const cStateRecordList& records) {
    for (uint32_t r = 0; r < records.GetCount(); ++r) state->ApplyStateValue(*records.GetAt(r));
}

bool ValidateRecords(cIDeviceState* state, const cStateRecordList& records, bool hardware, bool verbose) {
    // Stops at the first refused record; an empty list passes.
    for (uint32_t r = 0; r < records.GetCount(); ++r)
        if (!state->ValidateStateValue(*records.GetAt(r), hardware, verbose)) return false;
    return true;
}

// Binds the declaration's streams to the hardware or software buffers of the array.
void BindStreams(cIDeviceState* state, cIVertexDeclaration* declaration, cIBuffer* const* buffers, uint32_t first) {
    state->SetVertexDeclaration(declaration);
    cIVertexFormat* format = declaration->GetVertexFormat();
    // The clamp keeps the index inside one group of 16 buffers: first 0 reads entries 0 to 15 and
    // first 16 reads 16 to 31, so the index buffers at 32 and 33 are never bound as streams. A
    // declaration without a format binds no stream.
    const uint32_t streams =
        format != nullptr ? std::min(format->GetStreamCount(), cKRSceneGraphShader::kMaxStreams) : 0;
    for (uint32_t s = 0; s < streams; ++s)
        state->SetStreamSource(s, buffers[first + s], declaration->GetStreamStride(s), 0);
}

}  // namespace

// Needs an entry i in both mPasses and the description. The switches are settled first because the
// later steps read them: hardwareVP picks the formats and the kind of checks, setStreams picks the
// draw routine. The hash comes last. The first failure returns false and leaves the pass partly
// filled.
bool cKRSceneGraphShader::SetUpPass(uint32_t i, cIDevice* device, const cKRShaderDescription& description,
                                    const cKRRenderShaderContext& context, bool verbose) {
    const cKRShaderPassDescription& d = description.passes[i];
    cKRSceneGraphShaderPass& pass = mPasses[i];
    cIDeviceCaps* caps = device->GetCaps();
    cIDeviceState* state = device->GetDeviceState();

    // A pass set up again (after a device release) collects its controllers anew.
    pass.preprocessControllers.clear();
    pass.dynamicControllers.clear();
    pass.restoreControllers.clear();
    pass.controllers.clear();
    pass.setStreams = d.useGeomVertexDataState;
    pass.modifiedEachFrameHint = d.modifiedEachFrameHint;
    pass.renderEachFrame = d.renderEachFrame;
    pass.clipAlways = d.clipAlways;
    pass.preprocessProgram = d.preprocessVertexProgram;
    pass.layer = description.layer;
    pass.vertexProgram = d.vertexProgram;
    pass.pixelProgram = d.pixelProgram;
    pass.renderer = d.renderer ? SharedInstance<cIKRPassRenderer>(d.renderer) : cKRAutoRef<cIKRPassRenderer>();

    // In a shader of several passes each pass overwrites the state of the one before, and a
    // preprocess program replaces the bound vertex program. Only a lone pass without one can leave
    // its block in place between parts.
    if (description.passes.size() == 1 && !d.preprocessVertexProgram) pass.alwaysApplyStateBlock = false;
    // A preprocess pass draws the vertices it has just processed, so it binds no streams of its
    // own. The first pass has no earlier pass to inherit streams from, and a renderer may
    // substitute another part, so both must bind theirs. Other passes keep the description's
    // choice.
    if (d.preprocessVertexProgram)
        pass.setStreams = false;
    else if (i == 0 || pass.renderer)
        pass.setStreams = true;

    // Must follow the assignment of pass.renderer, which may adjust the context. The checks below
    // use c and not context, so that they see the adjusted flags and vertex format.
    const cKRRenderShaderContext c = PassContext(pass, context);
    // Without a vertex program the pass uses the fixed function, and the device's capability
    // decides whether that runs in hardware.
    pass.hardwareVP = d.vertexProgram ? d.vertexProgram->GetInfo().hardware != 0 : caps->GetFlag(kFlagHWFixedFunction);
    if (pass.hardwareVP && (c.words[2] & cKRRenderShaderContext::kFlagHardwareData) == 0) {
        LogShaderRefusal(verbose, __LINE__, "...failed due to missing hw vp support at pass %d\n", int32_t(i));
        return false;
    }
    // Skinning or morphing matters here only when the pass binds the streams itself; otherwise the
    // flag stays false and the declaration is cut down to stream 0.
    pass.deformStreams = pass.setStreams && (c.words[2] & (cKRRenderShaderContext::kFlagSkinning |
                                                           cKRRenderShaderContext::kFlagMorphing)) != 0;
    // Own streams plus a renderer gives 2 + 4 = 6. Indices 3 and 7 do not arise here, because a
    // preprocess program has already forced setStreams to false.
    const uint32_t routine = (d.preprocessVertexProgram ? kPassDrawPreprocess : 0) |
                             (pass.setStreams ? kPassDrawSetsStreams : 0) | (pass.renderer ? kPassDrawRenderer : 0);
    pass.draw = GetShaderPassDraw(routine);

    if (!SetUpPassDeclarations(i, device, d, c, verbose)) return false;
    // The output format describes what the preprocess program writes, so the two must be given
    // together or both left out.
    if ((d.preprocessVertexProgram && !d.outputVertexFormat) || (!d.preprocessVertexProgram && d.outputVertexFormat)) {
        LogShaderRefusal(verbose, __LINE__,
                         "...failed due to missing preprocess vertex program or output vertex format at pass %d\n",
                         int32_t(i));
        return false;
    }
    // Preprocess controllers are applied only in the preprocess branch of a draw, so without a
    // program they would have no effect.
    if (!d.preprocessControllers.empty() && !d.preprocessVertexProgram) {
        LogShaderRefusal(verbose, __LINE__, "...failed due to missing preprocess vertex program at pass %d\n",
                         int32_t(i));
        return false;
    }
    // Asked whatever hardwareVP says: the preprocess step reads the software buffers even when the
    // pass then draws in hardware.
    if (d.preprocessVertexProgram && !caps->GetFlag(kFlagSWVertexShaders)) {
        LogShaderRefusal(verbose, __LINE__,
                         "...failed, preprocess vertex program requires device SW VP support at pass %d\n", int32_t(i));
        return false;
    }
    if (!IsInitialized(d.preprocessVertexProgram)) {
        LogShaderRefusal(verbose, __LINE__, "...failed to initialize preprocess vertex program at pass %d\n",
                         int32_t(i));
        return false;
    }
    if (!IsInitialized(d.vertexProgram)) {
        LogShaderRefusal(verbose, __LINE__, "...failed to initialize vertex program at pass %d\n", int32_t(i));
        return false;
    }
    if (!IsInitialized(d.pixelProgram)) {
        LogShaderRefusal(verbose, __LINE__, "...failed to initialize pixel program at pass %d\n", int32_t(i));
        return false;
    }
    // Checked before anything is recorded, so a value the device refuses fails the pass before it
    // gets into the state block.
    if (!ValidateRecords(state, description.shaderStates, pass.hardwareVP, verbose) ||
        !ValidateRecords(state, d.passStates, pass.hardwareVP, verbose))
        return false;
    if (d.outputVertexFormat) {
        cKRAutoRef<cIVertexFormat> output = d.outputVertexFormat;
        // A hardware pass draws the processed vertices from a hardware buffer, so the output
        // format is first adapted to what the device accepts. The stream limit is tested on the
        // adapted format, which is the one declared.
        if (pass.hardwareVP) {
            cKRAutoRef<cIVertexFormat> adapted;
            if (!ValidateVertexStreamFormat(adapted.Receive(), device, d.outputVertexFormat) || !adapted) {
                LogShaderRefusal(verbose, __LINE__,
                                 "...failed to create hw vertex format for preprocess vertex program at pass %d\n",
                                 int32_t(i));
                return false;
            }
            if (adapted->GetStreamCount() > kMaxStreams) {
                LogShaderRefusal(verbose, __LINE__,
                                 "...failed due to too many components in preprocess output vertex format at pass %d\n",
                                 int32_t(i));
                return false;
            }
            output = adapted;
        }
        if (!CreateDeclaration(device, output, pass.outputDeclaration)) {
            LogShaderRefusal(verbose, __LINE__, "...failed to create preprocess output vertex declaration at pass %d\n",
                             int32_t(i));
            return false;
        }
    }
    // The order of these three calls matters: recording the state block reads the controllers and
    // textures that the first two store in the pass.
    if (!SetUpPassControllers(i, caps, description, d, c, verbose)) return false;
    if (!SetUpPassTextures(i, d, verbose)) return false;
    if (!RecordStateBlock(i, state, description, d, c, verbose)) return false;
    // The hash includes the state block's creation serial, so it can only be computed once the
    // block exists.
    pass.hash = pass.ComputeHash();
    return true;
}

// Makes two declarations. The input declaration covers the context's whole format and is what the
// preprocess step reads. The stream declaration covers what the pass binds when drawing: all
// streams for a deformed geometry, otherwise stream 0, adapted to the device when the pass runs in
// hardware.
bool cKRSceneGraphShader::SetUpPassDeclarations(uint32_t i, cIDevice* device, const cKRShaderPassDescription&,
                                                const cKRRenderShaderContext& c, bool verbose) {
    cKRSceneGraphShaderPass& pass = mPasses[i];
    cKRAutoRef<cIVertexFormat> format = GetVertexFormatRegistry()->GetFormat(c.GetVertexFormatIndex());
    // A null format gets past this test and is refused by CreateDeclaration just below.
    if (format && format->GetStreamCount() > kMaxStreams) {
        LogShaderRefusal(verbose, __LINE__, "...failed due to too many components in vertex format at pass %d\n",
                         int32_t(i));
        return false;
    }
    // Made even for a pass without a preprocess program, because ValidateDeviceState rejects a
    // pass that lacks it.
    if (!CreateDeclaration(device, format, pass.inputDeclaration)) {
        LogShaderRefusal(verbose, __LINE__,
                         "...failed to create vertex declaration for the preprocess vertex program at pass %d\n",
                         int32_t(i));
        return false;
    }
    // A format of one stream is its own stream 0 (the registry keeps one format per layout).
    if (!pass.deformStreams && format->GetStreamCount() != 1) {
        // If no format comes back for stream 0, format becomes null, and both the software and the
        // hardware branch below refuse it with a message.
        cKRAutoRef<cIVertexFormat> stream0;
        ValidateVertexElement(stream0.Receive(), format, 0, 0);
        format = stream0;
    }
    if (!pass.hardwareVP) {
        if (!CreateDeclaration(device, format, pass.streamDeclaration)) {
            LogShaderRefusal(verbose, __LINE__, "...failed to create vertex declaration at pass %d\n", int32_t(i));
            return false;
        }
        return true;
    }
    cKRAutoRef<cIVertexFormat> adapted;
    if (!format || !ValidateVertexStreamFormat(adapted.Receive(), device, format) || !adapted) {
        LogShaderRefusal(verbose, __LINE__, "...failed to create hw vertex format for at pass %d\n", int32_t(i));
        return false;
    }
    // The earlier limit test saw only the context's format; the adapted one is a separate format
    // and is tested on its own.
    if (adapted->GetStreamCount() > kMaxStreams) {
        LogShaderRefusal(verbose, __LINE__, "...failed due to too many components in hw vertex format at pass %d\n",
                         int32_t(i));
        return false;
    }
    if (!CreateDeclaration(device, adapted, pass.streamDeclaration)) {
        LogShaderRefusal(verbose, __LINE__, "...failed to create hw vertex declaration at pass %d\n", int32_t(i));
        return false;
    }
    return true;
}

// Each controller is validated before it is exchanged for its pooled instance. Preprocess
// controllers are validated for software processing, the others for the mode the pass draws in.
// Only the shared instances are kept in the pass.
bool cKRSceneGraphShader::SetUpPassControllers(uint32_t i, cIDeviceCaps* caps, const cKRShaderDescription& description,
                                               const cKRShaderPassDescription& d, const cKRRenderShaderContext& c,
                                               bool verbose) {
    cKRSceneGraphShaderPass& pass = mPasses[i];
    for (const cKRAutoRef<cIShaderController>& controller : d.preprocessControllers) {
        if (!controller->InitDeviceResourcesAndValidate(caps, c, false, verbose)) {
            LogShaderRefusal(verbose, __LINE__,
                             "...failed on cIShaderController::InitDeviceResourcesAndValidate() at pass %d\n",
                             int32_t(i));
            return false;
        }
        // An exact comparison, not a bit test: preprocess controllers are not added to the lists
        // used for static state or for restoring, so one that also needs a restore is refused.
        if (controller->GetDynamicStateFlags() != cIShaderController::kDynamic) {
            LogShaderRefusal(verbose, __LINE__,
                             "...failed due to illegal shader controller dynamic state flags for preprocess vertex "
                             "program at pass %d\n",
                             int32_t(i));
            return false;
        }
        pass.preprocessControllers.push_back(SharedInstance<cIShaderController>(controller));
    }
    // Shader-wide controllers come before the pass's own. This order is kept in the stored lists,
    // so the pass's controllers act last both when recording and when drawing.
    for (const auto* list : {&description.shaderControllers, &d.passControllers}) {
        for (const cKRAutoRef<cIShaderController>& controller : *list) {
            if (!controller->InitDeviceResourcesAndValidate(caps, c, pass.hardwareVP, verbose)) {
                LogShaderRefusal(verbose, __LINE__,
                                 "...failed on cIShaderController::InitDeviceResourcesAndValidate() at pass %d\n",
                                 int32_t(i));
                return false;
            }
            // Flags and duplicates are judged on the pooled instance, so two separate but equal
            // controllers that pool to one object count as a duplicate. A controller without flags
            // may appear twice, since the search is made only for dynamic ones.
            cKRAutoRef<cIShaderController> shared = SharedInstance<cIShaderController>(controller);
            const int32_t flags = shared->GetDynamicStateFlags();
            if (flags != 0) {
                const auto& dynamic = pass.dynamicControllers;
                if (std::find(dynamic.begin(), dynamic.end(), shared) != dynamic.end()) {
                    LogShaderRefusal(verbose, __LINE__,
                                     "...failed due to duplicate dynamic shader controller at pass %d\n", int32_t(i));
                    return false;
                }
                pass.dynamicControllers.push_back(shared);
                // Every controller in the restore list is also in the dynamic list, because this
                // line is reached only with non-zero flags.
                if ((flags & cIShaderController::kNeedsRestore) != 0) pass.restoreControllers.push_back(shared);
            }
            // Holds dynamic and purely static controllers alike, as RecordStateBlock asks each of
            // them for its static state.
            pass.controllers.push_back(shared);
        }
    }
    return true;
}

bool cKRSceneGraphShader::SetUpPassTextures(uint32_t i, const cKRShaderPassDescription& d, bool verbose) {
    cKRSceneGraphShaderPass& pass = mPasses[i];
    for (uint32_t stage = 0; stage < kShaderTextureStages; ++stage) {
        // Assigned even when the sampler is empty, so a repeated set-up does not keep an earlier
        // texture in that stage.
        pass.textures[stage] = d.samplers[stage].texture;
        const cSGTextureHandle& texture = pass.textures[stage];
        if (texture.IsEmpty()) continue;
        cIKRTextureInit* init = texture.GetTexture();
        if (init != nullptr) init->InitDeviceResources();
        // Success is judged by whether the resources exist after the call. A handle that is not
        // empty but yields no texture fails in the same way.
        if (init == nullptr || !init->HasDeviceResources()) {
            // Stays null when there is no texture manager; the message then shows an empty name.
            const char* name = nullptr;
            int32_t references = 0;
            if (cIKRSceneGraphTextureManager* manager = GetSGTextureManager())
                manager->GetTextureInfo(texture.GetIndex(), &name, &references);
            LogShaderRefusal(verbose, __LINE__, "...failed to initialize device resources for texture '%s'\n",
                             name != nullptr ? name : "");
            return false;
        }
    }
    return true;
}

bool cKRSceneGraphShader::RecordStateBlock(uint32_t i, cIDeviceState* state, const cKRShaderDescription& description,
                                           const cKRShaderPassDescription& d, const cKRRenderShaderContext& c,
                                           bool verbose) {
    cKRSceneGraphShaderPass& pass = mPasses[i];
    // Recording works on the live device state. Starting from the defaults of the same state group
    // that is captured below keeps settings left by an earlier pass out of this block.
    state->ResetToDefaults(kStatePixel);
    SetShaderPassVertexProgram(state, pass.vertexProgram);
    SetShaderPassPixelProgram(state, pass.pixelProgram);
    // Shader-wide records go first, so where both lists set the same state the pass's value is the
    // one captured.
    ApplyRecords(state, description.shaderStates);
    ApplyRecords(state, d.passStates);
    for (uint32_t stage = 0; stage < kShaderTextureStages; ++stage) {
        cIKRTextureInit* init = pass.textures[stage].GetTexture();
        // A stage without a texture is set to null explicitly, so the block also clears what
        // another shader left bound there.
        state->SetTexture(stage, init != nullptr ? init->GetDeviceTexture(d.samplers[stage].bufferIndex) : nullptr);
    }
    // Comes after the records and textures, so a controller's static state can replace them, and
    // before the capture, so that it is part of the block.
    for (const cKRAutoRef<cIShaderController>& controller : pass.controllers) controller->AddStaticState(state, c);
    state->CreateStateBlock(kStatePixel, pass.stateBlock.Receive());
    // Creation can leave no block at all or one that is not valid; both fail the pass.
    if (!pass.stateBlock || !pass.stateBlock->IsValid()) {
        LogShaderRefusal(verbose, __LINE__, "...failed to create state block at pass %d\n", int32_t(i));
        return false;
    }
    return true;
}

// Follows the order of a real draw: program, then its controllers, then the vertex processing. On
// success it leaves the output vertices bound for the device check that ValidateDeviceState makes
// next.
bool cKRSceneGraphShader::ValidatePreprocess(cIDeviceState* state, uint32_t i, cIBuffer* const* buffers,
                                             const cKRRenderShaderContext& c, bool verbose) {
    const cKRSceneGraphShaderPass& pass = mPasses[i];
    SetShaderPassVertexProgram(state, pass.preprocessProgram);
    for (const cKRAutoRef<cIShaderController>& controller : pass.preprocessControllers)
        controller->ApplyForValidation(state, c);
    // Clears the vertex input first, so that streams bound for an earlier pass do not remain
    // beside those of this declaration.
    state->ResetToDefaults(kStateVertexInput);
    BindStreams(state, pass.inputDeclaration, buffers, kSoftwareBuffers);
    if (!state->ValidateProcessVertices(pass.outputDeclaration, verbose)) {
        LogShaderRefusal(verbose, __LINE__, "...failed validating preprocess vertex program for pass %d\n", int32_t(i));
        return false;
    }
    // The caller does not bind streams for a preprocess pass, because setStreams is false there.
    // This declaration and the single stream 0 are therefore what the final check sees, taken from
    // the buffer group the pass will draw from.
    state->SetVertexDeclaration(pass.outputDeclaration);
    state->SetStreamSource(0, buffers[pass.hardwareVP ? kHardwareBuffers : kSoftwareBuffers],
                           pass.outputDeclaration->GetStreamStride(0), 0);
    return true;
}

// Replays the pass on the live device state and leaves that state changed. The buffers array must
// reach entry 33, the software index buffer, which is the highest one read.
bool cKRSceneGraphShader::ValidateDeviceState(cIDeviceState* state, uint32_t i, cIBuffer* const* buffers,
                                              const cKRRenderShaderContext& context, bool verbose) {
    const cKRSceneGraphShaderPass& pass = mPasses[i];
    // A pass not bound (device released) has nothing to check against.
    if (!pass.stateBlock || !pass.inputDeclaration || !pass.streamDeclaration) return false;
    const cKRRenderShaderContext c = PassContext(pass, context);
    // A framework exception from a controller or the device state counts as a failed pass and is
    // logged like other refusals. Exceptions of other types pass through to the caller.
    try {
        // Goes before the state block because it binds the preprocess program; the block then puts
        // the pass's own vertex program back in place.
        if (pass.preprocessProgram && !ValidatePreprocess(state, i, buffers, c, verbose)) return false;
        state->ApplyStateBlock(pass.stateBlock);
        // Applied on top of the block as in a draw, but from the context alone, since there is no
        // part to draw yet.
        for (const cKRAutoRef<cIShaderController>& controller : pass.dynamicControllers)
            controller->ApplyForValidation(state, c);
        const uint32_t first = pass.hardwareVP ? kHardwareBuffers : kSoftwareBuffers;
        // A pass that does not set streams is checked with whatever is bound already, either by
        // ValidatePreprocess or by an earlier pass, so the order in which passes are validated
        // matters.
        if (pass.setStreams) BindStreams(state, pass.streamDeclaration, buffers, first);
        state->SetIndices(buffers[pass.hardwareVP ? kHardwareIndices : kSoftwareIndices]);
        if (!state->ValidateDevice(verbose)) {
            LogShaderRefusal(verbose, __LINE__, "...failed validating device state for pass %d\n", int32_t(i));
            return false;
        }
    } catch (const cIKRExceptionBase& failure) {
        LogShaderRefusal(verbose, __LINE__, "...failed with exception '%s' when validating device state for pass %d\n",
                         failure.GetMessage(), int32_t(i));
        return false;
    }
    return true;
}
