/*
 * Finds an entry's lights by type and index and unpacks a light's placement and shader data. The
 * lookup relies on the context's running end positions: a type's group starts where the previous
 * type's group ends.
 */
#include "materials/shaders/ShaderEntryLights.h"

#include "materials/displaylist/KRDisplayListLights.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/resources/ILight.h"
#include "scenegraph/resources/IStandardLight.h"

#include <cstring>

namespace {
constexpr uint32_t kEntryLightsDataCount = 8;
}  // namespace

sShaderEntryLights ShaderEntryLights(const cKRDisplayListEntry& entry) {
    if (entry.lights == nullptr) return {};
    // The end position of the last type is also the length of the whole list.
    return {KRLightListLights(entry.lights), entry.context.GetLightField(kKRLastLightType)};
}

const cKRDisplayListLight* ShaderEntryLight(const cKRDisplayListEntry& entry, int32_t type, int32_t index) {
    if (type < 0 || uint32_t(type) > kKRLastLightType || index < 0) return nullptr;
    const uint32_t t = uint32_t(type);
    if (uint32_t(index) >= entry.context.GetLightCount(t)) return nullptr;
    const sShaderEntryLights list = ShaderEntryLights(entry);
    // Type 0 has no field before it. With fields 0, 2, 5 for types 0 to 2, type 2 at index 1 is at
    // position 2 + 1 = 3.
    const uint32_t first = t == 0 ? 0 : entry.context.GetLightField(t - 1);
    const uint32_t at = first + uint32_t(index);
    // This also covers an unlit entry, whose null list has count 0.
    if (at >= list.count) return nullptr;
    const cKRDisplayListLight* record = list.lights[at];
    return record != nullptr && record->type == t ? record : nullptr;
}

void ShaderEntryAmbient(const cKRDisplayListEntry& entry, float out[3]) {
    if (entry.lights == nullptr) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    std::memcpy(out, KRLightListAmbient(entry.lights), 3 * sizeof(float));
}

void ShaderReadEntryLight(const cKRDisplayListLight& record, sShaderEntryLight& light) {
    light.type = record.type;
    const Matrix3f& m = record.transform.matrix;
    for (int i = 0; i < 3; ++i) light.d[i] = m.At(i, 2);
    light.p[0] = record.transform.translation.x;
    light.p[1] = record.transform.translation.y;
    light.p[2] = record.transform.translation.z;
    // Stays all zero when the record has no light or the light has no standard interface.
    float data[kEntryLightsDataCount] = {};
    if (cIStandardLight* standard = record.light ? record.light->GetStandardLight() : nullptr)
        standard->GetShaderParameters(data, nullptr);
    std::memcpy(light.c, data, sizeof light.c);
    light.s = data[3];
    light.f = data[4];
    light.r = data[5];
    light.a = data[6];
    light.b = data[7];
}
