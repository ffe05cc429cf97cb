#pragma once
#include "platform/d3d9/D3D9DeviceState.h"

#include <cstdint>

// The two texture stages of the fixed pixel pipeline: for each stage a colour and an
// alpha operation (select, modulate, add, subtract, blend by alpha, multiply-add, lerp)
// over the diffuse and specular colours, the stage's texture, the texture factor, the
// stage constant, the temporary register and the running result, with the complement
// and alpha-replicate modifiers.
class cKRTextureStages {
public:
    static constexpr uint32_t kStages = 2;

    void Prepare(const sKRD3DDeviceState& state, const bool textureBound[kStages]);
    // Whether any enabled stage reads the texture of `stage`.
    bool ReadsTexture(uint32_t stage) const { return mReadsTexture[stage]; }
    uint32_t Combine(uint32_t diffuse, uint32_t specular, const uint32_t texel[kStages]) const;

    // The common shape of user-interface drawing: each output channel is either a
    // constant or a channel of the stage-0 texel (its own or its alpha) times up to two
    // constants, applied in turn (diffuse and texture factor being constant over the
    // primitive).
    struct sTexelForm {
        uint32_t multipliers[2];  // packed per channel; 255 passes the channel through
        uint32_t constantMask;    // channels that are constants (0xFF per channel)
        uint32_t constants;
        uint32_t alphaMask;       // channels that take the texel's alpha
    };
    // False when the stages do not have that shape for this diffuse colour.
    bool TexelForm(uint32_t diffuse, sTexelForm* out) const;

private:
    struct sStage {
        uint32_t colourOp, alphaOp;
        uint32_t colourArgs[3], alphaArgs[3];  // arg1, arg2, arg0
        uint32_t result;
        uint32_t constant;
    };
    uint32_t Argument(uint32_t arg, uint32_t stage, uint32_t diffuse, uint32_t specular, uint32_t current,
                      uint32_t temp, const uint32_t texel[kStages]) const;

    sStage mStages[kStages]{};
    uint32_t mStageCount = 0;
    uint32_t mFactor = 0xFFFFFFFFu;
    bool mReadsTexture[kStages] = {false, false};
    bool mTextureBound[kStages] = {false, false};
};

// One stage operation on one channel of its arguments (arg1, arg2, arg0); blendAlpha is
// the alpha the blending operations weigh by.
uint32_t KRStageChannel(uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0, uint32_t blendAlpha);
