/*
 * Builds the texture coordinate transform of one fixed-function stage and sets it together with
 * its coordinate count. The setters store sources for rotation, scale, translation and origin;
 * BuildMatrix turns them into a 3x3 matrix, which is combined with a base matrix chosen by the
 * mode. With no mode and no attribute sources the result is constant and goes out through
 * AddStaticState; otherwise ApplyDynamicState sets it per entry. The setters belong before
 * InitDeviceResourcesAndValidate, which may compute the 3x3 matrix once and keep it.
 */
#include "materials/shaders/ShaderControllerFFTextureMatrix.h"

#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"

#include <cmath>
#include <numbers>

namespace {

// Coordinate counts of the stage by mode: 2-D in mode 0, 3-D for the camera-space bases,
// four projected for the projection.
constexpr uint8_t kFFTextureMatrixCounts[] = {2, 3, 3, 3, 4};
// Must equal the length of the table above, because modes below this number are used to index it.
constexpr uint16_t kFFTextureMatrixModeCount = 5;
constexpr int kFFTextureMatrixOrderDigitBits = 4;
// Keeps the two low bits of an order digit, so the source row stays within 0 to 3 whatever the
// order holds.
constexpr uint16_t kFFTextureMatrixOrderRowMask = 3;

// The rotation of a quaternion about the axis by the angle in turns.
Matrix3f FFTextureMatrixRotation(float turns, const Vector3f& axis) {
    // A quaternion takes half the angle: a quarter turn gives pi / 4, so s and w both come to
    // about 0.707. The axis must have unit length, or the quaternion will not.
    const float half = turns * 2.0f * std::numbers::pi_v<float> * 0.5f;
    const float s = std::sin(half);
    Quaternionf q;
    q.x = axis.x * s;
    q.y = axis.y * s;
    q.z = axis.z * s;
    q.w = std::cos(half);
    Matrix3f out;
    Quaternionf::ToMatrix3(out, q);
    return out;
}

// The identity with (u, v) in (row 0, column 2) and (row 1, column 2).
Matrix3f FFTextureMatrixTranslation(float u, float v) {
    Matrix3f out = Matrix3f::Identity();
    out.At(0, 2) = u;
    out.At(1, 2) = v;
    return out;
}

// a·b as written.
Matrix3f FFTextureMatrixProduct(const Matrix3f& a, const Matrix3f& b) {
    Matrix3f out;
    // Multiply takes its factors in the opposite order to the product wanted here, hence b before
    // a.
    Matrix3f::Multiply(out, b, a);
    return out;
}

}  // namespace

void cShaderControllerFFTextureMatrix::SetAngle(const sShaderScalarSource& turns) {
    mParameters.angle = turns;
    // hasMatrix tells ApplyDynamicState that there is a matrix to combine with the mode's base;
    // without it the base is used alone. The other setters mark it too.
    mParameters.hasMatrix = 1;
}

void cShaderControllerFFTextureMatrix::SetRotation(const sShaderScalarSource& turns, const sShaderVector3Source& axis) {
    mParameters.angle = turns;
    mParameters.axis = axis;
    // Switches BuildMatrix to the 3-D branch, which does not use the scale vector, translation or
    // origin. None of the setters switches it back, so a later SetAngle changes only the angle
    // about this axis.
    mParameters.rotation3D = 1;
    mParameters.hasMatrix = 1;
}

void cShaderControllerFFTextureMatrix::SetScale(const sShaderScalarSource& scale) {
    mParameters.scale = scale;
    mParameters.hasMatrix = 1;
}

void cShaderControllerFFTextureMatrix::SetScaleVector(const sShaderVector2Source& scale) {
    mParameters.scaleVector = scale;
    mParameters.hasMatrix = 1;
}

void cShaderControllerFFTextureMatrix::SetTranslation(const sShaderVector2Source& translation) {
    mParameters.translation = translation;
    mParameters.hasMatrix = 1;
}

void cShaderControllerFFTextureMatrix::SetOrigin(const sShaderVector2Source& origin) {
    mParameters.origin = origin;
    mParameters.hasMatrix = 1;
}

// Even a call with false marks the matrix as present.
void cShaderControllerFFTextureMatrix::SetInvert(bool invert) {
    mParameters.invert = invert ? 1 : 0;
    mParameters.hasMatrix = 1;
}

bool cShaderControllerFFTextureMatrix::ReadsAttributes() const {
    const sShaderFFTextureMatrixParameters& p = mParameters;
    return p.angle.offset >= 0 || p.axis.offset >= 0 || p.scale.offset >= 0 || p.scaleVector.offset >= 0 ||
           p.translation.offset >= 0 || p.origin.offset >= 0;
}

// Reads the sources from data and returns the finished 3x3 matrix. Callers pass empty data only
// when ReadsAttributes is false, since the sources then hold constants.
Matrix3f cShaderControllerFFTextureMatrix::BuildMatrix(const sShaderAttributeData& data) const {
    const sShaderFFTextureMatrixParameters& p = mParameters;
    const float turns = p.angle.Read(data);
    const float scale = p.scale.Read(data);
    Matrix3f m;
    if (p.rotation3D) {
        float axis[3];
        p.axis.Read(axis, data);
        Vector3f direction{axis[0], axis[1], axis[2]};
        const float length = Vector3fLength(direction);
        // The axis is brought to unit length for the rotation. One of zero length cannot be, so
        // the z axis stands in and the division by zero is avoided.
        direction = length > 0.0f ? direction * (1.0f / length) : Vector3f{0.0f, 0.0f, 1.0f};
        m = FFTextureMatrixRotation(turns, direction);
        for (float& element : m.m) element *= scale;
    } else {
        float scaleVector[2], translation[2], origin[2];
        p.scaleVector.Read(scaleVector, data);
        p.translation.Read(translation, data);
        p.origin.Read(origin, data);
        Matrix3f s;
        Matrix3f::Scale(s, scale * scaleVector[0], scale * scaleVector[1], 1.0f);
        const Matrix3f r = FFTextureMatrixRotation(turns, Vector3f{0.0f, 0.0f, 1.0f});
        const Matrix3f t = FFTextureMatrixTranslation(translation[0], translation[1]);
        const Matrix3f o = FFTextureMatrixTranslation(origin[0], origin[1]);
        const Matrix3f back = FFTextureMatrixTranslation(-origin[0], -origin[1]);
        // The product is back * s * r * t * o, so the translation is itself rotated and scaled:
        // 0.1 under a scale of 2 adds 0.2. With a scale of 2, an origin of (0.5, 0.5) and nothing
        // else, column 2 becomes 2 * 0.5 - 0.5 = 0.5.
        m = FFTextureMatrixProduct(
            FFTextureMatrixProduct(FFTextureMatrixProduct(FFTextureMatrixProduct(back, s), r), t), o);
    }
    // Comes last so that it inverts the whole product, origin and scale included.
    if (p.invert) {
        Matrix3f inverse;
        Matrix3f::Invert(inverse, m);
        m = inverse;
    }
    return m;
}

// Picks the source row for each output row from the order's hex digits, the highest digit being
// row 0. 0x0123 keeps the rows in place, and 0x0213 swaps rows 1 and 2.
Matrix4f cShaderControllerFFTextureMatrix::Reorder(const Matrix4f& m, uint16_t order) {
    Matrix4f out;
    for (int row = 0; row < 4; ++row) {
        const int shift = (3 - row) * kFFTextureMatrixOrderDigitBits;
        const int source = (order >> shift) & kFFTextureMatrixOrderRowMask;
        for (int column = 0; column < 4; ++column) out.At(row, column) = m.At(source, column);
    }
    return out;
}

// Fills the upper left 3x3 and leaves the last row and column as in the identity. A 2-D
// translation therefore stays in column 2 and does not move to column 3.
Matrix4f cShaderControllerFFTextureMatrix::Embed(const Matrix3f& m) {
    Matrix4f out = Matrix4f::Identity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) out.At(row, column) = m.At(row, column);
    return out;
}

// Returns the matrix that the mode supplies before the controller's own is combined with it. It
// stays the identity for kModeNone, and for the camera modes when there is no context.
Matrix4f cShaderControllerFFTextureMatrix::BaseMatrix(const cKRRenderContext* context,
                                                      const cKRDisplayListEntry* entry) const {
    Matrix4f base = Matrix4f::Identity();
    switch (mParameters.mode) {
    case kModeCameraToGlobal:
        if (context) context->cameraTransform.GetMatrix4(base);
        break;
    case kModeOrientCameraToGlobal:
        // Takes only the camera's 3x3 matrix, so its position does not enter the result.
        if (context) base = Embed(context->cameraTransform.matrix);
        break;
    case kModeOrientToCamera: {
        Vector3f d{0.0f, 0.0f, 1.0f};
        if (entry != nullptr && entry->transform != nullptr) {
            const Vector3f& t = entry->transform->translation;
            const float length = Vector3fLength(t);
            if (length > 0.0f) d = t * (1.0f / length);
        }
        // Row 1 is the direction to the entry, and the cross products give two rows at right
        // angles to it. For a translation of (0, 5, 0), d is (0, 1, 0), row0 is (1, 0, 0) and row2
        // is (0, 0, 1), which makes the base the identity.
        const Vector3f row0 = Vector3fCross(d, Vector3f{0.0f, 0.0f, 1.0f});
        const Vector3f row2 = Vector3fCross(row0, d);
        const Vector3f rows[3] = {row0, d, row2};
        for (int r = 0; r < 3; ++r) {
            base.At(r, 0) = rows[r].x;
            base.At(r, 1) = rows[r].y;
            base.At(r, 2) = rows[r].z;
        }
        break;
    }
    case kModeCameraToClip:
        if (context) base = context->projection;
        break;
    default:
        break;
    }
    return base;
}

// Sets two values for the same stage, the matrix and the number of coordinates with the projection
// flag. Both follow from the mode, so they are set together to keep them in agreement.
void cShaderControllerFFTextureMatrix::SetStageTransform(nKRGraphic4::cIDeviceState* state,
                                                         const Matrix4f& transform) const {
    if (state == nullptr) return;
    nKRGraphic4::cFFTextureTransformState value;
    value.stage = static_cast<uint32_t>(mParameters.stage);
    value.transform = transform;
    state->ApplyStateValue(value);
    nKRGraphic4::cFFTextureTransformTypeState type;
    type.stage = value.stage;
    // Falls back to kModeNone so that the table is not read past its end.
    const uint16_t mode = mParameters.mode < kFFTextureMatrixModeCount ? mParameters.mode : kModeNone;
    type.count = kFFTextureMatrixCounts[mode];
    type.projected = mode == kModeCameraToClip ? 1 : 0;
    state->ApplyStateValue(type);
}

bool cShaderControllerFFTextureMatrix::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                      const cKRRenderShaderContext& context,
                                                                      bool hardware, bool verbose) {
    if (mParameters.mode >= kFFTextureMatrixModeCount) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- unknown texture matrix mode %d\n",
                             int32_t(mParameters.mode));
        return false;
    }
    // Without attribute sources the matrix is the same for every entry, so it is built once here.
    // kModeNone is left out because its constant case goes through AddStaticState. A setter called
    // after this point does not refresh mPrecomputed.
    if (mParameters.mode != kModeNone && !ReadsAttributes()) {
        mPrecomputed = BuildMatrix(sShaderAttributeData{});
        mParameters.precomputed = 1;
    }
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

int32_t cShaderControllerFFTextureMatrix::GetDynamicStateFlags() {
    // A mode other than kModeNone is dynamic even with constant sources, as its base comes from
    // the camera, the projection or the entry.
    return ReadsAttributes() || mParameters.mode != kModeNone ? kDynamic : 0;
}

void cShaderControllerFFTextureMatrix::AddStaticState(nKRGraphic4::cIDeviceState* state,
                                                      const cKRRenderShaderContext&) {
    if (GetDynamicStateFlags() != 0) return;
    const Matrix3f m = BuildMatrix(sShaderAttributeData{});
    // An identity matrix in unchanged row order is not worth setting, so the stage gets neither a
    // matrix nor a coordinate count from here.
    if (m == Matrix3f::Identity() && mParameters.order == kOrderUnchanged) return;
    SetStageTransform(state, Reorder(Embed(m), mParameters.order));
}

void cShaderControllerFFTextureMatrix::ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) {
    if (context == nullptr || context->deviceState == nullptr) return;
    const sShaderAttributeData data = ShaderControllerAttributeData(entry);
    const Matrix3f m = mParameters.precomputed ? mPrecomputed : BuildMatrix(data);
    ShaderControllerReportRefusedRead(data, GetParameterInterfaceId(), &mRefusedReadReported);
    if (mParameters.mode == kModeNone) {
        SetStageTransform(context->deviceState, Embed(m));
        return;
    }
    Matrix4f x = BaseMatrix(context, entry);
    if (mParameters.mode == kModeOrientCameraToGlobal) {
        if (mParameters.hasMatrix) {
            Matrix3f base;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) base.At(r, c) = x.At(r, c);
            // Here the controller's matrix is the right-hand factor and the row order is not used;
            // the remaining modes reorder the base first and multiply from the left.
            x = Embed(FFTextureMatrixProduct(base, m));
        }
        SetStageTransform(context->deviceState, x);
        return;
    }
    x = Reorder(x, mParameters.order);
    if (mParameters.hasMatrix) {
        // The sums go into a copy because each of them still reads the old rows of x. Row 3 is
        // carried over unchanged. If m is the identity with 0.25 at row 0, column 2, the new row 0
        // is the old row 0 plus 0.25 times row 2.
        Matrix4f rows = x;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 3; ++k) sum += m.At(r, k) * x.At(k, c);
                rows.At(r, c) = sum;
            }
        x = rows;
    }
    SetStageTransform(context->deviceState, x);
}

void cShaderControllerFFTextureMatrix::ApplyForValidation(nKRGraphic4::cIDeviceState* state,
                                                          const cKRRenderShaderContext&) {
    // The identity is enough here: it needs no camera or entry, and SetStageTransform still sets
    // the coordinate count and projection flag that belong to the mode.
    SetStageTransform(state, Matrix4f::Identity());
}
