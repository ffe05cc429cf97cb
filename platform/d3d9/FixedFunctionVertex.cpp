/*
 * Splits vertex work in two: Prepare resolves the device state and the layout once into matrices,
 * a light list and element indices, and the const methods then apply these to vertices. Process
 * fetches one vertex's elements into a struct and ProcessMany fetches a block column by column,
 * and both hand each vertex to Shade, which calls Light when lighting is on. Pre-transformed
 * blocks skip Shade and go straight into the output through CopyPreTransformed, which has to match
 * it. Prepare must run first, and again whenever the state or the layout changes, since the
 * indices it keeps refer to the element list of the input it was given.
 */
#include "platform/d3d9/FixedFunctionVertex.h"

#include "platform/d3d9/D3D9PipelineConstants.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace {

// Row vector times matrix, so translation sits in row 3 and is scaled by v[3]: points need w = 1
// to be moved, directions w = 0 to be only turned and scaled.
tKRVec4 Apply(const tKRVec4& v, const D3DMATRIX& m) {
    tKRVec4 r{};
    for (int c = 0; c < 4; ++c) r[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
    return r;
}

tKRVec4 Colour(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }

// A zero vector stays zero instead of dividing by zero, and later gives a Lambert term of 0. The
// length covers x, y and z only; w is cleared so that the result is a direction.
tKRVec4 Normalised(tKRVec4 v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int c = 0; c < 3; ++c) v[c] /= length;
    v[3] = 0;
    return v;
}

// Unpacks to r, g, b, a order: 0xFF804000 gives about 0.502, 0.251, 0 and 1.
tKRVec4 ColourOf(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f};
}

}  // namespace

D3DMATRIX KRD3DMultiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

D3DMATRIX KRD3DTransform(const sKRD3DDeviceState& state, uint32_t slot) {
    auto it = state.transforms.find(slot);
    if (it != state.transforms.end()) return it->second;
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    return identity;
}

// Some fields keep old values on the early paths: the matrices when the vertices are
// pre-transformed, the material, ambient and source flags when unlit. Nothing reads them in those
// cases, and new code must test mPreTransformed or mLighting before it does.
void cKRFixedFunctionVertex::Prepare(const sKRD3DDeviceState& state, const cKRVertexInput& input) {
    mPreTransformed = input.PreTransformed();
    // Pre-transformed vertices are neither transformed nor lit.
    if (!mPreTransformed) {
        mWorld = KRD3DTransform(state, D3DTS_WORLD);
        // World applies first, then view, then projection. mWorld is also kept by itself because
        // lighting works in world space.
        mWorldViewProjection = KRD3DMultiply(KRD3DMultiply(mWorld, KRD3DTransform(state, D3DTS_VIEW)),
                                             KRD3DTransform(state, D3DTS_PROJECTION));
    }
    // The first element of each usage the stage reads, found in one walk over the layout.
    const uint8_t positionUsage = input.PreTransformed() ? D3DDECLUSAGE_POSITIONT : D3DDECLUSAGE_POSITION;
    // The low three bits name the coordinate set, 0 to 7. Two stages may name the same set, and
    // both then receive the same element.
    uint8_t sets[kKRRasterTexCoordSets];
    for (uint32_t stage = 0; stage < kKRRasterTexCoordSets; ++stage)
        sets[stage] = uint8_t(state.stageStates[stage][D3DTSS_TEXCOORDINDEX] & 7);
    // The object can be prepared again for another layout, so old indices are dropped. -1 means
    // the layout lacks the element and its default applies.
    mPosition = mNormal = mDiffuse = mSpecular = -1;
    for (int& set : mTexCoords) set = -1;
    const std::vector<sKRVertexInputElement>& elements = input.Elements();
    // Walking backwards lets the earliest duplicate win: with the same usage at elements 2 and 5,
    // 5 is stored first and then overwritten by 2.
    for (int i = int(elements.size()) - 1; i >= 0; --i) {
        const sKRVertexInputElement& e = elements[size_t(i)];
        if (e.usage == positionUsage && e.usageIndex == 0) mPosition = i;
        else if (e.usage == D3DDECLUSAGE_NORMAL && e.usageIndex == 0) mNormal = i;
        else if (e.usage == D3DDECLUSAGE_COLOR && e.usageIndex == 0) mDiffuse = i;
        else if (e.usage == D3DDECLUSAGE_COLOR && e.usageIndex == 1) mSpecular = i;
        if (e.usage != D3DDECLUSAGE_TEXCOORD) continue;
        for (uint32_t stage = 0; stage < kKRRasterTexCoordSets; ++stage)
            if (e.usageIndex == sets[stage]) mTexCoords[stage] = i;
    }
    const auto& rs = state.renderStates;
    mLighting = rs[D3DRS_LIGHTING] != 0 && !input.PreTransformed();
    // Emptied before the unlit return, so lights of an earlier Prepare never linger or pile up.
    mLights.clear();
    if (!mLighting) return;
    mAmbient = ColourOf(rs[D3DRS_AMBIENT]);
    mMaterial = state.material;
    const bool vertexColours = rs[D3DRS_COLORVERTEX] != 0;
    // Requiring a diffuse element here makes an absent vertex colour fall back to the material,
    // not to the white default in sElements.
    mDiffuseFromVertex = vertexColours && rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1 && mDiffuse >= 0;
    mAmbientFromVertex = vertexColours && rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1 && mDiffuse >= 0;
    mEmissiveFromVertex = vertexColours && rs[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1 && mDiffuse >= 0;
    for (const auto& [index, slot] : state.lights) {
        if (!slot.enabled) continue;
        const D3DLIGHT9& l = slot.light;
        // Direction3D-style directions point away from the light; negating once here gives the
        // vector towards it that the dot product in Light needs.
        sLight light{l.Type, Colour(l.Diffuse), Colour(l.Ambient), {l.Position.x, l.Position.y, l.Position.z, 1},
                     Normalised({-l.Direction.x, -l.Direction.y, -l.Direction.z, 0}), l.Range,
                     l.Attenuation0, l.Attenuation1, l.Attenuation2};
        mLights.push_back(light);
    }
}

// Expects a world-space position and a unit normal. Colour sums over the lights; alpha takes no
// part in lighting and comes from the diffuse source alone.
tKRVec4 cKRFixedFunctionVertex::Light(const tKRVec4& worldPosition, const tKRVec4& normal,
                                      const tKRVec4& vertexDiffuse) const {
    const tKRVec4 materialDiffuse = mDiffuseFromVertex ? vertexDiffuse : Colour(mMaterial.Diffuse);
    const tKRVec4 materialAmbient = mAmbientFromVertex ? vertexDiffuse : Colour(mMaterial.Ambient);
    const tKRVec4 emissive = mEmissiveFromVertex ? vertexDiffuse : Colour(mMaterial.Emissive);
    tKRVec4 result{};
    for (int c = 0; c < 3; ++c) result[c] = emissive[c] + mAmbient[c] * materialAmbient[c];
    for (const sLight& light : mLights) {
        tKRVec4 toLight = light.direction;
        float attenuation = 1.0f;
        if (light.type != D3DLIGHT_DIRECTIONAL) {
            tKRVec4 d{light.position[0] - worldPosition[0], light.position[1] - worldPosition[1],
                      light.position[2] - worldPosition[2], 0};
            const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // Out of range, a light adds nothing, its ambient part included.
            if (distance > light.range) continue;
            const float denominator = light.a0 + light.a1 * distance + light.a2 * distance * distance;
            // With a0 = 1, a1 = 0, a2 = 0.25 and distance 2 the denominator is 2 and the light
            // counts half. All-zero factors give full strength rather than a division by zero.
            attenuation = denominator > 0 ? 1.0f / denominator : 1.0f;
            toLight = Normalised(d);
        }
        // A surface facing away gets 0 here, not negative light, but still receives the light's
        // ambient part.
        const float lambert = std::max(0.0f, normal[0] * toLight[0] + normal[1] * toLight[1] + normal[2] * toLight[2]);
        for (int c = 0; c < 3; ++c)
            result[c] += attenuation * (light.ambient[c] * materialAmbient[c] + lambert * light.diffuse[c] * materialDiffuse[c]);
    }
    // Clamped only after the whole sum, so the order of the lights does not decide what saturates.
    for (int c = 0; c < 3; ++c) result[c] = std::clamp(result[c], 0.0f, 1.0f);
    result[3] = std::clamp(materialDiffuse[3], 0.0f, 1.0f);
    return result;
}

// All reads come before Shade, so a failed read leaves out untouched. The normal is fetched only
// when lit, so an unlit vertex cannot fail because of it.
bool cKRFixedFunctionVertex::Process(const cKRVertexInput& input, uint32_t index, sKRRasterVertex* out) const {
    sElements in;
    if (mPosition >= 0 && !input.Read(index, size_t(mPosition), &in.position)) return false;
    if (mDiffuse >= 0 && !input.Read(index, size_t(mDiffuse), &in.diffuse)) return false;
    if (mSpecular >= 0 && !input.Read(index, size_t(mSpecular), &in.specular)) return false;
    if (mLighting && mNormal >= 0 && !input.Read(index, size_t(mNormal), &in.normal)) return false;
    for (uint32_t set = 0; set < kKRRasterTexCoordSets; ++set)
        if (mTexCoords[set] >= 0 && !input.Read(index, size_t(mTexCoords[set]), &in.tex[set])) return false;
    Shade(in, out);
    return true;
}

// Asking for more than kBlock is allowed but yields at most kBlock: 150 vertices take calls of 64,
// 64 and 22.
uint32_t cKRFixedFunctionVertex::ProcessMany(const cKRVertexInput& input, uint32_t first, uint32_t count,
                                             sKRRasterVertex* out) const {
    count = std::min(count, kBlock);
    if (mPreTransformed) return CopyPreTransformed(input, first, count, out);
    static_assert(kKRRasterTexCoordSets == 2, "one column per texture coordinate set");
    // Element by element over the block, each into its own column.
    enum { kPosition, kDiffuse, kSpecular, kNormal, kTex0, kTex1, kColumns };
    const int elements[kColumns] = {mPosition, mDiffuse, mSpecular, mLighting ? mNormal : -1,
                                    mTexCoords[0], mTexCoords[1]};
    // Columns of absent elements are never filled, so the loop below must test the index before it
    // copies from one.
    tKRVec4 columns[kColumns][kBlock];
    uint32_t ready = count;
    // Each read asks only for what the earlier ones delivered, so ready ends at the shortest: if
    // colours stop at 40 of 64, coordinates are read for 40.
    for (int k = 0; k < kColumns; ++k)
        if (elements[k] >= 0) ready = input.ReadMany(first, ready, size_t(elements[k]), columns[k], 1);
    for (uint32_t i = 0; i < ready; ++i) {
        sElements in;
        if (elements[kPosition] >= 0) in.position = columns[kPosition][i];
        if (elements[kDiffuse] >= 0) in.diffuse = columns[kDiffuse][i];
        if (elements[kSpecular] >= 0) in.specular = columns[kSpecular][i];
        if (elements[kNormal] >= 0) in.normal = columns[kNormal][i];
        if (elements[kTex0] >= 0) in.tex[0] = columns[kTex0][i];
        if (elements[kTex1] >= 0) in.tex[1] = columns[kTex1][i];
        Shade(in, &out[i]);
    }
    return ready;
}

uint32_t cKRFixedFunctionVertex::CopyPreTransformed(const cKRVertexInput& input, uint32_t first, uint32_t count,
                                                    sKRRasterVertex* out) const {
    static_assert(std::is_standard_layout_v<sKRRasterVertex> && sizeof(sKRRasterVertex) % sizeof(tKRVec4) == 0,
                  "a vertex is a row of registers");
    static_assert(kKRRasterTexCoordSets == 2, "one register per texture coordinate set");
    constexpr size_t kRegisters = sizeof(sKRRasterVertex) / sizeof(tKRVec4);
    static_assert(kRegisters == 5, "position, two colours and two coordinate sets");
    // Shade copies every register of a pre-transformed vertex as read, and the defaults
    // where the layout has none: here each element is read straight into its register
    // of the output vertices, and then the registers the layout lacks take their defaults,
    // without the columns between.
    const sElements defaults;
    const tKRVec4 blank[kRegisters] = {defaults.position, defaults.diffuse, defaults.specular, defaults.tex[0],
                                       defaults.tex[1]};
    // Same order as blank and as the registers in memory; a new field in the vertex needs an entry
    // in both and in the assertions.
    const int elements[kRegisters] = {mPosition, mDiffuse, mSpecular, mTexCoords[0], mTexCoords[1]};
    static_assert(offsetof(sKRRasterVertex, position) == 0 && offsetof(sKRRasterVertex, diffuse) == 16 &&
                      offsetof(sKRRasterVertex, specular) == 32 && offsetof(sKRRasterVertex, tex) == 48,
                  "the registers in the order of blank");
    uint32_t ready = count;
    size_t missing[kRegisters], missingCount = 0;
    for (size_t k = 0; k < kRegisters; ++k) {
        if (elements[k] < 0) {
            missing[missingCount++] = k;
            continue;
        }
        // Register k starts k x 16 bytes into the first vertex and recurs every 80 bytes, so the
        // second coordinate set (k = 4) begins at byte 64.
        tKRVec4* column = reinterpret_cast<tKRVec4*>(out) + k;
        ready = input.ReadMany(first, ready, size_t(elements[k]), column, kRegisters);
    }
    // Register by register down the block (which stays in the first-level cache), so that
    // each default is one store per vertex and not a lookup of which registers lack one.
    for (size_t j = 0; j < missingCount; ++j) {
        // Defaults wait until every read is done, because only then is ready final.
        const tKRVec4 value = blank[missing[j]];
        tKRVec4* to = reinterpret_cast<tKRVec4*>(out) + missing[j];
        for (uint32_t i = 0; i < ready; ++i, to += kRegisters) *to = value;
    }
    return ready;
}

// Takes the elements by value because it overwrites w and the diffuse colour on the way.
void cKRFixedFunctionVertex::Shade(sElements in, sKRRasterVertex* out) const {
    if (mPreTransformed) {
        out->position = in.position;  // screen x, y, z and the reciprocal of w
    } else {
        // Whatever w the stream held is replaced, so translation applies in full. The lighting
        // below relies on this too when it moves the position to world space.
        in.position[3] = 1.0f;
        out->position = Apply(in.position, mWorldViewProjection);
    }
    if (mLighting) {
        // Keeps the world translation out of the normal. Normalising afterwards removes a uniform
        // scale: (0, 0, 1) scaled to (0, 0, 2) returns to (0, 0, 1).
        in.normal[3] = 0;
        in.diffuse = Light(Apply(in.position, mWorld), Normalised(Apply(in.normal, mWorld)), in.diffuse);
    }
    out->diffuse = in.diffuse;
    out->specular = in.specular;
    for (uint32_t set = 0; set < kKRRasterTexCoordSets; ++set) out->tex[set] = in.tex[set];
}
