#pragma once
#include "platform/d3d9/D3D9DeviceState.h"
#include "platform/d3d9/PixelBlend.h"
#include "platform/d3d9/TextureSampler.h"
#include "platform/d3d9/TextureStages.h"
#include "platform/d3d9/TriangleRasterizer.h"

#include <cstdint>
#include <string>

// A surface the pixel stage writes: colour or depth rows.
struct sKRPixelTarget {
    uint8_t* bits = nullptr;
    uint32_t pitch = 0, width = 0, height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

// Shades the pixels of spans: interpolates colours and texture coordinates, samples the
// stage textures, runs the texture stages, the alpha test, the depth test and write,
// and blends into the colour target. Spans are worked on in runs, so that the common
// user-interface shapes (texels copied 1:1, colours modulated by constants, source-alpha
// blending into 32-bit targets) run through the wide code.
class cKRPixelPipeline final : public cIKRSpanSink {
public:
    static constexpr uint32_t kRun = 256;

    // False with the reason when a target cannot be drawn into.
    bool Prepare(const sKRD3DDeviceState& state, const sKRPixelTarget& colour, const sKRPixelTarget* depth,
                 std::string* error);
    // Depth when it is tested, the colour, and the texture coordinates of the stages that
    // read a texture (1/w only under perspective).
    uint32_t AttributesRead() const override;
    void Primitive(const sKRAttributePlanes& planes) override;
    void Span(const sKRSpan& span) override;
    // The colours are shaded once for all the rows; only the depth test and the blend are
    // done row by row.
    void Rows(const sKRSpan& span, int32_t rows) override;
    // Untextured rows that start with the same colour are shaded once, as Rows does;
    // textured rows with one constant colour whose texels are copied row by row and
    // blended into a 32-bit target are set up once; any other row goes through Span.
    void Block(const sKRSpan* rows, int32_t count) override;

    // The rectangle pixels may be written in: target, viewport and the scissor when on.
    sKRRect Bounds() const { return mBounds; }
    bool ReadsTexture(uint32_t stage) const { return mStages.ReadsTexture(stage) && mSamplers[stage].Bound(); }

private:
    // The run of count pixels from offset on the span's row and the rows-1 rows below it.
    void ShadeRun(const sKRSpan& span, int32_t offset, uint32_t count, int32_t rows);
    bool AlphaPasses(uint32_t alpha) const;
    bool DepthPasses(uint32_t stored, uint32_t incoming) const;
    uint32_t DepthValue(float z) const;
    // covered null: every pixel of the run.
    void WriteRun(int32_t x, int32_t y, const uint32_t* colours, const bool* covered, uint32_t count);
    // The form of the constant diffuse colour, worked out when it changes; false when the
    // texture stages do not take that form.
    bool FormFor(uint32_t diffuse);
    // The stage-0 texels through the form's modulation: texels themselves or buffer.
    const uint32_t* Modulated(const uint32_t* texels, uint32_t count, uint32_t* buffer) const;
    // The colour each A8 texel value becomes under the form's modulation, kept while it holds.
    const uint32_t* AlphaColours();

    sKRPixelTarget mColour;
    sKRPixelTarget mDepth;
    bool mDepthTest = false, mDepthWrite = false;
    uint32_t mDepthFunc = 0;
    uint32_t mDepthMask = 0;
    bool mAlphaTest = false;
    uint32_t mAlphaFunc = 0, mAlphaRef = 0;
    uint32_t mWriteMask = 0xFFFFFFFFu;
    sKRBlendState mBlend;
    cKRTextureStages mStages;
    cKRTextureSampler mSamplers[cKRTextureStages::kStages];
    sKRRect mBounds;
    // The texel form of the last constant diffuse colour.
    bool mFormValid = false, mFormKnown = false;
    uint32_t mFormDiffuse = 0;
    cKRTextureStages::sTexelForm mForm{};
    bool mAlphaColoursValid = false;
    sKRModulation mAlphaColoursFor{};
    uint32_t mAlphaColours[256] = {};
};
