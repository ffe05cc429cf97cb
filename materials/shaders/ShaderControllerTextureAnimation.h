#pragma once
#include "materials/shaders/ShaderControllerParameters.h"

#include <array>
#include <cstdint>

// The animated texture transforms: a wave-driven 2-D texture matrix and a texture atlas's
// tiles stepped through in time. Both write a fixed-function stage's transform or two
// float constants of the pass's vertex or pixel program.

class cIShaderControllerTextureMatrixAnimation : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xbc992c0a;

    // Target 0 a fixed-function stage, 1 vertex-program constants, 2 pixel-program ones.
    virtual void SetTarget(int32_t target, int32_t stageOrRegister) = 0;
    // Angles in turns.
    virtual void SetRotation(float frequency, float phase, float angle0, float angle1, int32_t wave) = 0;
    virtual void SetScroll(float frequency, float phase, const float pair0[2], const float pair1[2], int32_t wave) = 0;
    // Stores the reciprocals of the scales.
    virtual void SetScale(float frequency, float phase, const float pair0[2], const float pair1[2], int32_t wave) = 0;
    virtual void SetCentre(const float centre[2]) = 0;

protected:
    ~cIShaderControllerTextureMatrixAnimation() override = default;
};

class cIShaderControllerTextureTileAnimation : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xfca91c0c;

    virtual void SetTarget(int32_t target, int32_t stageOrRegister) = 0;
    virtual void SetTiles(int32_t columns, int32_t rows) = 0;
    virtual void SetRate(float tilesPerSecond) = 0;

protected:
    ~cIShaderControllerTextureTileAnimation() override = default;
};

// One wave-driven part: from pair 0 (or angle 0) at wave 0 to pair 1 at wave 1.
struct sShaderWavePart {
    float frequency = 0.0f;
    float phase = 0.0f;
    float from[2] = {0.0f, 0.0f};
    float to[2] = {0.0f, 0.0f};
    int32_t wave = 1;
};

struct sShaderTextureMatrixAnimationParameters {
    int32_t target = 0;
    int32_t stageOrRegister = 0;
    sShaderWavePart rotation{0.0f, 0.0f, {0.0f, 0.0f}, {1.0f, 0.0f}, 1};  // angles in from[0], to[0]
    sShaderWavePart scale{0.0f, 0.0f, {1.0f, 1.0f}, {2.0f, 2.0f}, 1};
    sShaderWavePart scroll;
    float centre[2] = {0.5f, 0.5f};
};

// A 2-D homogeneous texture matrix as its two upper rows.
using tShaderTextureRows = std::array<float, 6>;

class cShaderControllerTextureMatrixAnimation final
    : public cShaderControllerOf<sShaderTextureMatrixAnimationParameters, cIShaderControllerTextureMatrixAnimation> {
public:
    static constexpr uint32_t kCLSID = 0x1c992c0e;
    static cIKRUnknown* Create() {
        return static_cast<cIShaderController*>(new cShaderControllerTextureMatrixAnimation);
    }

    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities, const cKRRenderShaderContext& context,
                                        bool hardware, bool verbose) override;
    int32_t GetDynamicStateFlags() override { return kDynamic; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void ApplyForValidation(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext& context) override;

    void SetTarget(int32_t target, int32_t stageOrRegister) override;
    void SetRotation(float frequency, float phase, float angle0, float angle1, int32_t wave) override;
    void SetScroll(float frequency, float phase, const float pair0[2], const float pair1[2], int32_t wave) override;
    void SetScale(float frequency, float phase, const float pair0[2], const float pair1[2], int32_t wave) override;
    void SetCentre(const float centre[2]) override;

    // The matrix at the time: rows (m00, m01, m02) and (m10, m11, m12).
    tShaderTextureRows MatrixAt(float time) const;

private:
    ~cShaderControllerTextureMatrixAnimation() override = default;
};

struct sShaderTextureTileAnimationParameters {
    int32_t target = 0;
    int32_t stageOrRegister = 0;
    int32_t columns = 4;
    int32_t rows = 4;
    float rate = 1.0f;
};

class cShaderControllerTextureTileAnimation final
    : public cShaderControllerOf<sShaderTextureTileAnimationParameters, cIShaderControllerTextureTileAnimation> {
public:
    static constexpr uint32_t kCLSID = 0x7ca91c19;
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerTextureTileAnimation); }

    // Refuses columns or rows below 1 (a tile count of 0 has no tile to show).
    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities, const cKRRenderShaderContext& context,
                                        bool hardware, bool verbose) override;
    int32_t GetDynamicStateFlags() override { return kDynamic; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void ApplyForValidation(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext& context) override;

    void SetTarget(int32_t target, int32_t stageOrRegister) override;
    void SetTiles(int32_t columns, int32_t rows) override;
    void SetRate(float tilesPerSecond) override { mParameters.rate = tilesPerSecond; }

    // The tile shown at the time and the matrix that shows it.
    uint32_t TileAt(float time) const;
    tShaderTextureRows MatrixAt(float time) const;

private:
    ~cShaderControllerTextureTileAnimation() override = default;
};

// Writes the rows to the target: two float constant registers (rows and a 0 each), or a
// stage's transform (coordinate count 2) with the third row (0, 0, thirdRowZ, 0) and the
// fourth (0, 0, 0, 1); nothing for a register range the device state refuses.
void ShaderWriteTextureRows(nKRGraphic4::cIDeviceState* state, int32_t target, int32_t stageOrRegister,
                            const tShaderTextureRows& rows, float thirdRowZ);
