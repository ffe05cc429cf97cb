/*
 * Fills a device state with its starting values and holds the process-wide rasterizer pointer.
 * Both default functions write raw 32-bit words at the index given by the Direct3D state number,
 * and clear each array first, so a state they don't name reads 0. They touch neither transforms,
 * lights nor bound objects. The rasterizer pointer is separate from that state and is handed back
 * exactly as it was stored.
 */
#include "platform/d3d9/D3D9DeviceState.h"

#include "platform/d3d9/D3D9PipelineConstants.h"

#include <cstring>

namespace {

// State arrays hold 32-bit words, so a float state is kept as its bit pattern, not its rounded
// value: 1.0f becomes 0x3F800000. Copying the bytes avoids the undefined behaviour of reading a
// float through an integer pointer.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Null until a setter call, so callers of the getter have to handle null.
cIKRD3DRasterizer* gRasterizer = nullptr;
}

void KRD3DSetRasterizer(cIKRD3DRasterizer* rasterizer) { gRasterizer = rasterizer; }

cIKRD3DRasterizer* KRD3DGetRasterizer() { return gRasterizer; }

void KRD3DSetDefaultRenderStates(std::array<uint32_t, kD3DRenderStateCount>& rs, bool autoDepth) {
    // Clearing comes first because it would wipe the assignments below. It also supplies the
    // defaults that are 0, such as blending and fog being off.
    rs.fill(0);
    const uint32_t kKeep = 1, kAlways = 8, kAdd = 1, kOne = 2, kZero = 1;
    rs[D3DRS_ZENABLE] = autoDepth ? 1 : 0;
    rs[D3DRS_FILLMODE] = 3;
    rs[D3DRS_SHADEMODE] = 2;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = kOne;
    rs[D3DRS_DESTBLEND] = kZero;
    rs[D3DRS_CULLMODE] = 3;
    rs[D3DRS_ZFUNC] = 4;
    rs[D3DRS_ALPHAFUNC] = kAlways;
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = kKeep;
    rs[D3DRS_STENCILZFAIL] = kKeep;
    rs[D3DRS_STENCILPASS] = kKeep;
    rs[D3DRS_STENCILFUNC] = kAlways;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = 1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = 2;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    // One bit per channel, so 0xF lets red, green, blue and alpha through. The three further
    // render targets get the same mask below.
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = kAdd;
    rs[D3DRS_POSITIONDEGREE] = 3;
    rs[D3DRS_NORMALDEGREE] = 1;
    rs[D3DRS_MINTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_ADAPTIVETESS_W] = FloatBits(1.0f);
    rs[D3DRS_CCW_STENCILFAIL] = kKeep;
    rs[D3DRS_CCW_STENCILZFAIL] = kKeep;
    rs[D3DRS_CCW_STENCILPASS] = kKeep;
    rs[D3DRS_CCW_STENCILFUNC] = kAlways;
    rs[D3DRS_COLORWRITEENABLE1] = 0xF;
    rs[D3DRS_COLORWRITEENABLE2] = 0xF;
    rs[D3DRS_COLORWRITEENABLE3] = 0xF;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_SRCBLENDALPHA] = kOne;
    rs[D3DRS_DESTBLENDALPHA] = kZero;
    rs[D3DRS_BLENDOPALPHA] = kAdd;
}

void KRD3DSetDefaultStageStates(sKRD3DDeviceState& state) {
    const uint32_t kDisable = 1, kModulate = 4, kSelectArg1 = 2, kTexture = 2, kCurrent = 1;
    for (uint32_t stage = 0; stage < kD3DTextureStageCount; ++stage) {
        auto& s = state.stageStates[stage];
        s.fill(0);
        // Stage 0 multiplies texture by current colour and takes alpha from the texture. Stages
        // from 1 up are disabled, so the cascade ends after stage 0 until they are set.
        s[D3DTSS_COLOROP] = stage == 0 ? kModulate : kDisable;
        s[D3DTSS_COLORARG1] = kTexture;
        s[D3DTSS_COLORARG2] = kCurrent;
        s[D3DTSS_ALPHAOP] = stage == 0 ? kSelectArg1 : kDisable;
        s[D3DTSS_ALPHAARG1] = kTexture;
        s[D3DTSS_ALPHAARG2] = kCurrent;
        // Stage n starts on coordinate set n, so stage 3 reads set 3.
        s[D3DTSS_TEXCOORDINDEX] = stage;
        s[D3DTSS_COLORARG0] = kCurrent;
        s[D3DTSS_ALPHAARG0] = kCurrent;
        s[D3DTSS_RESULTARG] = kCurrent;
    }
    for (auto& s : state.samplerStates) {
        s.fill(0);
        s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = 1;  // wrap
        s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
}

