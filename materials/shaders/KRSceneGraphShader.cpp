/*
 * Turns a shader description into device-ready passes, checks them against a render shader context
 * and draws display-list entries with them. InitDeviceResourcesAndValidate comes first: it copies
 * the light ranges, builds and validates the passes, then fills the render info with a summary and
 * hash. IsSupported later tells whether the same passes suit another context, and Render runs them
 * after recording this shader as the current one in the render context. Releasing device resources
 * drops the device objects but keeps the passes. Instances are allocated from a dedicated node
 * pool.
 */
#include "materials/shaders/KRSceneGraphShader.h"

#include "framework/com/KRNodePool.h"
#include "framework/files/KRStream.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "math/KRHash.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

namespace {

constexpr char kShaderValidationGroup[] = "Shader validation";
constexpr int32_t kShaderRecordLevel = 4;
constexpr int32_t kShaderDebugLevel = 8;
// The origin the messages name.
constexpr char kShaderSource[] = "KRSceneGraphShader";
// Shaders live on 16 KiB pages of their own.
constexpr uint32_t kShaderPageShift = 14;

cKRNodePagePool& ShaderPool() {
    // Lives as long as the process: a shader released during static destruction still
    // returns its node.
    static cKRNodePagePool* const pool = new cKRNodePagePool(sizeof(cKRSceneGraphShader), kShaderPageShift);
    return *pool;
}

void WriteText(cIKROStream* stream, const std::string& text) {
    stream->WriteBytes(text.data(), uint32_t(text.size()));
}

}  // namespace

// The text is formatted here, cut to 1023 characters if longer, and handed on through "%s" so that
// percent signs in it are not read as format codes again.
void LogShaderRefusal(bool verbose, int32_t line, const char* format, ...) {
    if (!verbose) return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    cBQDebugMessage(kShaderDebugLevel, kShaderSource, line).Log(kShaderValidationGroup, kShaderRecordLevel, "%s", text);
}

// A pass with a renderer draws substituted geometry, so it is judged by the renderer's context
// rather than the entry's.
cKRRenderShaderContext PassContext(const cKRSceneGraphShaderPass& pass, const cKRRenderShaderContext& context) {
    return pass.renderer ? pass.renderer->AdjustRenderShaderContext(context) : context;
}

cIKRUnknown* cKRSceneGraphShader::Create() { return static_cast<cIKRSceneGraphShader*>(new cKRSceneGraphShader); }

void* cKRSceneGraphShader::operator new(size_t size) {
    // Pool nodes have one fixed size, so a request for a different size is refused.
    if (size != ShaderPool().GetNodeSize()) throw std::bad_alloc();
    void* memory = ShaderPool().AllocateNode();
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void cKRSceneGraphShader::operator delete(void* memory) { ShaderPool().FreeNode(memory); }

bool cKRSceneGraphShader::QueryInterface(uint32_t iid, void** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    if (iid == kOwnClassIID || iid == kTypeTestIID) {
        *out = this;  // type tests: no reference
        return true;
    }
    if (iid == cIKRUnknown::kIID || iid == cIKRShareableRenderObject::kIID || iid == cIKRSceneGraphShader::kIID)
        return KRAnswerInterface<cIKRSceneGraphShader>(this, out);
    return false;
}

bool cKRSceneGraphShader::IsEqual(cIKRShareableRenderObject* other) {
    void* sameClass = nullptr;
    // The type test hands back the object as this very class, which is what makes the cast from
    // void* below valid.
    if (other == nullptr || !other->QueryInterface(kOwnClassIID, &sameClass) || sameClass == nullptr) return false;
    auto* shader = static_cast<cKRSceneGraphShader*>(sameClass);
    if (shader == this) return true;
    if (shader->mLightRanges != mLightRanges || shader->mPasses.size() != mPasses.size()) return false;
    for (size_t i = 0; i < mPasses.size(); ++i)
        if (!mPasses[i].Matches(shader->mPasses[i])) return false;
    return true;
}

// A type with a declared range accepts counts within it: with {1, 3}, 2 lights pass while 0 or 4
// do not. A type without one (negative min) needs the same count as the reference.
bool cKRSceneGraphShader::LightCountsSupported(const cKRRenderShaderContext& reference,
                                               const cKRRenderShaderContext& context) const {
    // Equal light words give equal counts: then only the declared ranges can refuse (a
    // shader is validated against its own context so).
    const bool sameLights = reference.words[0] == context.words[0] && reference.words[1] == context.words[1];
    for (uint32_t type = 1; type < kShaderLightTypes; ++type) {
        const cKRShaderLightRange& range = mLightRanges[type];
        if (range.min >= 0) {
            const uint32_t count = context.GetLightCount(type);
            // A negative max becomes a very large unsigned number and so sets no practical upper
            // limit.
            if (count < uint32_t(range.min) || count > uint32_t(range.max)) return false;
        } else if (!sameLights && context.GetLightCount(type) != reference.GetLightCount(type)) {
            return false;
        }
    }
    return true;
}

// Without buffers or a usable device that has a state, the pass work is skipped and the call
// succeeds on the light check alone.
bool cKRSceneGraphShader::InitDeviceResourcesAndValidate(nKRGraphic4::cIDevice* device,
                                                         const cKRShaderDescription& description,
                                                         nKRGraphic4::cIBuffer* const* buffers,
                                                         const cKRRenderShaderContext& context, bool verbose) {
    // Copied before the check below, which reads mLightRanges.
    for (uint32_t type = 1; type < kShaderLightTypes; ++type) mLightRanges[type] = description.lightRanges[type];
    if (!LightCountsSupported(context, context)) {
        LogShaderRefusal(verbose, __LINE__, "...failed due to inconsistent shader support flags\n");
        return false;
    }
    // A device without a device state cannot record passes: treated as not usable.
    if (device != nullptr && device->IsUsable() && buffers != nullptr && device->GetDeviceState() != nullptr) {
        mPasses.resize(description.passes.size());
        // All passes are set up before the first is validated, and a failure ends the call without
        // refreshing the render info.
        for (uint32_t i = 0; i < mPasses.size(); ++i)
            if (!SetUpPass(i, device, description, context, verbose)) return false;
        if (!ValidatePasses(device, buffers, context, verbose)) return false;
    }
    // Has to follow the building of the passes: the info stores a raw pointer to the first one,
    // which resizing the vector could invalidate.
    Summarize();
    return true;
}

bool cKRSceneGraphShader::ValidatePasses(nKRGraphic4::cIDevice* device, nKRGraphic4::cIBuffer* const* buffers,
                                         const cKRRenderShaderContext& context, bool verbose) {
    nKRGraphic4::cIDeviceState* state = device->GetDeviceState();
    // One reset serves the whole run over the passes. Validating therefore disturbs the device
    // state, also when it is reached from IsSupported.
    state->ResetToDefaults(nKRGraphic4::kStatePixel | nKRGraphic4::kStateVertexInput);
    for (uint32_t i = 0; i < mPasses.size(); ++i)
        if (!ValidateDeviceState(state, i, buffers, context, verbose)) return false;
    return true;
}

void cKRSceneGraphShader::Summarize() {
    cKRShaderRenderInfo info;
    info.firstPass = mPasses.empty() ? nullptr : mPasses.data();
    info.layer = mPasses.empty() ? 0 : mPasses.front().layer;
    info.passCount = uint32_t(mPasses.size());
    for (const cKRSceneGraphShaderPass& pass : mPasses) {
        info.anyModifiedEachFrame |= pass.modifiedEachFrameHint;
        info.anyRenderEachFrame |= pass.renderEachFrame;
        info.anyHardware |= pass.hardwareVP;
        // Both must hold in the same pass; one hardware pass and another that sets streams do not
        // add up to true.
        info.anyHardwareStreams |= pass.hardwareVP && pass.setStreams;
        info.anyRestoreControllers |= !pass.restoreControllers.empty();
    }
    static_assert(sizeof(mLightRanges) == 96);
    // The hash draws on what IsEqual compares, the ranges and the passes in order, so the two must
    // be kept in step. The ranges go in as raw bytes, and the assertion stops the build if the
    // array's size changes.
    uint32_t hash = HashBytes(mLightRanges.data(), sizeof(mLightRanges), 0);
    for (const cKRSceneGraphShaderPass& pass : mPasses) hash = CombineShaderHash(hash, pass.hash);
    info.hash = hash;
    mRenderInfo = info;
}

bool cKRSceneGraphShader::IsSupported(const cKRRenderShaderContext& reference, const cKRRenderShaderContext& context,
                                      nKRGraphic4::cIBuffer* const* buffers, nKRGraphic4::cIDevice* device) {
    // Word 2 has to match exactly, whereas light counts may differ within the declared ranges.
    if (reference.words[2] != context.words[2]) return false;
    if (!LightCountsSupported(reference, context)) return false;
    // With no device to ask, compatible contexts are enough.
    if (device == nullptr || !device->IsUsable() || buffers == nullptr || device->GetDeviceState() == nullptr)
        return true;
    return ValidatePasses(device, buffers, context, false);
}

// An entry drawn while this shader is already current skips the restore step, and changed tells
// the draw functions whether the shader has just taken over.
void cKRSceneGraphShader::Render(cKRRenderContext* context, const cKRDisplayListEntry* entry) {
    if (context == nullptr) return;
    const bool changed = context->currentShader != this;
    if (changed) {
        // Only a shader of this class has passes to tell; the type test answers without a
        // reference.
        cIKRSceneGraphShader* previous = context->currentShader;
        void* sameClass = nullptr;
        // The cached flag avoids walking passes that have nothing to restore. Restoring comes
        // before this shader's own draws, so it cannot undo state they set.
        if (previous != nullptr && previous->GetRenderInfo().anyRestoreControllers &&
            previous->QueryInterface(kOwnClassIID, &sameClass) && sameClass != nullptr) {
            for (const cKRSceneGraphShaderPass& pass : static_cast<cKRSceneGraphShader*>(sameClass)->mPasses)
                for (const cKRAutoRef<cIShaderController>& controller : pass.restoreControllers)
                    controller->RestoreState(context);
        }
        context->currentShader = this;
        ++context->shaderChanges;
    }
    context->passes += uint32_t(mPasses.size());
    // Shared by the passes of one entry and back at 0 for the next entry, so a draw function can
    // leave a value for the passes after it.
    int32_t handle = 0;
    for (const cKRSceneGraphShaderPass& pass : mPasses)
        if (pass.draw != nullptr) pass.draw(pass, context, entry, &handle, changed);
}

// The vector itself is left alone, so the pass pointer in the render info stays valid. Controllers
// and textures are told to release their own resources but remain attached to the pass.
void cKRSceneGraphShader::ReleaseDeviceResources() {
    for (cKRSceneGraphShaderPass& pass : mPasses) {
        if (pass.renderer) pass.renderer->ReleaseDeviceResources();
        pass.preprocessProgram.Reset();
        pass.outputDeclaration.Reset();
        pass.stateBlock.Reset();
        pass.inputDeclaration.Reset();
        pass.streamDeclaration.Reset();
        pass.vertexProgram.Reset();
        pass.pixelProgram.Reset();
        for (auto* list : {&pass.preprocessControllers, &pass.dynamicControllers, &pass.controllers})
            for (const cKRAutoRef<cIShaderController>& controller : *list) controller->ReleaseDeviceResources();
        for (const cSGTextureHandle& texture : pass.textures)
            if (cIKRTextureInit* init = texture.GetTexture()) init->ReleaseDeviceResources();
    }
}

// A negative indent counts as 0, and a shader without passes reports layer 0.
void cKRSceneGraphShader::Dump(cIKROStream* stream, int32_t indent) {
    if (stream == nullptr) return;
    const std::string prefix(size_t(indent > 0 ? indent : 0), ' ');
    WriteText(stream, prefix + "Layer:" + std::to_string(mPasses.empty() ? 0 : mPasses.front().layer) +
                          " Passes:" + std::to_string(int32_t(mPasses.size())) + "\n");
    struct sProgram {
        nKRGraphic4::cIShaderProgram* program;
        const char* title;
    };
    for (uint32_t i = 0; i < mPasses.size(); ++i) {
        const cKRSceneGraphShaderPass& pass = mPasses[i];
        const sProgram programs[] = {{pass.preprocessProgram.Get(), " preprocess vertex program disassembly:\n"},
                                     {pass.vertexProgram.Get(), " vertex program disassembly:\n"},
                                     {pass.pixelProgram.Get(), " pixel program disassembly:\n"}};
        for (const sProgram& entry : programs) {
            if (entry.program == nullptr) continue;
            WriteText(stream, prefix + "   Pass " + std::to_string(i) + entry.title);
            cKRString text;
            nKRGraphic4::GetShaderProgramsManager()->Disassemble(&text, entry.program);
            WriteText(stream, text.CStr());
        }
    }
}
