/*
 * Turns time into 2-D texture transforms and hands them to the device. The setters only store
 * parameters; MatrixAt evaluates them afresh for a given time and ShaderWriteTextureRows sends the
 * two rows to a fixed-function stage or to shader constants. Drawing and validation share this
 * path and differ in where the device state and the time come from. Both controllers check their
 * own parameters before the base class validates the rest.
 */
#include "materials/shaders/ShaderControllerTextureAnimation.h"

#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int32_t kTextureAnimationFixedFunction = 0;
constexpr int32_t kTextureAnimationVertexConstants = 1;
constexpr int32_t kTextureAnimationPixelConstants = 2;
// One four-float register per matrix row. The eight values written below depend on this count.
constexpr uint32_t kTextureAnimationRegisters = 2;
constexpr uint8_t kTextureAnimationCoordinates = 2;
// Validation computes the matrices at this time.
constexpr float kTextureAnimationValidationTime = 10.0f;

float TextureAnimationWave(const sShaderWavePart& part, float time) {
    return ShaderWave(part.wave, part.frequency, part.phase, time);
}

// The weight is not clamped, so a w outside 0 to 1 extrapolates. From 2 to 4 at w = 0.25 gives
// 0.75 * 2 + 0.25 * 4 = 2.5.
float TextureAnimationLerp(float from, float to, float w) { return (1.0f - w) * from + w * to; }

// a·b of two 2-D homogeneous matrices given as their upper rows.
tShaderTextureRows TextureAnimationProduct(const tShaderTextureRows& a, const tShaderTextureRows& b) {
    // The third row of both matrices is taken as (0, 0, 1), which is why a[2] and a[5] are added
    // unscaled. The product applies b first and then a, so b's translation passes through a's 2 x
    // 2 part.
    return {a[0] * b[0] + a[1] * b[3], a[0] * b[1] + a[1] * b[4], a[0] * b[2] + a[1] * b[5] + a[2],
            a[3] * b[0] + a[4] * b[3], a[3] * b[1] + a[4] * b[4], a[3] * b[2] + a[4] * b[5] + a[5]};
}

bool TextureAnimationTargetKnown(int32_t target) {
    return target == kTextureAnimationFixedFunction || target == kTextureAnimationVertexConstants ||
           target == kTextureAnimationPixelConstants;
}

}  // namespace

void ShaderWriteTextureRows(nKRGraphic4::cIDeviceState* state, int32_t target, int32_t stageOrRegister,
                            const tShaderTextureRows& rows, float thirdRowZ) {
    // The sign is tested before the cast, because a negative number would become a huge unsigned
    // stage or register.
    if (state == nullptr || stageOrRegister < 0) return;
    const auto first = static_cast<uint32_t>(stageOrRegister);
    if (target == kTextureAnimationVertexConstants || target == kTextureAnimationPixelConstants) {
        float* out = target == kTextureAnimationVertexConstants
                         ? state->WriteVertexShaderConstantsF(first, kTextureAnimationRegisters)
                         : state->WritePixelShaderConstantsF(first, kTextureAnimationRegisters);
        if (out == nullptr) return;
        // The translation sits in the third component, so a program transforms (u, v) by dotting
        // each register with (u, v, 1); the fourth component is padding.
        const float values[8] = {rows[0], rows[1], rows[2], 0.0f, rows[3], rows[4], rows[5], 0.0f};
        for (int i = 0; i < 8; ++i) out[i] = values[i];
        return;
    }
    if (target != kTextureAnimationFixedFunction) return;
    nKRGraphic4::cFFTextureTransformState transform;
    transform.stage = first;
    transform.transform = Matrix4f::Identity();
    Matrix4f& m = transform.transform;
    // Translations go to column 2, not column 3, because the coordinates are two-dimensional. The
    // rest of the matrix keeps its identity values, apart from the term set after the loop.
    for (int c = 0; c < 3; ++c) {
        m.At(0, c) = rows[size_t(c)];
        m.At(1, c) = rows[size_t(3 + c)];
    }
    m.At(2, 2) = thirdRowZ;
    state->ApplyStateValue(transform);
    // The coordinate count is a separate state from the matrix, so both are applied to the same
    // stage.
    nKRGraphic4::cFFTextureTransformTypeState type;
    type.stage = first;
    type.count = kTextureAnimationCoordinates;
    state->ApplyStateValue(type);
}

// ---- textureMatrixAnimation ---------------------------------------------------------------

void cShaderControllerTextureMatrixAnimation::SetTarget(int32_t target, int32_t stageOrRegister) {
    mParameters.target = target;
    mParameters.stageOrRegister = stageOrRegister;
}

void cShaderControllerTextureMatrixAnimation::SetRotation(float frequency, float phase, float angle0, float angle1,
                                                          int32_t wave) {
    // An angle needs one number, so only the first element of each pair is used.
    mParameters.rotation = sShaderWavePart{frequency, phase, {angle0, 0.0f}, {angle1, 0.0f}, wave};
}

void cShaderControllerTextureMatrixAnimation::SetScroll(float frequency, float phase, const float pair0[2],
                                                        const float pair1[2], int32_t wave) {
    mParameters.scroll = sShaderWavePart{frequency, phase, {pair0[0], pair0[1]}, {pair1[0], pair1[1]}, wave};
}

void cShaderControllerTextureMatrixAnimation::SetScale(float frequency, float phase, const float pair0[2],
                                                       const float pair1[2], int32_t wave) {
    // MatrixAt blends these reciprocals, not the scales themselves. Between scales 1 and 2 at w =
    // 0.5 the coordinate factor is 0.75, a scale of about 1.33 and not 1.5.
    mParameters.scale =
        sShaderWavePart{frequency, phase, {1.0f / pair0[0], 1.0f / pair0[1]}, {1.0f / pair1[0], 1.0f / pair1[1]}, wave};
}

void cShaderControllerTextureMatrixAnimation::SetCentre(const float centre[2]) {
    mParameters.centre[0] = centre[0];
    mParameters.centre[1] = centre[1];
}

// Builds scale * rotation * scroll, so coordinates are scrolled first, then rotated, then scaled.
// Changing the order changes the picture: the scroll offset is itself turned and scaled by the
// later parts.
tShaderTextureRows cShaderControllerTextureMatrixAnimation::MatrixAt(float time) const {
    const sShaderTextureMatrixAnimationParameters& p = mParameters;
    const float cu = p.centre[0], cv = p.centre[1];
    tShaderTextureRows m{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    // A frequency of 0 switches a part off entirely, here and below; its phase and end values then
    // have no effect.
    if (p.scroll.frequency != 0.0f) {
        const float w = TextureAnimationWave(p.scroll, time);
        m[2] = TextureAnimationLerp(p.scroll.from[0], p.scroll.to[0], w);
        m[5] = TextureAnimationLerp(p.scroll.from[1], p.scroll.to[1], w);
    }
    if (p.rotation.frequency != 0.0f) {
        const float w = TextureAnimationWave(p.rotation, time);
        const float angle = TextureAnimationLerp(p.rotation.from[0], p.rotation.to[0], w) * 2.0f *
                            std::numbers::pi_v<float>;
        const float c = std::cos(angle), s = std::sin(angle);
        // The translation terms keep the centre fixed. A quarter turn about (0.5, 0.5) has c = 0
        // and s = 1, giving rows (0, -1, 1) and (1, 0, 0), which map (0.5, 0.5) to itself.
        const tShaderTextureRows r{c, -s, (1.0f - c) * cu + s * cv, s, c, (1.0f - c) * cv - s * cu};
        m = TextureAnimationProduct(r, m);
    }
    if (p.scale.frequency != 0.0f) {
        const float w = TextureAnimationWave(p.scale, time);
        const float su = TextureAnimationLerp(p.scale.from[0], p.scale.to[0], w);
        const float sv = TextureAnimationLerp(p.scale.from[1], p.scale.to[1], w);
        // Scales about the centre: with su = 0.5 and cu = 0.5 the offset is 0.25, so u from 0 to 1
        // covers 0.25 to 0.75.
        const tShaderTextureRows s{su, 0.0f, cu * (1.0f - su), 0.0f, sv, cv * (1.0f - sv)};
        m = TextureAnimationProduct(s, m);
    }
    return m;
}

bool cShaderControllerTextureMatrixAnimation::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                             const cKRRenderShaderContext& context,
                                                                             bool hardware, bool verbose) {
    // ShaderWriteTextureRows ignores an unknown target without a message, so the mistake is
    // reported here.
    if (!TextureAnimationTargetKnown(mParameters.target)) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- unknown texture matrix target %d\n", mParameters.target);
        return false;
    }
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

void cShaderControllerTextureMatrixAnimation::ApplyDynamicState(cKRRenderContext* context,
                                                                const cKRDisplayListEntry*) {
    if (context == nullptr) return;
    ShaderWriteTextureRows(context->deviceState, mParameters.target, mParameters.stageOrRegister,
                           MatrixAt(context->frameTime), 1.0f);
}

void cShaderControllerTextureMatrixAnimation::ApplyForValidation(nKRGraphic4::cIDeviceState* state,
                                                                 const cKRRenderShaderContext&) {
    ShaderWriteTextureRows(state, mParameters.target, mParameters.stageOrRegister,
                           MatrixAt(kTextureAnimationValidationTime), 1.0f);
}

// ---- textureTileAnimation -----------------------------------------------------------------

void cShaderControllerTextureTileAnimation::SetTarget(int32_t target, int32_t stageOrRegister) {
    mParameters.target = target;
    mParameters.stageOrRegister = stageOrRegister;
}

void cShaderControllerTextureTileAnimation::SetTiles(int32_t columns, int32_t rows) {
    mParameters.columns = columns;
    mParameters.rows = rows;
}

uint32_t cShaderControllerTextureTileAnimation::TileAt(float time) const {
    // An empty grid answers tile 0 before the modulus below could divide by 0.
    if (mParameters.columns < 1 || mParameters.rows < 1) return 0;
    // Widened before multiplying, since the product of two large int32 values can exceed 32 bits.
    const uint64_t tiles = uint64_t(mParameters.columns) * uint64_t(mParameters.rows);
    // Whole tiles elapsed, as an unsigned count: before the start (or not a number) is 0.
    const double elapsed = std::floor(double(time) * double(mParameters.rate));
    if (!(elapsed > 0.0)) return 0;
    // The wrap is done in double because the elapsed count may not fit 32 bits. With 4 x 4 tiles,
    // rate 1 and time 21.7, 21 whole tiles have elapsed and the result is tile 5.
    return static_cast<uint32_t>(std::fmod(elapsed, double(tiles)));
}

tShaderTextureRows cShaderControllerTextureTileAnimation::MatrixAt(float time) const {
    // The same limits as in TileAt, here to keep the divisions and the modulus defined when the
    // grid was never validated.
    const int32_t columns = mParameters.columns < 1 ? 1 : mParameters.columns;
    const int32_t rows = mParameters.rows < 1 ? 1 : mParameters.rows;
    const uint32_t tile = TileAt(time);
    // Tiles run along a row and then on to the next. Tile 5 of a 4 x 4 grid is column 1, row 1, so
    // u = v = 0.25 and coordinates 0 to 1 cover 0.25 to 0.5.
    const float u = float(tile % uint32_t(columns)) / float(columns);
    const float v = float(tile / uint32_t(columns)) / float(rows);
    return {1.0f / float(columns), 0.0f, u, 0.0f, 1.0f / float(rows), v};
}

bool cShaderControllerTextureTileAnimation::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                           const cKRRenderShaderContext& context,
                                                                           bool hardware, bool verbose) {
    if (mParameters.columns < 1 || mParameters.rows < 1) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- texture tiles %d x %d (at least 1 x 1)\n",
                             mParameters.columns, mParameters.rows);
        return false;
    }
    if (!TextureAnimationTargetKnown(mParameters.target)) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- unknown texture tile target %d\n", mParameters.target);
        return false;
    }
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

void cShaderControllerTextureTileAnimation::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry*) {
    if (context == nullptr) return;
    // The third-row term is 0 here, where the matrix animation passes 1; it matters only for the
    // fixed-function target.
    ShaderWriteTextureRows(context->deviceState, mParameters.target, mParameters.stageOrRegister,
                           MatrixAt(context->frameTime), 0.0f);
}

void cShaderControllerTextureTileAnimation::ApplyForValidation(nKRGraphic4::cIDeviceState* state,
                                                               const cKRRenderShaderContext&) {
    // With the default 4 x 4 grid and rate 1, the validation time of 10 selects tile 10, with
    // offsets (0.5, 0.5).
    ShaderWriteTextureRows(state, mParameters.target, mParameters.stageOrRegister,
                           MatrixAt(kTextureAnimationValidationTime), 0.0f);
}
