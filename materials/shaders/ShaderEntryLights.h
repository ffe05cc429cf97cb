#pragma once
#include <cstdint>

struct cKRDisplayListEntry;
struct cKRDisplayListLight;

// The display-list entry's lights as the controllers and the constant bindings read them.
// The entry points at its light list: the lights of types 1 to 11 grouped by ascending type,
// those of type t at positions field t - 1 to field t - 1 of the entry's render shader
// context, with the summed ambient colour just before the list. No read leaves the lights
// the context counts.

// The list and its length (empty for an unlit entry).
struct sShaderEntryLights {
    const cKRDisplayListLight* const* lights = nullptr;
    uint32_t count = 0;
};
sShaderEntryLights ShaderEntryLights(const cKRDisplayListEntry& entry);

// The entry's light of the type at the index counted within the type; null when it has none
// there (a type or index out of range, or a record of another type).
const cKRDisplayListLight* ShaderEntryLight(const cKRDisplayListEntry& entry, int32_t type, int32_t index);

// The summed ambient colour (r, g, b); black for an unlit entry.
void ShaderEntryAmbient(const cKRDisplayListEntry& entry, float out[3]);

// A light of the list in camera space with its light data: the symbols that the light kinds
// of the constant bindings and the fixed-function lights share. Left uninitialised: the
// reader sets every field before the cosines, which only the spot kinds derive.
struct sShaderEntryLight {
    uint32_t type;
    float d[3];  // camera-space z axis (the third column of its light-to-camera 3 x 3 part)
    float p[3];  // camera-space position
    float c[3];  // colour times the diffuse scale
    float s, f, r, a, b;  // specular scale, falloff rate, range, cone angle, penumbra
    float cosOuterHalf;     // cos((a + b) / 2)
    float cosInnerHalf;     // cos(a / 2)
    float cosHalfPenumbra;  // cos(b / 2)
};
// Reads the record's place and its light's data (zeros for a light without, the special
// kinds).
void ShaderReadEntryLight(const cKRDisplayListLight& record, sShaderEntryLight& light);
