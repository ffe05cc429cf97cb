/*
 * Collects a material's shader description through setters that mostly address a pass by index.
 * Pass setters go through PassAt, which creates missing passes, while queries use ExistingPass and
 * leave the description as it is. A pass setter given an index outside the range does nothing and
 * reports nothing. Controllers are kept in the order they were added, and a search stops at the
 * first that answers the requested interface.
 */
#include "materials/shaders/KRMaterialShaderSet.h"

namespace {

// Empty entries are skipped, since the add methods do not refuse a null controller. What out
// receives is decided by the controller's own QueryInterface.
bool FindIn(const std::vector<cKRAutoRef<cIShaderController>>& list, uint32_t iid, void** out) {
    for (const cKRAutoRef<cIShaderController>& controller : list)
        if (controller && controller->QueryInterface(iid, out)) return true;
    return false;
}

}  // namespace

bool cKRMaterialShaderSet::QueryInterface(uint32_t iid, void** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    if (iid != cIKRUnknown::kIID && iid != cIKRMaterialShaderSet::kIID) return false;
    return KRAnswerInterface<cIKRMaterialShaderSet>(this, out);
}

// The clone starts from a copy of the whole description, so passes added to one set afterwards do
// not show up in the other. If iid is not answered, the copy goes away with its local reference.
bool cKRMaterialShaderSet::Clone(uint32_t iid, void** out) {
    if (out == nullptr) return false;
    cKRAutoRef<cKRMaterialShaderSet> copy(new cKRMaterialShaderSet);
    copy->mDescription = mDescription;
    return copy->QueryInterface(iid, out);
}

// Setting pass 3 of a set that has one pass resizes the list to 4, leaving passes 1 and 2 with
// default contents. Growth may move the passes, so the returned pointer is good only until the
// list next grows.
cKRShaderPassDescription* cKRMaterialShaderSet::PassAt(int32_t pass) {
    if (pass < 0 || pass >= kMaxPasses) return nullptr;
    if (size_t(pass) >= mDescription.passes.size()) mDescription.passes.resize(size_t(pass) + 1);
    return &mDescription.passes[size_t(pass)];
}

cKRShaderPassDescription* cKRMaterialShaderSet::ExistingPass(int32_t pass) {
    if (pass < 0 || size_t(pass) >= mDescription.passes.size()) return nullptr;
    return &mDescription.passes[size_t(pass)];
}

void cKRMaterialShaderSet::SetPassRenderer(int32_t pass, cIKRPassRenderer* renderer) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->renderer = renderer;
}

void cKRMaterialShaderSet::SetPreprocessVertexProgram(int32_t pass, nKRGraphic4::cIVertexProgram* program) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->preprocessVertexProgram = program;
}

void cKRMaterialShaderSet::SetOutputVertexFormat(int32_t pass, nKRGraphic4::cIVertexFormat* format) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->outputVertexFormat = format;
}

void cKRMaterialShaderSet::AddPreprocessController(int32_t pass, cIShaderController* controller) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->preprocessControllers.emplace_back(controller);
}

void cKRMaterialShaderSet::AddPassController(int32_t pass, cIShaderController* controller) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->passControllers.emplace_back(controller);
}

void cKRMaterialShaderSet::AddShaderController(cIShaderController* controller) {
    mDescription.shaderControllers.emplace_back(controller);
}

void cKRMaterialShaderSet::AddPassState(int32_t pass, const nKRGraphic4::cStateValue& state) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->passStates.Add(state);
}

void cKRMaterialShaderSet::AddShaderState(const nKRGraphic4::cStateValue& state) { mDescription.shaderStates.Add(state); }

void cKRMaterialShaderSet::SetPassTexture(int32_t pass, uint32_t stage, const char* textureName,
                                          uint32_t bufferIndex) {
    // Tested before PassAt, so a bad stage does not create the pass.
    if (stage >= kShaderTextureStages) return;
    if (cKRShaderPassDescription* p = PassAt(pass)) {
        p->samplers[stage].texture = cSGTextureHandle(textureName);
        p->samplers[stage].bufferIndex = bufferIndex;
    }
}

void cKRMaterialShaderSet::SetVertexProgram(int32_t pass, nKRGraphic4::cIVertexProgram* program) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->vertexProgram = program;
}

void cKRMaterialShaderSet::SetPixelProgram(int32_t pass, nKRGraphic4::cIPixelProgram* program) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->pixelProgram = program;
}

void cKRMaterialShaderSet::SetUseGeomVertexDataState(int32_t pass, bool on) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->useGeomVertexDataState = on;
}

void cKRMaterialShaderSet::SetModifiedEachFrameHint(int32_t pass, bool on) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->modifiedEachFrameHint = on;
}

void cKRMaterialShaderSet::SetRenderEachFrame(int32_t pass, bool on) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->renderEachFrame = on;
}

void cKRMaterialShaderSet::SetClipAlways(int32_t pass, bool on) {
    if (cKRShaderPassDescription* p = PassAt(pass)) p->clipAlways = on;
}

// The type comes back unchanged even when it is out of range and nothing was stored. A negative
// min declares no range: the shader then wants the light count to equal that of its reference
// context.
uint32_t cKRMaterialShaderSet::SetLightRange(uint32_t lightType, int32_t min, int32_t max) {
    if (lightType < kShaderLightTypes) mDescription.lightRanges[lightType] = {min, max};
    return lightType;
}

bool cKRMaterialShaderSet::FindPreprocessController(int32_t pass, uint32_t iid, void** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    // A pass that was never created is reported as not found, with *out already null.
    const cKRShaderPassDescription* p = ExistingPass(pass);
    return p != nullptr && FindIn(p->preprocessControllers, iid, out);
}

bool cKRMaterialShaderSet::FindPassController(int32_t pass, uint32_t iid, void** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    const cKRShaderPassDescription* p = ExistingPass(pass);
    return p != nullptr && FindIn(p->passControllers, iid, out);
}

bool cKRMaterialShaderSet::FindShaderController(uint32_t iid, void** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    return FindIn(mDescription.shaderControllers, iid, out);
}

cIKRTextureInit* cKRMaterialShaderSet::GetPassTexture(int32_t pass, uint32_t stage) {
    const cKRShaderPassDescription* p = ExistingPass(pass);
    if (p == nullptr || stage >= kShaderTextureStages) return nullptr;
    return p->samplers[stage].texture.GetTexture();
}
