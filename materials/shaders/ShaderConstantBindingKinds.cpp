// The 39 constant-binding kinds: what each writes from the render context and the
// display-list entry, for float and integer register files alike.
#include "materials/displaylist/KRDisplayListLights.h"
#include "materials/shaders/ShaderControllerBindConstants.h"
#include "math/KRRigidTransform.h"
#include "math/KRTruncation.h"
#include "scenegraph/nodes/IRenderableNode.h"
#include "scenegraph/resources/IEffectLights.h"

#include "materials/shaders/ShaderControllerParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

constexpr uint32_t kBindingKindsComponents = 4;
// Also the byte Clear writes into every register's mask, so a cleared register counts as fully
// written.
constexpr uint8_t kBindingKindsWholeRegister = 0xf;  // a register's four component bits
constexpr uint32_t kBindingKindsTransformRows = 3;
constexpr uint32_t kBindingKindsMatrixRows = 4;
// Kind 26 gives each light one slot in every plane, so this is the plane length as well as the
// most lights it takes.
constexpr uint32_t kBindingKindsLightData2Room = 8;
constexpr uint32_t kBindingKindsTextureLightRows = 4;
// Two registers for each of the three standard light types.
constexpr uint32_t kBindingKindsLoopRegisters = 6;
constexpr float kBindingKindsDepthOffsetScale = -1.0f / 32768.0f;
// Light types of the light lists.
constexpr uint32_t kBindingKindsDirectional = 1;
constexpr uint32_t kBindingKindsPoint = 2;
constexpr uint32_t kBindingKindsSpot = 3;
constexpr uint32_t kBindingKindsEnvironmentCube = 4;
constexpr uint32_t kBindingKindsLinearFog = 5;

// Writes into the binding's own 4n components and never beyond them. Float files take every
// value as it is; integer files truncate values and copy matrix terms as bit patterns.
struct sBindingFloatWriter {
    float* out;
    // Counted in components, not registers: a binding of 3 registers has a limit of 12.
    uint32_t limit;
    void Put(uint32_t i, float v) const {
        // A component beyond the binding is dropped silently, so a kind with a fixed layout can
        // run against a shorter binding.
        if (i < limit) out[i] = v;
    }
    void Bits(uint32_t i, float v) const { Put(i, v); }
    // count terms from i on as they are, in one copy when they are all the binding's.
    void CopyBits(uint32_t i, const float* from, uint32_t count) const {
        // All or nothing: a copy that would pass the limit writes no term at all. The sum is taken
        // in 64 bits so that a large i cannot wrap round and pass the check.
        if (count != 0 && uint64_t(i) + count <= limit) std::memcpy(out + i, from, size_t(count) * sizeof(float));
    }
    // A binding of count 0 may have no area at all.
    void Clear() const {
        if (limit != 0) std::memset(out, 0, size_t(limit) * sizeof(float));
    }
    // Four components from i on; the caller checked that they are the binding's.
    void Put4Unchecked(uint32_t i, float x, float y, float z, float v) const {
        out[i] = x;
        out[i + 1] = y;
        out[i + 2] = z;
        out[i + 3] = v;
    }
    // A transform row: three terms as they are, the translation as a value (checked by the caller).
    void RowUnchecked(uint32_t i, const float terms[3], float translation) const {
        Put4Unchecked(i, terms[0], terms[1], terms[2], translation);
    }
};
// Offers the same calls as the float writer, so each kind is written once as a template. Values
// lose their fraction here, while matrix terms keep their float bits.
struct sBindingIntegerWriter {
    int32_t* out;
    uint32_t limit;
    void Put(uint32_t i, float v) const {
        if (i < limit) out[i] = KRTruncateToInt32(v);
    }
    void Bits(uint32_t i, float v) const {
        if (i < limit) std::memcpy(&out[i], &v, sizeof v);
    }
    // Matrix terms go as their bit patterns: the same copy as a float file's.
    void CopyBits(uint32_t i, const float* from, uint32_t count) const {
        if (count != 0 && uint64_t(i) + count <= limit) std::memcpy(out + i, from, size_t(count) * sizeof(float));
    }
    void Clear() const {
        if (limit != 0) std::memset(out, 0, size_t(limit) * sizeof(int32_t));
    }
    void Put4Unchecked(uint32_t i, float x, float y, float z, float v) const {
        out[i] = KRTruncateToInt32(x);
        out[i + 1] = KRTruncateToInt32(y);
        out[i + 2] = KRTruncateToInt32(z);
        out[i + 3] = KRTruncateToInt32(v);
    }
    // The two halves of a row differ: a matrix term of 1.0 is stored as the pattern 0x3f800000,
    // but a translation of 2.75 is stored as the integer 2.
    void RowUnchecked(uint32_t i, const float terms[3], float translation) const {
        std::memcpy(&out[i], terms, 3 * sizeof(float));
        out[i + 3] = KRTruncateToInt32(translation);
    }
};

using sBindingLight = sShaderEntryLight;

float BindingKindsCosOuterHalf(const sBindingLight& l) { return l.cosOuterHalf; }
float BindingKindsCosInnerHalf(const sBindingLight& l) { return l.cosInnerHalf; }

// Relies on the three standard types being the consecutive numbers 1 to 3; the slot arithmetic of
// kind 38 relies on it too.
bool BindingKindsIsStandard(uint32_t type) { return type >= kBindingKindsDirectional && type <= kBindingKindsSpot; }

void BindingKindsSetCosines(sBindingLight& light) {
    // Only spot lights use the cosines.
    const bool spot = light.type == kBindingKindsSpot;
    // With a = 1.0 and b = 0.2 the three cosines are cos(0.6) = 0.825, cos(0.5) = 0.878 and
    // cos(0.1) = 0.995. Other types get 1.0, so the fields hold a defined value whatever the type.
    light.cosOuterHalf = spot ? std::cos((light.a + light.b) * 0.5f) : 1.0f;
    light.cosInnerHalf = spot ? std::cos(light.a * 0.5f) : 1.0f;
    light.cosHalfPenumbra = spot ? std::cos(light.b * 0.5f) : 1.0f;
}

// Bit for bit: equal reads make equal registers (NaN included).
bool BindingKindsSameLights(const sShaderBindingLights& a, const sShaderBindingLights& b) {
    // Items past the count are leftovers of earlier reads and take no part. The compare below
    // covers only the leading bytes of each light, because it runs before the new lights have been
    // given their cosines.
    if (a.count != b.count) return false;
    for (uint32_t i = 0; i < a.count; ++i)
        if (std::memcmp(&a.items[i], &b.items[i], kShaderBindingLightReadBytes) != 0) return false;
    return true;
}

// Calls f(light) for every standard light, in list order, until f answers false.
template <class tF>
void BindingKindsForEachStandard(const sShaderBindingLights& lights, tF&& f) {
    // No type test is needed here, as ReadStandardLights puts only standard types into the list. A
    // callback that skips a light must still answer true, or the lights after it are lost.
    for (uint32_t i = 0; i < lights.count; ++i)
        if (!f(lights.items[i])) return;
}

// Always inlined: the light kinds write registers in their innermost loops.
template <class tW>
[[gnu::always_inline]] inline void BindingKindsPut4(const tW& w, uint32_t reg, float x, float y, float z, float v) {
    // Turns a register number into a component index: register 3 starts at component 12.
    const uint32_t i = reg * kBindingKindsComponents;
    // The limit is a whole number of registers: one check covers the four components.
    if (i < w.limit) w.Put4Unchecked(i, x, y, z, v);
}
template <class tW>
[[gnu::always_inline]] inline void BindingKindsPut3(const tW& w, uint32_t reg, const float v[3], float last) {
    BindingKindsPut4(w, reg, v[0], v[1], v[2], last);
}

// Rows of a transform: the 3 x 3 terms as they are (as patterns in integer files), the
// translation as a value.
template <class tW>
void BindingKindsTransformRows(const tW& w, const cKRTransform& t, uint32_t n) {
    const float translation[3] = {t.translation.x, t.translation.y, t.translation.z};
    // A transform has three rows, so a binding of four or more registers keeps whatever its later
    // registers held.
    const uint32_t rows = std::min(n, kBindingKindsTransformRows);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t i = r * kBindingKindsComponents;
        // The limit is whole registers: one check covers the row.
        if (i < w.limit) w.RowUnchecked(i, &t.matrix.m[3 * r], translation[r]);
    }
}
// At most the binding's n rows: one checked copy.
template <class tW>
void BindingKindsMatrixRows(const tW& w, const Matrix4f& m, uint32_t n) {
    // Clamping to n keeps the copy within the limit, which matters because CopyBits would
    // otherwise write nothing instead of the rows that fit. Registers after the fourth are left
    // alone.
    w.CopyBits(0, m.m.data(), std::min(n, kBindingKindsMatrixRows) * kBindingKindsComponents);
}

// Gives the first of the entry's transforms; for geometry with bones the same pointer is an array,
// which the pose kinds index. The identity is static so that a reference to it outlives the call.
const cKRTransform& BindingKindsGeomToCamera(const cKRDisplayListEntry& entry) {
    static const cKRTransform identity;
    return entry.transform ? *entry.transform : identity;
}

Matrix4f BindingKindsGeomToClip(const cKRRenderContext& context, const cKRDisplayListEntry& entry) {
    Matrix4f geom;
    BindingKindsGeomToCamera(entry).GetMatrix4(geom);
    Matrix4f out;
    // Multiply takes the step that is applied first as its first operand: geometry to camera, then
    // camera to clip. The other products here follow the same order.
    Matrix4f::Multiply(out, geom, context.projection);
    return out;
}

// Starts from the node's world transform and not from the entry's camera-space one, since the view
// may be another context's. An entry without an instance or node uses the default-constructed
// transform, and a context without a parent uses its own globalToClip.
Matrix4f BindingKindsGeomToClipFromParent(const cKRRenderContext& context, const cKRDisplayListEntry& entry) {
    cKRRigidTransform world;
    cIRenderableNode* node = entry.instance ? entry.instance->node : nullptr;
    if (node != nullptr) node->GetWorldRigidTransform(&world);
    Matrix4f worldMatrix;
    world.GetMatrix4(worldMatrix);
    const cKRRenderContext& view = context.parent ? *context.parent : context;
    Matrix4f out;
    Matrix4f::Multiply(out, worldMatrix, view.globalToClip);
    return out;
}

// The inverse of a view matrix, from the cache when it holds the same matrix bit for bit
// (one block compare; the same bits invert to the same inverse).
const Matrix4f& BindingKindsCachedInverse(sShaderBindingCache::sInverse* cache, const Matrix4f& m) {
    // The compare is on bits, so 0.0 and -0.0 count as different and merely cost another
    // inversion. Each slot holds one matrix, so the returned reference keeps its contents only
    // until the same slot is asked for a different one.
    if (cache->valid && std::memcmp(cache->matrix.m.data(), m.m.data(), sizeof m.m) == 0) return cache->inverse;
    cache->matrix = m;
    Matrix4f::Invert(cache->inverse, m);
    cache->valid = true;
    return cache->inverse;
}

// Kind 11: (camera-to-clip x geometry-to-camera)^-1 = geometry-to-camera^-1 x clip-to-camera,
// the first an affine inverse, the second the view's cached one.
Matrix4f BindingKindsClipToGeom(const cKRRenderContext& context, const cKRTransform& cameraToGeom,
                                sShaderBindingCache* cache) {
    Matrix4f geom;
    cameraToGeom.GetMatrix4(geom);
    Matrix4f out;
    // Clip to camera comes first, then camera to geometry. Only the affine part changes from entry
    // to entry, so entries drawn with one projection share a single general 4 x 4 inversion.
    Matrix4f::Multiply(out, BindingKindsCachedInverse(&cache->projection, context.projection), geom);
    return out;
}

// Kinds 0-14.
template <class tW>
void BindingKindsMatrix(const tW& w, const sShaderConstantBinding& b, const cKRRenderContext& context,
                        const cKRDisplayListEntry& entry, cShaderConstantBindingEvaluator& evaluator) {
    // Projection and globalToClip have a slot each, so bindings that alternate between the two
    // inverses do not push each other out.
    sShaderBindingCache* cache = evaluator.Cache();
    const uint32_t n = b.count;
    switch (b.kind) {
    case kBindGeomToCamera: BindingKindsTransformRows(w, BindingKindsGeomToCamera(entry), n); return;
    case kBindCameraToGeom: BindingKindsTransformRows(w, evaluator.CameraToGeom(), n); return;
    // The context holds the camera transform and its inverse, so neither direction needs an
    // inversion here.
    case kBindGlobalToCamera: BindingKindsTransformRows(w, context.inverseCameraTransform, n); return;
    case kBindCameraToGlobal: BindingKindsTransformRows(w, context.cameraTransform, n); return;
    case kBindGeomToGlobal:
    case kBindGlobalToGeom: {
        // Made here only: a transform starts as an identity, work the other kinds need not do.
        cKRTransform t = BindingKindsGeomToCamera(entry);
        // Camera to global is applied after geometry to camera. The inversion has to follow the
        // composition, because it turns the whole path round and gives global to geometry.
        t.Compose(context.cameraTransform);
        if (b.kind == kBindGlobalToGeom) t.Invert();
        BindingKindsTransformRows(w, t, n);
        return;
    }
    // Uses the same cache slot as kBindClipToGeom, so whichever of the two comes first pays for
    // the inversion.
    case kBindClipToCamera:
        BindingKindsMatrixRows(w, BindingKindsCachedInverse(&cache->projection, context.projection), n);
        return;
    case kBindCameraToClip: BindingKindsMatrixRows(w, context.projection, n); return;
    case kBindClipToViewTarget: BindingKindsMatrixRows(w, context.adjustment, n); return;
    case kBindGeomToClip: BindingKindsMatrixRows(w, BindingKindsGeomToClip(context, entry), n); return;
    case kBindGeomToClipFromParentView:
        BindingKindsMatrixRows(w, BindingKindsGeomToClipFromParent(context, entry), n);
        return;
    case kBindClipToGeom:
        BindingKindsMatrixRows(w, BindingKindsClipToGeom(context, evaluator.CameraToGeom(), cache), n);
        return;
    case kBindGlobalToClip: BindingKindsMatrixRows(w, context.globalToClip, n); return;
    case kBindClipToGlobal:
        BindingKindsMatrixRows(w, BindingKindsCachedInverse(&cache->globalToClip, context.globalToClip), n);
        return;
    case kBindCameraToClipWithDepthOffset: {
        // Works on a copy, since the context's projection serves the other bindings and is also
        // the key of the cached inverse.
        Matrix4f m = context.projection;
        // The immediate value scales the offset: with data[0] = 2 and a term (3, 1) of 1, the term
        // (2, 1) changes by -2/32768, about -0.000061. A value of 0 leaves the projection as it
        // is.
        m.At(2, 1) += b.data[0] * kBindingKindsDepthOffsetScale * m.At(3, 1);
        BindingKindsMatrixRows(w, m, n);
        return;
    }
    default: return;
    }
}

// Kinds 15 and 16: the poses of the entry's part, 3 registers each.
template <class tW>
void BindingKindsPoses(const tW& w, const sShaderConstantBinding& b, const cKRDisplayListEntry& entry) {
    // Without a transform, a geometry or a bone list nothing is written, and the registers keep
    // what the caller had in them.
    if (entry.transform == nullptr || entry.geometry == nullptr) return;
    const sGeometryPart* part = entry.geometry->GetPart(entry.partIndex);
    const sGeometryDescription* description = entry.geometry->GetDescription();
    if (part == nullptr || part->boneIndices == nullptr || description == nullptr) return;
    // Only whole poses are written: a binding of 10 registers has room for 10 / 3 = 3 poses and
    // its last register stays untouched. The part's own bone count bounds the read of boneIndices.
    const uint32_t k = std::min({entry.context.GetPoseCount(), b.count / kBindingKindsTransformRows, part->boneCount});
    for (uint32_t j = 0; j < k; ++j) {
        // The part numbers its bones from 0; boneIndices translates that into an index into the
        // geometry's transforms. Pose j goes to register 3j whichever bone it comes from.
        const uint32_t bone = part->boneIndices[j];
        // A bone index beyond the geometry's transforms would read past them.
        if (bone >= description->boneCount) return;
        const cKRTransform& pose = entry.transform[bone];
        const uint32_t reg = j * kBindingKindsTransformRows;
        if (b.kind == kBindPosesToCamera) {
            // A writer moved on to the pose's first register, because BindingKindsTransformRows
            // starts at component 0. The limit shrinks by the same amount and cannot wrap, as k
            // leaves room for three registers per pose.
            const tW rows{w.out + size_t(reg) * kBindingKindsComponents, w.limit - reg * kBindingKindsComponents};
            BindingKindsTransformRows(rows, pose, kBindingKindsTransformRows);
            continue;
        }
        // The packed form keeps matrix rows 0 and 1 and puts the translation in the third
        // register, leaving out matrix row 2. Pose 1 fills components 12-14, 16-18 and 20-22; the
        // fourth component of each register is not written. Put is used for the terms, so integer
        // files truncate them here instead of keeping their bits.
        for (uint32_t r = 0; r < 2; ++r)
            for (uint32_t c = 0; c < 3; ++c)
                w.Put((reg + r) * kBindingKindsComponents + c, pose.matrix.At(int(r), int(c)));
        const uint32_t last = (reg + 2) * kBindingKindsComponents;
        w.Put(last, pose.translation.x);
        w.Put(last + 1, pose.translation.y);
        w.Put(last + 2, pose.translation.z);
    }
}

template <class tW>
void BindingKindsFog(const tW& w, const cKRDisplayListEntry& entry) {
    // Only the entry's first linear fog light counts. Without one, or when the light does not
    // offer the fog interface, the register becomes (0, 0, 0, 1).
    const cKRDisplayListLight* record = ShaderEntryLight(entry, kBindingKindsLinearFog, 0);
    cKRAutoRef<cILinearFogLight> fog;
    if (record == nullptr || record->light == nullptr ||
        !record->light->QueryInterface(cILinearFogLight::kIID, fog.ReceiveVoid()) || !fog)
        return BindingKindsPut4(w, 0, 0.0f, 0.0f, 0.0f, 1.0f);
    const sSGFogParameters* range = fog->GetFogParameters();
    const float span = range->fogEnd - range->fogStart;
    // The first two components are a slope and an offset: a start of 10 and an end of 50 give
    // -0.025 and 1.25, so distance * x + y is 1 at the start and 0 at the end.
    BindingKindsPut4(w, 0, -1.0f / span, range->fogEnd / span, 0.0f, 1.0f);
}

template <class tW>
void BindingKindsTextureLights(const tW& w, const sShaderConstantBinding& b, const cKRDisplayListEntry& entry) {
    const sShaderEntryLights list = ShaderEntryLights(entry);
    // Counts registers across all lights, so a light that is skipped leaves no gap. With a binding
    // of 6 registers and two cube lights, the first fills registers 0-3 and the second gets only
    // its first two rows.
    uint32_t reg = 0;
    for (uint32_t i = 0; i < list.count && reg < b.count; ++i) {
        const cKRDisplayListLight* record = list.lights[i];
        if (record == nullptr || record->type != kBindingKindsEnvironmentCube || record->light == nullptr) continue;
        cKRAutoRef<cIEnvironmentCubeLight> cube;
        if (!record->light->QueryInterface(cIEnvironmentCubeLight::kIID, cube.ReceiveVoid()) || !cube) continue;
        for (uint32_t j = 0; j < kBindingKindsTextureLightRows && reg < b.count; ++j, ++reg) {
            // Cleared for every row, so a component that GetRow leaves alone goes out as 0 and not
            // as the previous row's value.
            float row[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            cube->GetRow(row, j);
            BindingKindsPut4(w, reg, row[0], row[1], row[2], row[3]);
        }
    }
}

// Kinds 17-24: single values of the frame, the entry and its special lights.
template <class tW>
void BindingKindsValues(const tW& w, const sShaderConstantBinding& b, const cKRRenderContext& context,
                        const cKRDisplayListEntry& entry, const sShaderAttributeData& attributes) {
    switch (b.kind) {
    case kBindMorphWeights: {
        if (entry.morphWeights == nullptr) return;
        const uint32_t k = std::min(entry.context.GetMorphCount(), b.count);
        // One weight per register, in the component startChannel names: with startChannel 1 the
        // weights land in components 1, 5 and 9. The other components are untouched, so another
        // binding can fill them.
        for (uint32_t j = 0; j < k; ++j) w.Put(j * kBindingKindsComponents + b.startChannel, entry.morphWeights[j]);
        return;
    }
    case kBindFrameInfo: {
        const float t = context.frameTime;
        // A time of 12.75 at frame 300 gives (0, 0.75, 300, 12.75). Taking floor and not a
        // truncation keeps the second component from going negative for negative times; in integer
        // files it becomes 0.
        BindingKindsPut4(w, 0, 0.0f, t - std::floor(t), static_cast<float>(context.frameNumber), t);
        return;
    }
    case kBindAmbientLight: {
        float ambient[3];
        ShaderEntryAmbient(entry, ambient);
        return BindingKindsPut4(w, 0, ambient[0], ambient[1], ambient[2], 0.0f);
    }
    case kBindImmediateData: return BindingKindsPut4(w, 0, b.data[0], b.data[1], b.data[2], b.data[3]);
    case kBindMaterialAttribute: {
        // Data that do not hold the attribute (or none) give the immediate values.
        const uint8_t* data = attributes.Floats(b.attributeOffset, b.dimension);
        if (data == nullptr) return BindingKindsPut4(w, 0, b.data[0], b.data[1], b.data[2], b.data[3]);
        // Stops at the end of the register: startChannel 2 with dimension 3 writes components 2
        // and 3 and drops the third value. Components before startChannel keep their contents.
        for (uint32_t i = 0; i < b.dimension && b.startChannel + i < kBindingKindsComponents; ++i) {
            float v;
            // The attribute is reached through a byte pointer, so it is copied out and not read as
            // a float, which would need alignment.
            std::memcpy(&v, data + i * sizeof(float), sizeof v);
            w.Put(b.startChannel + i, v);
        }
        return;
    }
    case kBindShapeColorIndex0: {
        float color[kShaderColorRecordCount];
        ShaderEntryNodeColor(&entry, 0, color);
        return BindingKindsPut4(w, 0, color[0], color[1], color[2], color[3]);
    }
    case kBindLinearFog: return BindingKindsFog(w, entry);
    case kBindAllTextureLights: return BindingKindsTextureLights(w, b, entry);
    default: return;
    }
}

// Kind 25: four registers per standard light.
template <class tW>
void BindingKindsLightData(const tW& w, const sShaderConstantBinding& b, const sShaderBindingLights& lights) {
    uint32_t i = 0;
    // Counts whole lights only: a binding of 10 registers takes two lights and leaves registers 8
    // and 9 alone.
    const uint32_t room = b.count / 4;
    BindingKindsForEachStandard(lights, [&](const sBindingLight& l) {
        if (i >= room) return false;
        // Each standard light takes four registers, even a type that does not write all of them.
        // The second light therefore starts at register 4 whatever the first one is.
        const uint32_t reg = 4 * i++;
        const float sc[3] = {l.s * l.c[0], l.s * l.c[1], l.s * l.c[2]};
        // A directional light leaves its fourth register unwritten; a point light, further down,
        // leaves its first. Those registers keep the caller's contents.
        if (l.type == kBindingKindsDirectional) {
            BindingKindsPut3(w, reg, l.d, 0.0f);
            BindingKindsPut3(w, reg + 1, l.c, 1.0f);
            BindingKindsPut3(w, reg + 2, sc, 1.0f);
            return true;
        }
        if (l.type == kBindingKindsSpot) {
            BindingKindsPut3(w, reg, l.d, l.cosHalfPenumbra);
            // The outer cosine is the smaller one, so this factor is negative: 1 / (0.825 - 0.878)
            // is about -19. Kinds 26, 34 and 35 subtract the other way round and give the positive
            // factor, so the two forms cannot be swapped.
            BindingKindsPut3(w, reg + 1, l.c, 1.0f / (BindingKindsCosOuterHalf(l) - BindingKindsCosInnerHalf(l)));
        } else {
            BindingKindsPut3(w, reg + 1, l.c, 1.0f);
        }
        BindingKindsPut3(w, reg + 2, sc, l.r * l.r);
        BindingKindsPut3(w, reg + 3, l.p, l.f);
        return true;
    });
}

// Kind 26: 32 registers for up to 8 lights, in planes.
template <class tW>
void BindingKindsLightData2(const tW& w, const sShaderBindingLights& lights) {
    constexpr uint32_t kRoom = kBindingKindsLightData2Room;
    // 3 planes x 8 lights x 4 components = 96. Before it, every light has a whole register per
    // plane; from here on, four planes hold one float per light, eight floats each.
    const uint32_t packed = 3 * kRoom * kBindingKindsComponents;  // float 0 of register 24
    for (uint32_t i = packed; i < packed + 2 * kBindingKindsComponents; ++i) w.Put(i, 0.0f);
    uint32_t i = 0;
    BindingKindsForEachStandard(lights, [&](const sBindingLight& l) {
        if (i >= kRoom) return false;
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        const bool point = l.type == kBindingKindsPoint;
        const bool spot = l.type == kBindingKindsSpot;
        // Light 3, for example, uses registers 3, 11 and 19 and then components 99, 107, 115 and
        // 123. A vector that a type does not have goes out as zero, so no value of an earlier
        // light stays in its register.
        BindingKindsPut3(w, i, point ? zero : l.d, 0.0f);
        BindingKindsPut3(w, kRoom + i, l.c, l.s);
        BindingKindsPut3(w, 2 * kRoom + i, point || spot ? l.p : zero, 0.0f);
        w.Put(packed + i, l.f);
        if (point || spot) w.Put(packed + kRoom + i, l.r * l.r);
        if (spot) {
            w.Put(packed + 2 * kRoom + i, BindingKindsCosOuterHalf(l));
            w.Put(packed + 3 * kRoom + i, 1.0f / (BindingKindsCosInnerHalf(l) - BindingKindsCosOuterHalf(l)));
        }
        ++i;
        return true;
    });
}

// Kinds 27-30: one register per standard light.
template <class tW>
void BindingKindsPerLight(const tW& w, const sShaderConstantBinding& b, const sShaderBindingLights& lights) {
    // Every standard light advances the register, also when its vector is written as zero, so
    // light i of one of these kinds matches light i of the others.
    uint32_t reg = 0;
    BindingKindsForEachStandard(lights, [&](const sBindingLight& l) {
        if (reg >= b.count) return false;
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        switch (b.kind) {
        case kBindLightDirections:
            BindingKindsPut3(w, reg, l.type == kBindingKindsPoint ? zero : l.d, 0.0f);
            break;
        case kBindLightPositions:
            BindingKindsPut3(w, reg, l.type == kBindingKindsDirectional ? zero : l.p, 0.0f);
            break;
        case kBindLightColors: BindingKindsPut3(w, reg, l.c, 1.0f); break;
        // Reached by kBindLightColorsHalf alone. Only the colour is halved; the last component
        // stays 1.
        default: BindingKindsPut4(w, reg, 0.5f * l.c[0], 0.5f * l.c[1], 0.5f * l.c[2], 1.0f); break;
        }
        ++reg;
        return true;
    });
}

// Kinds 31-34: one float per light, from the first light of the kind's types on.
template <class tW>
void BindingKindsPacked(const tW& w, const sShaderConstantBinding& b, const cKRDisplayListEntry& entry,
                        const sShaderBindingLights& lights) {
    // Floats before the first light written and after the last one must read 0, and the loop below
    // does not touch them.
    w.Clear();
    const uint32_t nD = entry.context.GetLightCount(kBindingKindsDirectional);
    const uint32_t nP = entry.context.GetLightCount(kBindingKindsPoint);
    const bool spotOnly = b.kind == kBindSpotHelper1Packed || b.kind == kBindSpotHelper2Packed;
    // With 2 directional, 1 point and 1 spot light, the range and falloff kinds start at float 2
    // and the spot kinds at float 3. The spot light thus has index 3 in all four kinds, provided
    // the list runs in the order of the types.
    uint32_t at = spotOnly ? nD + nP : nD;
    BindingKindsForEachStandard(lights, [&](const sBindingLight& l) {
        // Answers true without moving on: the start position already leaves room for the skipped
        // types.
        if (l.type == kBindingKindsDirectional || (spotOnly && l.type != kBindingKindsSpot)) return true;
        float value = 0.0f;
        switch (b.kind) {
        case kBindLightSquaredRangesPacked: value = l.r * l.r; break;
        case kBindLightFalloffRatesPacked: value = l.f; break;
        case kBindSpotHelper1Packed: value = BindingKindsCosOuterHalf(l); break;
        default: value = 1.0f / (BindingKindsCosInnerHalf(l) - BindingKindsCosOuterHalf(l)); break;
        }
        w.Put(at++, value);  // the writer stops at 4n floats
        // Once the binding is full the remaining lights are not visited.
        return at < w.limit;
    });
}

// Kind 35: one register per standard light.
template <class tW>
void BindingKindsExtraData(const tW& w, const sShaderConstantBinding& b, const sShaderBindingLights& lights) {
    // Directional lights write nothing below, yet they take up a register, which has to read as
    // zeros.
    w.Clear();
    uint32_t reg = 0;
    BindingKindsForEachStandard(lights, [&](const sBindingLight& l) {
        if (reg >= b.count) return false;
        // Components 2 and 3 are the same for point and spot lights. The first two carry the cone
        // terms and stay 0 for a point light.
        if (l.type == kBindingKindsPoint) BindingKindsPut4(w, reg, 0.0f, 0.0f, l.f, l.r * l.r);
        if (l.type == kBindingKindsSpot)
            BindingKindsPut4(w, reg, BindingKindsCosOuterHalf(l), 1.0f / (BindingKindsCosInnerHalf(l) - BindingKindsCosOuterHalf(l)), l.f, l.r * l.r);
        ++reg;
        return true;
    });
}

// Kinds 36 and 37: loop counters over the light types.
template <class tW>
void BindingKindsLoopData(const tW& w, const sShaderConstantBinding& b, const cKRDisplayListEntry& entry) {
    // Six registers are written below; a longer binding has zeros in the rest.
    w.Clear();
    const auto nD = static_cast<float>(entry.context.GetLightCount(kBindingKindsDirectional));
    const auto nP = static_cast<float>(entry.context.GetLightCount(kBindingKindsPoint));
    const auto nS = static_cast<float>(entry.context.GetLightCount(kBindingKindsSpot));
    float xy[kBindingKindsLoopRegisters][2] = {};
    if (b.kind == kBindLightLoopDataPerPixel) {
        // Per pixel, each type splits into its first light and the remaining ones, a register
        // each, as (count, first index). With 2 directional, 1 point and no spot light the pairs
        // are (1, 0), (1, 1), (1, 2), (0, 3), (0, 0) and (0, 0).
        const float counts[3] = {nD, nP, nS};
        const float firsts[3] = {0.0f, nD, nD + nP};
        for (uint32_t t = 0; t < 3; ++t) {
            const bool any = counts[t] > 0.0f;
            // Directional lights without any still loop once from register 0: (0, 1).
            const float emptySecondY = t == 0 ? 1.0f : 0.0f;
            xy[2 * t][0] = any ? 1.0f : 0.0f;
            xy[2 * t][1] = any ? firsts[t] : 0.0f;
            xy[2 * t + 1][0] = any ? counts[t] - 1.0f : 0.0f;
            xy[2 * t + 1][1] = any ? firsts[t] + 1.0f : emptySecondY;
        }
    } else {
        // Per vertex, one register covers all lights of a type and the even registers stay (0, 0).
        // The same 2, 1 and 0 lights give (2, 0), (1, 2) and (0, 3) in registers 1, 3 and 5.
        xy[1][0] = nD;
        xy[3][0] = nP;
        xy[3][1] = nD;
        xy[5][0] = nS;
        xy[5][1] = nD + nP;
    }
    // The last two components are 1 and 0 in all six registers, also for a type without lights.
    // Registers beyond a shorter binding are dropped by the writer.
    for (uint32_t reg = 0; reg < kBindingKindsLoopRegisters; ++reg) BindingKindsPut4(w, reg, xy[reg][0], xy[reg][1], 1.0f, 0.0f);
}

// Kind 38: the colour of the first light of each standard type.
template <class tW>
void BindingKindsPerPixelColors(const tW& w, const sShaderBindingLights& lights) {
    // Types without a light must read as black with a last component of 0, which tells them from a
    // black light, whose last component is 1.
    for (uint32_t reg = 0; reg < 3; ++reg) BindingKindsPut4(w, reg, 0.0f, 0.0f, 0.0f, 0.0f);
    bool seen[3] = {false, false, false};
    BindingKindsForEachStandard(lights, [&](const sBindingLight& l) {
        // Types 1 to 3 become slots 0 to 2; the subtraction stays in range because the list holds
        // standard types only.
        const uint32_t slot = l.type - kBindingKindsDirectional;
        if (!seen[slot]) BindingKindsPut3(w, slot, l.c, 1.0f);
        seen[slot] = true;
        // Goes on to the end of the list, since the first light of another type may still follow.
        return true;
    });
}

// Kinds 25-35 and 38: what the lights and their counts give.
template <class tW>
void BindingKindsFromLights(const tW& w, const sShaderConstantBinding& b, const cKRDisplayListEntry& entry,
                            const sShaderBindingLights& lights) {
    switch (b.kind) {
    case kBindAllStandardLightData: return BindingKindsLightData(w, b, lights);
    // Takes no binding because its layout is fixed; the writer's limit cuts it to the registers
    // there are.
    case kBindAllStandardLightData2: return BindingKindsLightData2(w, lights);
    case kBindLightDirections:
    case kBindLightPositions:
    case kBindLightColors:
    case kBindLightColorsHalf: return BindingKindsPerLight(w, b, lights);
    case kBindLightSquaredRangesPacked:
    case kBindLightFalloffRatesPacked:
    case kBindSpotHelper1Packed:
    case kBindSpotHelper2Packed: return BindingKindsPacked(w, b, entry, lights);
    case kBindLightExtraData: return BindingKindsExtraData(w, b, lights);
    case kBindPerPixelLightColors: return BindingKindsPerPixelColors(w, lights);
    default: return;
    }
}

// The cache's lightKinds array is indexed by kind minus 25, so it must span kinds 25 to 38. Kinds
// 36 and 37 lie inside that span but do not go through the cache, and their slots stay unused.
static_assert(kBindPerPixelLightColors - kBindAllStandardLightData + 1 == sShaderBindingCache::kLightKinds);

// Writes through to the binding's writer and marks what it wrote: a bit per component in
// a byte per register (the limit is whole registers).
template <class tW>
struct sBindingMarkingWriter {
    // Several kinds leave components unwritten, and those must keep the caller's contents when the
    // registers come from the cache. The marks record which ones were written. Held by reference,
    // so the target must outlive this writer. It has no CopyBits or RowUnchecked and so serves the
    // light kinds only.
    const tW& target;
    uint8_t* masks;
    uint32_t limit;
    void Put(uint32_t i, float v) const {
        if (i >= limit) return;
        target.Put(i, v);
        // Component 6 sets bit 2 in the mask of register 1.
        masks[i / kBindingKindsComponents] |= uint8_t(1u << (i % kBindingKindsComponents));
    }
    void Clear() const {
        target.Clear();
        // Cleared components count as written: a copy from the cache has to bring the zeros along.
        if (limit != 0) std::memset(masks, kBindingKindsWholeRegister, limit / kBindingKindsComponents);
    }
    void Put4Unchecked(uint32_t i, float x, float y, float z, float v) const {
        target.Put4Unchecked(i, x, y, z, v);
        for (uint32_t k = 0; k < kBindingKindsComponents; ++k)
            masks[(i + k) / kBindingKindsComponents] |= uint8_t(1u << ((i + k) % kBindingKindsComponents));
    }
};

// Appends components [first, first + count) to the runs, joined to the last when they follow it.
void BindingKindsAddRun(std::vector<std::pair<uint32_t, uint32_t>>& runs, uint32_t first, uint32_t count) {
    // With a last run of (0, 4), adding (4, 4) makes it (0, 8), while adding (9, 1) opens a new
    // run. Only the last run is looked at, so the caller must add in ascending order.
    if (!runs.empty() && runs.back().first + runs.back().second == first)
        runs.back().second += count;
    else
        runs.emplace_back(first, count);
}

// Makes the kind's registers and keeps the components it wrote.
template <class tW>
[[gnu::noinline]] void BindingKindsMakeAndKeepLightKind(const tW& w, const sShaderConstantBinding& b,
                                                        const cKRDisplayListEntry& entry,
                                                        const sShaderBindingLights& lights, sShaderBindingCache& cache,
                                                        sShaderBindingCache::sLightKindRegisters& kept) {
    const uint32_t registers = w.limit / kBindingKindsComponents;
    // Marks left by another kind would make unwritten components look written, so every mask
    // starts at 0.
    cache.written.assign(registers, 0);
    BindingKindsFromLights(sBindingMarkingWriter<tW>{w, cache.written.data(), w.limit}, b, entry, lights);
    // As long as the output, so a run's first component is the same offset in both and needs no
    // translation.
    kept.values.resize(w.limit);
    kept.runs.clear();
    for (uint32_t r = 0; r < registers; ++r) {
        const uint8_t mask = cache.written[r];
        if (mask == kBindingKindsWholeRegister) {
            BindingKindsAddRun(kept.runs, r * kBindingKindsComponents, kBindingKindsComponents);
            continue;
        }
        for (uint32_t k = 0; k < kBindingKindsComponents; ++k)
            if (mask & (1u << k)) BindingKindsAddRun(kept.runs, r * kBindingKindsComponents + k, 1);
    }
    // Copied from the output after the kind has run, and only where it wrote; the rest of the
    // output is the caller's. Floats and integers are both four bytes, so one copy serves either
    // file.
    for (const auto& [first, count] : kept.runs)
        std::memcpy(kept.values.data() + first, w.out + first, size_t(count) * sizeof(uint32_t));
    // Together these three fields are the key that BindingKindsLightKind checks. The integer flag
    // belongs to it because the same lights give different bits in the two kinds of register file.
    kept.generation = cache.lightsGeneration;
    kept.count = b.count;
    kept.integer = std::is_same_v<tW, sBindingIntegerWriter>;
}

// A light kind: its registers copied from the cache while the entry's lights read as the
// ones they were made from. New lights are made plainly for their first entry and kept
// from the second on, so lights that change from entry to entry pay for no keeping.
template <class tW>
void BindingKindsLightKind(const tW& w, const sShaderConstantBinding& b, const cKRDisplayListEntry& entry,
                           cShaderConstantBindingEvaluator& evaluator) {
    constexpr bool kInteger = std::is_same_v<tW, sBindingIntegerWriter>;
    // Must come before the generation tests below: reading the entry's lights may raise
    // lightsGeneration, and the kept registers would otherwise be judged against the previous
    // lights.
    const sShaderBindingLights& lights = evaluator.StandardLights();
    sShaderBindingCache& cache = *evaluator.Cache();
    // Large bindings are made directly each time and leave the cache alone.
    if (b.count > sShaderBindingCache::kMostCopiedRegisters) return BindingKindsFromLights(w, b, entry, lights);
    sShaderBindingCache::sLightKindRegisters& kept = cache.lightKinds[b.kind - kBindAllStandardLightData];
    if (kept.generation == cache.lightsGeneration && kept.count == b.count && kept.integer == kInteger) {
        // Copies only the components the kind wrote, so the result is the same as making the
        // registers again over the caller's contents.
        for (const auto& [first, count] : kept.runs)
            std::memcpy(w.out + first, kept.values.data() + first, size_t(count) * sizeof(uint32_t));
        return;
    }
    // For lights of generation 5, the first request stores 5 in madeGeneration and writes plainly,
    // the second finds it and keeps the registers, and the third is copied. A request with another
    // count or register file makes and keeps them anew, replacing the earlier ones.
    if (kept.madeGeneration == cache.lightsGeneration)
        return BindingKindsMakeAndKeepLightKind(w, b, entry, lights, cache, kept);
    kept.madeGeneration = cache.lightsGeneration;
    BindingKindsFromLights(w, b, entry, lights);
}

// Picks the group that handles the binding's kind. A kind that no group knows ends in a default
// branch and writes nothing.
template <class tW>
void BindingKindsEvaluate(const tW& w, const sShaderConstantBinding& b, const cKRRenderContext& context,
                          const cKRDisplayListEntry& entry, cShaderConstantBindingEvaluator& evaluator) {
    // Compares by order, so the matrix kinds have to stay the first ones in the enumeration.
    if (b.kind <= kBindCameraToClipWithDepthOffset) return BindingKindsMatrix(w, b, context, entry, evaluator);
    switch (b.kind) {
    case kBindPosesToCamera:
    case kBindPosesToCameraPacked: return BindingKindsPoses(w, b, entry);
    case kBindAllStandardLightData:
    case kBindAllStandardLightData2:
    case kBindLightDirections:
    case kBindLightPositions:
    case kBindLightColors:
    case kBindLightColorsHalf:
    case kBindLightSquaredRangesPacked:
    case kBindLightFalloffRatesPacked:
    case kBindSpotHelper1Packed:
    case kBindSpotHelper2Packed:
    case kBindLightExtraData:
    case kBindPerPixelLightColors: return BindingKindsLightKind(w, b, entry, evaluator);
    case kBindLightLoopDataPerPixel:
    case kBindLightLoopDataPerVertex: return BindingKindsLoopData(w, b, entry);
    default: return BindingKindsValues(w, b, context, entry, evaluator.AttributeData());
    }
}

}  // namespace

// Collects the entry's standard lights and answers with the cache's copy, which is replaced only
// when the lights or their counts differ. The generation number tells the kept registers whether
// they still fit.
const sShaderBindingLights& cShaderConstantBindingEvaluator::ReadStandardLights() {
    sShaderBindingCache& cache = *mCache;
    mLightsRead = true;
    mLights.count = 0;
    const sShaderEntryLights list = ShaderEntryLights(mEntry);
    // Stops at the capacity: further standard lights are ignored, while other types and null
    // records take no place.
    for (uint32_t i = 0; i < list.count && mLights.count < sShaderBindingLights::kCapacity; ++i) {
        const cKRDisplayListLight* record = list.lights[i];
        if (record != nullptr && BindingKindsIsStandard(record->type))
            ShaderReadEntryLight(*record, mLights.items[mLights.count++]);
    }
    // The packed kinds place their values by the entry's light counts and not by the list alone,
    // so equal lights with different count words must not share registers.
    const std::array<uint32_t, 2> counts = {mEntry.context.words[0], mEntry.context.words[1]};
    // Generation 0 means that no lights have been stored yet. On a match the cache's lights are
    // returned because they have their cosines; mLights does not at this point.
    if (cache.lightsGeneration != 0 && cache.lightCounts == counts && BindingKindsSameLights(cache.lights, mLights))
        return cache.lights;
    for (uint32_t i = 0; i < mLights.count; ++i) {
        // Computed only for lights that changed, which spares matching entries the cosine calls.
        BindingKindsSetCosines(mLights.items[i]);
        cache.lights.items[i] = mLights.items[i];
    }
    cache.lights.count = mLights.count;
    cache.lightCounts = counts;
    // Makes the kept registers of every light kind stale at once, without visiting them.
    ++cache.lightsGeneration;
    return cache.lights;
}

// Inverts the entry's transform on the first call and hands out the stored result afterwards, so
// kBindCameraToGeom and kBindClipToGeom share one inversion. The result belongs to this
// evaluator's entry and is not checked against later changes to it.
const cKRTransform& cShaderConstantBindingEvaluator::CameraToGeom() {
    if (mCameraToGeomMade) return mCameraToGeom;
    mCameraToGeomMade = true;
    mCameraToGeom = BindingKindsGeomToCamera(mEntry);
    mCameraToGeom.Invert();
    return mCameraToGeom;
}

// The caller provides 4 x count floats at out. Components that the kind does not write keep their
// contents, so a caller that needs defined values must set them first.
void cShaderConstantBindingEvaluator::EvaluateFloat(const sShaderConstantBinding& binding, float* out) {
    BindingKindsEvaluate(sBindingFloatWriter{out, binding.count * kBindingKindsComponents}, binding, mContext, mEntry,
                         *this);
}

// Needs 4 x count integers at out and leaves unwritten components alone, like the float form.
// Matrix kinds store float bits and most others truncated values, so the reader has to know the
// kind.
void cShaderConstantBindingEvaluator::EvaluateInteger(const sShaderConstantBinding& binding, int32_t* out) {
    BindingKindsEvaluate(sBindingIntegerWriter{out, binding.count * kBindingKindsComponents}, binding, mContext, mEntry,
                         *this);
}

// For a single binding: the cache lives for this call only, so inverses and lights are worked out
// afresh. Several bindings or entries are better served by an evaluator over a cache that lasts.
void ShaderConstantBindingEvaluateFloat(const sShaderConstantBinding& binding, const cKRRenderContext& context,
                                        const cKRDisplayListEntry& entry, float* out) {
    sShaderBindingCache cache;
    cShaderConstantBindingEvaluator(context, entry, cache).EvaluateFloat(binding, out);
}

// The integer counterpart, likewise with a cache of its own that ends with the call.
void ShaderConstantBindingEvaluateInteger(const sShaderConstantBinding& binding, const cKRRenderContext& context,
                                          const cKRDisplayListEntry& entry, int32_t* out) {
    sShaderBindingCache cache;
    cShaderConstantBindingEvaluator(context, entry, cache).EvaluateInteger(binding, out);
}
