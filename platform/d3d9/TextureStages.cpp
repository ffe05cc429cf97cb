/*
 * Works out the colour of a pixel from the vertex colours and up to two texels. Prepare copies the
 * device's stage states and has to run before the rest. Combine starts with the diffuse colour as
 * the running result and takes it through the enabled stages, fetching operands with Argument and
 * computing each channel with KRStageChannel. TexelForm walks the same stages once for a fixed
 * diffuse colour, tracking each channel as a constant or a scaled texel channel, and returns false
 * as soon as a stage does not fit.
 */
#include "platform/d3d9/TextureStages.h"

#include "platform/d3d9/ColourMath.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

uint32_t Modified(uint32_t value, uint32_t arg) {
    // Replication comes before the complement, so both together give the inverted alpha in every
    // channel: 0x40FF0000 becomes 0x40404040, then 0xBFBFBFBF.
    if (arg & D3DTA_ALPHAREPLICATE) value = (value >> 24) * 0x01010101u;
    if (arg & D3DTA_COMPLEMENT) value = ~value;
    return value;
}

// The alpha the blending operations weigh by.
uint32_t BlendAlpha(uint32_t op, uint32_t diffuse, uint32_t texel, uint32_t factor, uint32_t current) {
    switch (op) {
    case D3DTOP_BLENDDIFFUSEALPHA: return diffuse >> 24;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: return texel >> 24;
    case D3DTOP_BLENDFACTORALPHA: return factor >> 24;
    case D3DTOP_BLENDCURRENTALPHA: return current >> 24;
    // Reached by operations that do not blend by an alpha; KRStageChannel ignores the value for
    // them.
    default: return 0;
    }
}

}  // namespace

uint32_t KRStageChannel(uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0, uint32_t blendAlpha) {
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return KRMul255(a1, a2);
    case D3DTOP_MODULATE2X: return std::min<uint32_t>(255, 2 * KRMul255(a1, a2));
    case D3DTOP_MODULATE4X: return std::min<uint32_t>(255, 4 * KRMul255(a1, a2));
    case D3DTOP_ADD: return std::min<uint32_t>(255, a1 + a2);
    // 128 stands for zero here: 200 and 100 give 172, while 50 and 50 give -28, which is why the
    // sum turns signed before the clamp.
    case D3DTOP_ADDSIGNED: return KRClamp255(int32_t(a1 + a2) - 128);
    case D3DTOP_ADDSIGNED2X: return KRClamp255(2 * (int32_t(a1 + a2) - 128));
    case D3DTOP_SUBTRACT: return KRClamp255(int32_t(a1) - int32_t(a2));
    // a1 + a2 - a1 * a2 in fractions, written so that a2 only fills the room a1 leaves: 128 and
    // 128 give about 192.
    case D3DTOP_ADDSMOOTH: return std::min<uint32_t>(255, a1 + KRMul255(a2, 255 - a1));
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
        return std::min<uint32_t>(255, KRMul255(a1, blendAlpha) + KRMul255(a2, 255 - blendAlpha));
    // The first argument is taken as already multiplied by its alpha, so only the second is
    // weighted.
    case D3DTOP_BLENDTEXTUREALPHAPM: return std::min<uint32_t>(255, a1 + KRMul255(a2, 255 - blendAlpha));
    case D3DTOP_MULTIPLYADD: return std::min<uint32_t>(255, a0 + KRMul255(a1, a2));
    case D3DTOP_LERP: return std::min<uint32_t>(255, KRMul255(a0, a1) + KRMul255(255 - a0, a2));
    default: return a1;
    }
}

void cKRTextureStages::Prepare(const sKRD3DDeviceState& state, const bool textureBound[kStages]) {
    mFactor = state.renderStates[D3DRS_TEXTUREFACTOR];
    mStageCount = 0;
    for (uint32_t s = 0; s < kStages; ++s) {
        const auto& ts = state.stageStates[s];
        mTextureBound[s] = textureBound[s];
        mReadsTexture[s] = false;
        // A disabled colour operation ends the chain whatever the alpha operation says, so
        // mStageCount counts the leading enabled stages.
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        sStage& st = mStages[s];
        st = {ts[D3DTSS_COLOROP],
              ts[D3DTSS_ALPHAOP],
              {ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2], ts[D3DTSS_COLORARG0]},
              {ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], ts[D3DTSS_ALPHAARG0]},
              ts[D3DTSS_RESULTARG],
              ts[D3DTSS_CONSTANT]};
        // Selecting the texture of a stage without one selects the running result, and
        // every other use reads it as opaque white, so untextured drawing shows the
        // vertex colours under the default stage states.
        if (!textureBound[s]) {
            // The pairs hold pointers to the argument arrays, so these assignments change the
            // stored stage. Only an unmodified texture argument matches; a complemented one still
            // reads white and gives 0.
            for (auto [op, args] : {std::pair{st.colourOp, st.colourArgs}, std::pair{st.alphaOp, st.alphaArgs}}) {
                if (op == D3DTOP_SELECTARG1 && args[0] == D3DTA_TEXTURE) args[0] = D3DTA_CURRENT;
                if (op == D3DTOP_SELECTARG2 && args[1] == D3DTA_TEXTURE) args[1] = D3DTA_CURRENT;
            }
        }
        // Looks at all three arguments whatever the operation uses, so it can report a texture
        // that does not affect the result, but does not miss one named by an argument.
        auto reads = [](const uint32_t args[3]) {
            for (int i = 0; i < 3; ++i)
                if ((args[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) return true;
            return false;
        };
        // The texture-alpha blends read the texel without naming it in an argument, so they are
        // tested apart.
        mReadsTexture[s] = reads(st.colourArgs) || (st.alphaOp != D3DTOP_DISABLE && reads(st.alphaArgs)) ||
                           st.colourOp == D3DTOP_BLENDTEXTUREALPHA || st.colourOp == D3DTOP_BLENDTEXTUREALPHAPM ||
                           st.alphaOp == D3DTOP_BLENDTEXTUREALPHA || st.alphaOp == D3DTOP_BLENDTEXTUREALPHAPM;
        ++mStageCount;
    }
}

uint32_t cKRTextureStages::Argument(uint32_t arg, uint32_t stage, uint32_t diffuse, uint32_t specular, uint32_t current,
                                    uint32_t temp, const uint32_t texel[kStages]) const {
    uint32_t value;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: value = diffuse; break;
    case D3DTA_CURRENT: value = current; break;
    // The texel entry of an unbound stage is not read, so it need not hold a value.
    case D3DTA_TEXTURE: value = mTextureBound[stage] ? texel[stage] : kWhite; break;
    case D3DTA_TFACTOR: value = mFactor; break;
    case D3DTA_SPECULAR: value = specular; break;
    case D3DTA_TEMP: value = temp; break;
    case D3DTA_CONSTANT: value = mStages[stage].constant; break;
    default: value = kWhite; break;
    }
    return Modified(value, arg);
}

uint32_t cKRTextureStages::Combine(uint32_t diffuse, uint32_t specular, const uint32_t texel[kStages]) const {
    // With no enabled stage the diffuse colour comes back unchanged, and in stage 0 the running
    // result is the diffuse colour.
    uint32_t current = diffuse, temp = 0;
    for (uint32_t s = 0; s < mStageCount; ++s) {
        const sStage& st = mStages[s];
        const uint32_t stageTexel = mTextureBound[s] ? texel[s] : kWhite;
        uint32_t c[3], a[3];
        for (int i = 0; i < 3; ++i) c[i] = Argument(st.colourArgs[i], s, diffuse, specular, current, temp, texel);
        uint32_t out = 0;
        // Colour and alpha may use different blend operations, so each gets its own weight, both
        // from the running result as it was before this stage.
        const uint32_t colourAlpha = BlendAlpha(st.colourOp, diffuse, stageTexel, mFactor, current);
        for (uint32_t ch = 0; ch < 3; ++ch)
            out |= KRStageChannel(st.colourOp, KRChannel(c[0], ch), KRChannel(c[1], ch), KRChannel(c[2], ch), colourAlpha)
                   << (8 * ch);
        if (st.alphaOp == D3DTOP_DISABLE) {
            // Without an alpha operation the running alpha is carried over, even when the stage
            // writes to the temporary register.
            out |= current & 0xFF000000u;
        } else {
            for (int i = 0; i < 3; ++i) a[i] = Argument(st.alphaArgs[i], s, diffuse, specular, current, temp, texel);
            const uint32_t alphaAlpha = BlendAlpha(st.alphaOp, diffuse, stageTexel, mFactor, current);
            out |= KRStageChannel(st.alphaOp, a[0] >> 24, a[1] >> 24, a[2] >> 24, alphaAlpha) << 24;
        }
        // A stage that writes the temporary register leaves the running result alone, so its
        // output counts only if a later stage reads it.
        if (st.result == D3DTA_TEMP) temp = out;
        else current = out;
    }
    return current;
}

bool cKRTextureStages::TexelForm(uint32_t diffuse, sTexelForm* out) const {
    // Per channel: a constant, or the texel's channel times a list of constants.
    struct sChannel {
        // value matters only for a constant channel, and fromAlpha only for a texel channel. The
        // first count multipliers are in use; the rest stay at 255, which changes nothing.
        bool constant = true;
        uint32_t value = 0;
        uint32_t multipliers[2] = {255, 255};
        uint32_t count = 0;
        bool fromAlpha = false;
    };
    sChannel current[4];
    for (uint32_t ch = 0; ch < 4; ++ch) current[ch].value = KRChannel(diffuse, ch);
    for (uint32_t s = 0; s < mStageCount; ++s) {
        const sStage& st = mStages[s];
        // The temporary register is not tracked, so a stage writing to it cannot be expressed.
        if (st.result != D3DTA_CURRENT) return false;
        sChannel next[4];
        for (uint32_t ch = 0; ch < 4; ++ch) {
            const uint32_t op = ch == 3 ? st.alphaOp : st.colourOp;
            const uint32_t* args = ch == 3 ? st.alphaArgs : st.colourArgs;
            if (ch == 3 && op == D3DTOP_DISABLE) {
                next[ch] = current[ch];
                continue;
            }
            // The counterpart of Argument for one channel: describes the operand in v, or returns
            // false when the form cannot hold it.
            auto arg = [&](uint32_t a, sChannel* v) {
                const uint32_t source = a & D3DTA_SELECTMASK;
                if (source == D3DTA_CURRENT) {
                    // A complement is not a product, and replication would need the alpha
                    // channel's state instead of this one's.
                    if (a & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) return false;
                    *v = current[ch];
                    return true;
                }
                if (source == D3DTA_TEXTURE && mTextureBound[s]) {
                    // The form speaks of the stage-0 texel alone, so a bound texture in the second
                    // stage is refused.
                    if (s != 0 || (a & D3DTA_COMPLEMENT)) return false;
                    *v = sChannel{false, 0, {255, 255}, 0, (a & D3DTA_ALPHAREPLICATE) != 0};
                    return true;
                }
                uint32_t value;
                switch (source) {
                case D3DTA_DIFFUSE: value = diffuse; break;
                case D3DTA_TFACTOR: value = mFactor; break;
                case D3DTA_CONSTANT: value = st.constant; break;
                case D3DTA_TEXTURE: value = kWhite; break;
                // Specular and the temporary register end here, since neither is known to this
                // method.
                default: return false;
                }
                *v = sChannel{true, KRChannel(Modified(value, a), ch), {255, 255}, 0, false};
                return true;
            };
            sChannel a1, a2;
            switch (op) {
            case D3DTOP_SELECTARG1:
                if (!arg(args[0], &next[ch])) return false;
                break;
            case D3DTOP_SELECTARG2:
                if (!arg(args[1], &next[ch])) return false;
                break;
            case D3DTOP_MODULATE:
                if (!arg(args[0], &a1) || !arg(args[1], &a2)) return false;
                if (a1.constant && a2.constant) {
                    // Folded with the same product Combine uses, so the constant matches what it
                    // would compute.
                    next[ch] = sChannel{true, KRMul255(a1.value, a2.value), {255, 255}, 0, false};
                } else if (a1.constant != a2.constant) {
                    sChannel t = a1.constant ? a2 : a1;
                    const uint32_t k = a1.constant ? a1.value : a2.value;
                    // Each stage adds at most one multiplier, so two stages cannot pass two; the
                    // test guards the array should kStages grow.
                    if (t.count == 2) return false;
                    // The constants stay separate, in stage order, so that applying them in turn
                    // repeats Combine's products with their rounding.
                    t.multipliers[t.count++] = k;
                    next[ch] = t;
                } else {
                    // Both sides come from the texel, and a texel times itself is not a multiple
                    // of a constant.
                    return false;
                }
                break;
            default: return false;
            }
        }
        for (uint32_t ch = 0; ch < 4; ++ch) current[ch] = next[ch];
    }
    *out = {{0, 0}, 0, 0, 0};
    // Packs the channels into bytes. A single stage modulating a bound texture by diffuse
    // 0x80FF4020 in colour and alpha gives multipliers 0x80FF4020 and 0xFFFFFFFF with both masks
    // zero.
    for (uint32_t ch = 0; ch < 4; ++ch) {
        const sChannel& c = current[ch];
        if (c.constant) {
            out->constantMask |= 0xFFu << (8 * ch);
            out->constants |= c.value << (8 * ch);
        } else if (c.fromAlpha) {
            out->alphaMask |= 0xFFu << (8 * ch);
        }
        out->multipliers[0] |= (c.constant ? 255 : c.multipliers[0]) << (8 * ch);
        out->multipliers[1] |= (c.constant ? 255 : c.multipliers[1]) << (8 * ch);
    }
    return true;
}
