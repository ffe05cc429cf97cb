/*
 * Lets a pass draw a clip-space quad where the entry's own geometry would have been drawn. The
 * substituted entry and the adjusted shader context take their flags word from one helper, so the
 * context a pass is validated for and the one it draws with agree. Equality rests on the type
 * alone, and the hash is therefore a constant.
 */
#include "materials/shaders/KRClipSpaceRectRenderer.h"

#include "framework/com/KRCOM.h"
#include "math/KRHash.h"

cKRClipSpaceRectRenderer::cKRClipSpaceRectRenderer() : mQuad(new cSGClipSpaceQuad) {}

bool cKRClipSpaceRectRenderer::QueryInterface(uint32_t iid, void** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    if (iid == kTypeTestIID) {
        *out = this;
        return true;
    }
    if (iid == cIKRUnknown::kIID || iid == cIKRPassRenderer::kIID || iid == cIKRShareableRenderObject::kIID)
        return KRAnswerInterface<cIKRPassRenderer>(this, out);
    return false;
}

uint32_t cKRClipSpaceRectRenderer::GetHash() { return HashUint32(cIKRPassRenderer::kIID); }

bool cKRClipSpaceRectRenderer::IsEqual(cIKRShareableRenderObject* other) {
    void* same = nullptr;
    return other != nullptr && other->QueryInterface(kTypeTestIID, &same) && same != nullptr;
}

// A missing part or vertex format counts as 0 rather than failing.
uint32_t cKRClipSpaceRectRenderer::QuadFlagsWord(uint32_t renderType) {
    const sGeometryPart* part = mQuad->GetPart(0);
    nKRGraphic4::cIVertexFormat* format = mQuad->GetVertexFormat();
    const auto formatId = format ? static_cast<uint32_t>(format->GetId()) : 0u;
    return cKRRenderShaderContext::MakeFlagsWord(part ? part->GetContextFlags() : 0u, formatId, renderType, 0, 0);
}

const cKRDisplayListEntry* cKRClipSpaceRectRenderer::SubstituteGeometryPart(const cKRDisplayListEntry* part,
                                                                            cKRRenderContext*) {
    if (part == nullptr) return nullptr;
    // The copy lives in a member, so the next call overwrites the entry returned by this one.
    mEntry = *part;
    mEntry.geometry = mQuad.Get();
    mEntry.partIndex = 0;
    mEntry.flags = static_cast<uint16_t>(mEntry.flags | cKRDisplayListEntry::kFlagClippingRequired);
    mEntry.transform = &mIdentity;
    mEntry.lights = nullptr;
    mEntry.context = cKRRenderShaderContext{};
    // Only the viewer render type carries over from the caller's context.
    mEntry.context.words[2] = QuadFlagsWord(part->context.GetRenderType());
    return &mEntry;
}

cKRRenderShaderContext cKRClipSpaceRectRenderer::AdjustRenderShaderContext(const cKRRenderShaderContext& context) {
    cKRRenderShaderContext out;
    out.words[2] = QuadFlagsWord(context.GetRenderType());
    return out;
}
