#pragma once
#include "materials/shaders/ShaderControllerParameters.h"
#include "math/Matrix3f.h"
#include "math/Matrix4f.h"

#include <cstdint>
#include <cstring>

// Values of two and three floats a controller reads from the material-attribute data at
// the byte offset (0 or more, when the entry has data), else the constants.
struct sShaderVector2Source {
    int32_t offset = -1;
    float value[2] = {0.0f, 0.0f};
    void Read(float out[2], const sShaderAttributeData& data) const {
        const uint8_t* at = data.Floats(offset, 2);
        std::memcpy(out, at != nullptr ? static_cast<const void*>(at) : value, sizeof value);
    }
};
struct sShaderVector3Source {
    int32_t offset = -1;
    float value[3] = {0.0f, 0.0f, 0.0f};
    void Read(float out[3], const sShaderAttributeData& data) const {
        const uint8_t* at = data.Floats(offset, 3);
        std::memcpy(out, at != nullptr ? static_cast<const void*>(at) : value, sizeof value);
    }
};

class cIShaderControllerFFTextureMatrix : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8aa6d940;

    virtual void SetStage(int32_t stage) = 0;
    virtual void SetMode(uint16_t mode) = 0;
    virtual void SetOrder(uint16_t order) = 0;
    // The matrix values; each marks the controller as having a matrix.
    virtual void SetAngle(const sShaderScalarSource& turns) = 0;
    virtual void SetRotation(const sShaderScalarSource& turns, const sShaderVector3Source& axis) = 0;
    virtual void SetScale(const sShaderScalarSource& scale) = 0;
    virtual void SetScaleVector(const sShaderVector2Source& scale) = 0;
    virtual void SetTranslation(const sShaderVector2Source& translation) = 0;
    virtual void SetOrigin(const sShaderVector2Source& origin) = 0;
    virtual void SetInvert(bool invert) = 0;

protected:
    ~cIShaderControllerFFTextureMatrix() override = default;
};

struct sShaderFFTextureMatrixParameters {
    int32_t stage = 0;
    uint16_t mode = 0;
    uint16_t order = 0x0123;
    uint8_t hasMatrix = 0;
    uint8_t rotation3D = 0;
    uint8_t invert = 0;
    uint8_t precomputed = 0;
    sShaderScalarSource angle;
    sShaderVector3Source axis{-1, {1.0f, 0.0f, 0.0f}};
    sShaderScalarSource scale{-1, 1.0f};
    sShaderVector2Source scaleVector{-1, {1.0f, 1.0f}};
    sShaderVector2Source translation;
    sShaderVector2Source origin;
};

// A fixed-function stage's texture matrix from scale, rotation, translation and origin,
// optionally over a view-dependent base matrix for generated coordinates.
class cShaderControllerFFTextureMatrix final
    : public cShaderControllerOf<sShaderFFTextureMatrixParameters, cIShaderControllerFFTextureMatrix> {
public:
    static constexpr uint32_t kCLSID = 0x8aa6d94b;
    static constexpr uint16_t kModeNone = 0;
    static constexpr uint16_t kModeCameraToGlobal = 1;
    static constexpr uint16_t kModeOrientCameraToGlobal = 2;
    static constexpr uint16_t kModeOrientToCamera = 3;
    static constexpr uint16_t kModeCameraToClip = 4;
    static constexpr uint16_t kOrderUnchanged = 0x0123;
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerFFTextureMatrix); }

    // Outside mode 0 a matrix of constants is built once here.
    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities, const cKRRenderShaderContext& context,
                                        bool hardware, bool verbose) override;
    void AddStaticState(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext& context) override;
    int32_t GetDynamicStateFlags() override;
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void ApplyForValidation(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext& context) override;

    void SetStage(int32_t stage) override { mParameters.stage = stage; }
    void SetMode(uint16_t mode) override { mParameters.mode = mode; }
    void SetOrder(uint16_t order) override { mParameters.order = order; }
    void SetAngle(const sShaderScalarSource& turns) override;
    void SetRotation(const sShaderScalarSource& turns, const sShaderVector3Source& axis) override;
    void SetScale(const sShaderScalarSource& scale) override;
    void SetScaleVector(const sShaderVector2Source& scale) override;
    void SetTranslation(const sShaderVector2Source& translation) override;
    void SetOrigin(const sShaderVector2Source& origin) override;
    void SetInvert(bool invert) override;

    // The built 3 x 3 matrix from the values (empty attribute data: the constants).
    Matrix3f BuildMatrix(const sShaderAttributeData& data) const;
    // The rows of m reordered by the order code: row i becomes the code's i-th source row.
    static Matrix4f Reorder(const Matrix4f& m, uint16_t order);
    // The stage matrix of mode 0: M in rows and columns 0-2 of the identity.
    static Matrix4f Embed(const Matrix3f& m);

private:
    ~cShaderControllerFFTextureMatrix() override = default;
    bool ReadsAttributes() const;
    // The mode's base matrix for the draw.
    Matrix4f BaseMatrix(const cKRRenderContext* context, const cKRDisplayListEntry* entry) const;
    void SetStageTransform(nKRGraphic4::cIDeviceState* state, const Matrix4f& transform) const;

    Matrix3f mPrecomputed = Matrix3f::Identity();
};
