/*
 * Supplies the helpers that controllers share for reading an entry's attribute data and node
 * colour, packing colours and evaluating waves. Missing data never stops a draw: it leads to empty
 * data, a white colour or a source's constant.
 */
#include "materials/shaders/ShaderControllerParameters.h"

#include "framework/com/KRTypedValue.h"
#include "framework/log/BQDebugMessage.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/IRenderableNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"

#include <cmath>

namespace {
constexpr char kShaderParametersLogGroup[] = "Shader validation";
constexpr int32_t kShaderParametersLogError = 2;
constexpr int32_t kShaderParametersLogLevel = 8;
constexpr float kShaderParametersByteScale = 256.0f;
constexpr uint32_t kShaderParametersByteMax = 255;
constexpr float kShaderParametersTwoPi = 6.28318530717958647692f;
}  // namespace

sShaderAttributeData ShaderControllerAttributeData(const cKRDisplayListEntry* entry) {
    sShaderAttributeData data;
    // A zero part word means the entry has no attribute data; the returned view is then empty and
    // sources use their constants. The view does not own the bytes it points to.
    if (entry == nullptr || entry->partWord == 0) return data;
    data.bytes = reinterpret_cast<const uint8_t*>(entry->partWord);
    data.size = entry->partDataSize;
    return data;
}

void ShaderControllerReportRefusedRead(const sShaderAttributeData& data, uint32_t controller, bool* reported) {
    if (data.refusedOffset < 0 || *reported) return;
    *reported = true;
    cBQDebugMessage(kShaderParametersLogLevel, __FILE__, __LINE__)
        .Log(kShaderParametersLogGroup, kShaderParametersLogError,
             "shader controller %08x: material attribute offset %d + %u bytes exceeds the entry's %u bytes of "
             "attribute data; its constant is used\n",
             controller, data.refusedOffset, data.refusedBytes, data.size);
}

void ShaderEntryNodeColor(const cKRDisplayListEntry* entry, int32_t index, float out[kShaderColorRecordCount]) {
    // White is set beforehand and the result of GetAttribute is not looked at, so a failed query
    // must leave the colour alone for the fallback to hold.
    cKRTypedFloat4 color(1.0f, 1.0f, 1.0f, 1.0f);
    cIRenderableNode* node = entry && entry->instance ? entry->instance->node : nullptr;
    if (node != nullptr && index >= 0) node->GetAttribute(&color, kShapeColor, uint32_t(index));
    std::memcpy(out, color.values, sizeof color.values);
}

uint32_t ShaderColorByte(float component) {
    const float scaled = component * kShaderParametersByteScale;
    if (!(scaled > 0.0f)) return 0;  // negative and not-a-number
    // Clamping before the rounding keeps 256 out of the byte and large or infinite input away from
    // lround. An input of 0.5 gives 128, 0.1 gives 25.6 and so 26, and 1.0 gives 255.
    if (scaled >= static_cast<float>(kShaderParametersByteMax)) return kShaderParametersByteMax;
    return static_cast<uint32_t>(std::lround(scaled));
}

// For example, alpha 1, red 0.5, green 0 and blue 0.25 pack to 0xFF800040. The clamp in
// ShaderColorByte keeps a component from spilling into its neighbour.
uint32_t ShaderPackARGB(float alpha, float red, float green, float blue) {
    return ShaderColorByte(alpha) << 24 | ShaderColorByte(red) << 16 | ShaderColorByte(green) << 8 |
           ShaderColorByte(blue);
}

float ShaderWave(int32_t type, float frequency, float phase, float time) {
    // One unit of d is one full cycle, and floor keeps the fraction in range for negative d too:
    // -0.25 becomes 0.75. At d = 1.25 the sawtooth gives 0.25, the triangle 0.5 and the sine 1.
    // The triangle starts a cycle at 1 and reaches 0 halfway.
    const float d = frequency * time + phase;
    switch (type) {
        case 0: return d - std::floor(d);
        case 1: return std::fabs(d - std::floor(d) - 0.5f) * 2.0f;
        case 2: return (std::sin(kShaderParametersTwoPi * d) + 1.0f) * 0.5f;
        default: return 0.0f;
    }
}
