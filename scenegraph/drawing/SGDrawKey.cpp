#include "scenegraph/drawing/SGDrawKey.h"

#include "framework/text/KRString.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "scenegraph/debug/SGLightTypeNames.h"

#include <algorithm>
#include <cstdio>

namespace {

// Flag names of word 2's bits 0 to 2, in printing order.
constexpr const char* kDrawKeyFlagNames[] = {"hwvp", "skin", "morph"};
constexpr uint32_t kDrawKeyFlagCount = 3;
constexpr uint32_t kLastLightKind = kDrawKeyLightKinds - 1;

void AppendFormatted(std::string* out, const char* format, auto... values) {
    char buffer[96];  // a light kind's name and two numbers at most
    const int written = std::snprintf(buffer, sizeof buffer, format, values...);
    if (written > 0) out->append(buffer, std::min(static_cast<size_t>(written), sizeof buffer - 1));
}

std::string VertexFormatName(uint32_t index) {
    nKRGraphic4::cIVertexFormat* format = nKRGraphic4::GetVertexFormatRegistry()->GetFormat(index);
    if (format == nullptr) return "?";
    cKRString text;
    format->ToText(&text);
    return text.CStr();
}

void AppendFlags(std::string* out, uint32_t flags) {
    if ((flags & cKRRenderShaderContext::kLowFlagMask) == 0) return;
    out->append(" flags:");
    bool first = true;
    for (uint32_t bit = 0; bit < kDrawKeyFlagCount; ++bit) {
        if ((flags & (1u << bit)) == 0) continue;
        if (!first) out->append("|");
        out->append(kDrawKeyFlagNames[bit]);
        first = false;
    }
}

// Kind 0 (ambient) is never listed but stays in the remainder, so the last listed kind
// keeps its comma when ambient lights are present.
void AppendLights(std::string* out, const cKRRenderShaderContext& key) {
    int32_t remaining = static_cast<int32_t>(key.GetLightField(kLastLightKind));
    if (remaining == 0) return;
    out->append(" lights:");
    for (uint32_t kind = 1; kind <= kLastLightKind; ++kind) {
        const int32_t count =
            static_cast<int32_t>(key.GetLightField(kind)) - static_cast<int32_t>(key.GetLightField(kind - 1));
        if (count == 0) continue;
        remaining -= count;
        AppendFormatted(out, "%s %d%s", GetLightTypeName(kind), count, remaining != 0 ? "," : "");
    }
}

}  // namespace

uint32_t MakeDrawKeyFlags(const sGeometryPart& part, uint32_t renderType) {
    const uint32_t formatIndex = part.vertexFormat != nullptr ? static_cast<uint32_t>(part.vertexFormat->GetId()) : 0;
    return cKRRenderShaderContext::MakeFlagsWord(part.GetContextFlags(), formatIndex, renderType, 0, 0);
}

void DescribeDrawKey(std::string* out, const cKRRenderShaderContext& key) {
    out->clear();
    // The format's text may be long: appended whole, not through the bounded buffer.
    out->append("vf:");
    out->append(VertexFormatName(key.GetVertexFormatIndex()));
    AppendFormatted(out, " vrt:%d tfs:%d morphs:%d", int(key.GetRenderType()), int(key.GetPoseCount()),
                    int(key.GetMorphCount()));
    AppendFlags(out, key.words[2]);
    AppendLights(out, key);
}
