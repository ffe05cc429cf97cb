// The software device's rasterizer against pixman compositing the same pictures in the
// same run: alpha-blended textured rectangles (fill rate), and a whole 792 x 566
// interface-like frame of solid rectangles, images and glyphs.
#include "bench/BenchRatio.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/SoftwareDirect3D9.h"

#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Texels, QuadRects and MakeFrame build pictures from fixed seeds, and each picture is drawn once
// through cDevice and once through pixman on a plain memory target. cDevice turns rectangles into
// indexed triangles for a Direct3D 9 device; its users set a texture and the stage states first,
// then call DrawRects between BeginScene and EndScene. Both sides of a pair must pass the same
// seeds and sizes to Texels, or they no longer draw the same picture. main joins the runs into
// pairs by name.
constexpr uint32_t kWidth = 792;
constexpr uint32_t kHeight = 566;

// Colour sits at byte 0, u and v at byte 4, x and y at byte 12, 20 bytes in all. The vertex
// declaration in cDevice repeats these offsets and DrawRects passes the size as the stride, so a
// new or moved field must be changed there too.
struct UIVertex {
    uint32_t colour;
    float u, v, x, y;
};

// The user interface's vertex program (pixel positions, colour, texture coordinate).
const uint32_t kUIProgram[] = {
    0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A, 0x900F0001, 0x0000001F,
    0x80000005, 0x900F0002, 0x00000005, 0x800F0000, 0x90E40000, 0xA0E40000, 0x00000002, 0x800F0000,
    0x80E40000, 0xA0E40001, 0x00000001, 0xC00F0000, 0x80E40000, 0x00000001, 0xD00F0000, 0x90E40001,
    0x00000001, 0xE0030000, 0x90E40002, 0x0000FFFF};

// Serves both for places in the target, in pixels, and for places in a texture, in texels.
struct Rect {
    int x, y, w, h;
};

// Premultiplied texels with every alpha, a quarter of them opaque or clear.
std::vector<uint32_t> Texels(uint32_t count, uint32_t seed) {
    // The standard fixes the sequence of this generator for a given seed, so the device and the
    // pixman benchmark get identical texels by passing the same seed.
    std::mt19937 random(seed);
    std::vector<uint32_t> texels(count);
    for (uint32_t& t : texels) {
        uint32_t a = random() & 0xFF;
        if (random() % 4 == 0) a = (random() & 1) ? 0xFF : 0;
        uint32_t v = a << 24;
        // The remainder by a + 1 keeps each colour channel at or below alpha, which premultiplied
        // blending needs to stay within 255: alpha 0x80 allows channels 0 to 0x80. A clear texel
        // gets black channels and draws no random numbers for them.
        for (int ch = 0; ch < 3; ++ch) v |= (a ? random() % (a + 1) : 0) << (8 * ch);
        t = v;
    }
    return texels;
}

// A software device with the interface's program, drawing into a 792 x 566 back buffer.
class cDevice {
public:
    cDevice() {
        mD3D = new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8}});
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = kWidth;
        params.BackBufferHeight = kHeight;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = 1;
        mD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &mDevice);
        // Offsets 0, 4 and 12 follow UIVertex. Direct3D fills the missing components of the
        // two-float position with z = 0 and w = 1.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              {0, 4, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                              D3DDECL_END};
        mDevice->CreateVertexDeclaration(elements, &mDeclaration);
        mDevice->CreateVertexShader(kUIProgram, &mProgram);
        mDevice->SetVertexDeclaration(mDeclaration);
        mDevice->SetVertexShader(mProgram);
        const float w = float(kWidth), h = float(kHeight);
        // Scale, then offset, from pixel positions to clip space: x * 2 / w - 1 - 1 / w takes x =
        // 0 to -1 - 1/792 and x = 792 to 1 - 1/792. The extra 1 / w is half a pixel, which
        // Direct3D 9 needs for texel centres to fall on pixel centres. The y scale is negative
        // because clip space points up while pixel rows count down.
        const float constants[8] = {2.0f / w, -2.0f / h, 0.0f, 1.0f, -1.0f - 1.0f / w, 1.0f + 1.0f / h, 0.5f, 0.0f};
        // The count is in registers of four floats, so 2 covers the eight values.
        mDevice->SetVertexShaderConstantF(0, constants, 2);
        // Without culling, the winding of the two triangles of a rectangle doesn't matter.
        mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        mDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // ONE and INVSRCALPHA give source + target * (1 - alpha), the premultiplied form of
        // PIXMAN_OP_OVER. Red 0x40 with alpha 0x80 over red 0x80 gives 64 + 128 * 127 / 255, about
        // 128.
        mDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        mDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    ~cDevice() {
        // Gives back the references taken in the constructor and in Texture, dependent objects
        // first, then the device, then the Direct3D object that created it.
        for (IDirect3DTexture9* t : mTextures) t->Release();
        mProgram->Release();
        mDeclaration->Release();
        mDevice->Release();
        mD3D->Release();
    }
    bool Ok() const { return mDevice && mProgram && mDeclaration; }
    // Lets a benchmark call the Direct3D interface with device-> and the helpers of this class
    // with a dot.
    IDirect3DDevice9* operator->() const { return mDevice; }

    // Creates a one-level texture and fills it from w * h texels in row order. The reference stays
    // with this object, which releases it in the destructor, so callers must not release the
    // result.
    IDirect3DTexture9* Texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels, D3DFORMAT format) {
        IDirect3DTexture9* texture = nullptr;
        mDevice->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        for (uint32_t y = 0; y < h; ++y) {
            // Pitch is the distance between rows in bytes and may be larger than the row's own
            // texels, so rows are located by it and not by w.
            uint8_t* row = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
            for (uint32_t x = 0; x < w; ++x) {
                // A8 keeps just the top byte of a texel: 0x80402010 is stored as 0x80. The other
                // branch copies four bytes, so it suits 32-bit formats only.
                if (format == D3DFMT_A8) row[x] = uint8_t(texels[y * w + x] >> 24);
                else std::memcpy(row + 4 * x, &texels[y * w + x], 4);
            }
        }
        texture->UnlockRect(0);
        mTextures.push_back(texture);
        return texture;
    }

    // Rectangles in one batch of indexed triangles, each with its texture rectangle.
    void DrawRects(const std::vector<Rect>& rects, const std::vector<Rect>& texels, uint32_t tw, uint32_t th,
                   uint32_t colour) {
        // Clearing keeps the capacity, so repeated draws of the same batch size don't allocate
        // again inside the timed loop.
        mVertices.clear();
        mIndices.clear();
        for (size_t i = 0; i < rects.size(); ++i) {
            const Rect& r = rects[i];
            const Rect& t = texels[i];
            // The texture rectangle takes its size from r, not t, so one texel lands on one pixel
            // without scaling. A glyph 8 wide at texel 24 of a 128-wide atlas gets u0 = 24 / 128 =
            // 0.1875 and u1 = 32 / 128 = 0.25. The list texels must be at least as long as rects.
            const float u0 = float(t.x) / tw, v0 = float(t.y) / th, u1 = float(t.x + r.w) / tw, v1 = float(t.y + r.h) / th;
            const float x0 = float(r.x), y0 = float(r.y), x1 = float(r.x + r.w), y1 = float(r.y + r.h);
            // Indices have 16 bits and a rectangle takes four vertices, so a batch may hold at
            // most 16,384 rectangles. The largest here, 600 glyphs, uses 2,400 vertices.
            const uint16_t base = uint16_t(mVertices.size());
            mVertices.insert(mVertices.end(), {{colour, u0, v0, x0, y0}, {colour, u1, v0, x1, y0},
                                               {colour, u1, v1, x1, y1}, {colour, u0, v1, x0, y1}});
            // Two triangles share the diagonal from the first to the third corner: the second
            // rectangle has base 4 and gets 4, 5, 6 and 4, 6, 7.
            mIndices.insert(mIndices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                             uint16_t(base + 3)});
        }
        // The UP form reads vertices and indices straight from these vectors, without buffer
        // objects. For 200 rectangles it is passed 800 vertices and 400 triangles.
        mDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(mVertices.size()), uint32_t(mIndices.size() / 3),
                                        mIndices.data(), D3DFMT_INDEX16, mVertices.data(), sizeof(UIVertex));
    }

    // Sets up stage 0 alone, relying on Direct3D's default that later stages are disabled. The
    // second argument is the vertex colour for both colour and alpha, so SELECTARG2 draws plain
    // colour and MODULATE multiplies the texture by it.
    void Stages(uint32_t colourOp, uint32_t colourArg1, uint32_t alphaOp) {
        mDevice->SetTextureStageState(0, D3DTSS_COLOROP, colourOp);
        mDevice->SetTextureStageState(0, D3DTSS_COLORARG1, colourArg1);
        mDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        mDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
        mDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        mDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

private:
    // This and the next three pointers each hold one reference, given back in the destructor.
    IDirect3D9* mD3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    IDirect3DVertexDeclaration9* mDeclaration = nullptr;
    IDirect3DVertexShader9* mProgram = nullptr;
    std::vector<IDirect3DTexture9*> mTextures;
    // Scratch storage for DrawRects, rebuilt on each call; it holds nothing between draws but its
    // capacity.
    std::vector<UIVertex> mVertices;
    std::vector<uint16_t> mIndices;
};

// ---- blended textured rectangles ----

constexpr uint32_t kImage = 128;
constexpr int kQuads = 200;

// Places rectangles wholly inside the target: x runs from 0 to 663, so the right edge is at most
// 791. Nothing is clipped, which makes kQuads * kImage * kImage the true number of blended pixels,
// 3,276,800 per pass.
std::vector<Rect> QuadRects() {
    std::mt19937 random(1);
    std::vector<Rect> rects;
    for (int i = 0; i < kQuads; ++i)
        rects.push_back({int(random() % (kWidth - kImage)), int(random() % (kHeight - kImage)), int(kImage), int(kImage)});
    return rects;
}

void BM_DeviceBlendedTexturedQuads(benchmark::State& state) {
    cDevice device;
    if (!device.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    device->SetTexture(0, device.Texture(kImage, kImage, Texels(kImage * kImage, 2), D3DFMT_A8R8G8B8));
    // Modulating by the white vertex colour passed below leaves the texels unchanged, which
    // matches pixman compositing without a mask.
    device.Stages(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE);
    const std::vector<Rect> rects = QuadRects();
    const std::vector<Rect> texels(rects.size(), Rect{0, 0, int(kImage), int(kImage)});
    // One scene spans the whole loop, so beginning and ending it isn't timed. The target isn't
    // cleared between passes; each blends over the result of the last.
    device->BeginScene();
    for (auto _ : state) device.DrawRects(rects, texels, kImage, kImage, 0xFFFFFFFF);
    device->EndScene();
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads * kImage * kImage);
}
BENCHMARK(BM_DeviceBlendedTexturedQuads);

void BM_PixmanOverQuads(benchmark::State& state) {
    std::vector<uint32_t> target(size_t(kWidth) * kHeight, 0xFF336699);
    std::vector<uint32_t> texels = Texels(kImage * kImage, 2);
    // pixman draws into the caller's memory and doesn't copy it, so target and texels must outlive
    // the two images. The stride is in bytes.
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kImage, kImage, texels.data(), kImage * 4);
    const std::vector<Rect> rects = QuadRects();
    for (auto _ : state) {
        for (const Rect& r : rects)
            pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, dest, 0, 0, 0, 0, r.x, r.y, r.w, r.h);
        // Makes the compiler treat the target's memory as observed, so the writes of a pass can't
        // be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads * kImage * kImage);
    pixman_image_unref(source);
    pixman_image_unref(dest);
}
BENCHMARK(BM_PixmanOverQuads);

// ---- a whole interface frame ----

struct sFrame {
    std::vector<Rect> panels;                 // solid translucent and opaque rectangles
    // Runs parallel to panels: entry i is the premultiplied ARGB colour of panel i.
    std::vector<uint32_t> panelColours;
    std::vector<Rect> images, imageTexels;    // from a 256 x 256 image page
    std::vector<Rect> glyphs, glyphTexels;    // 8 x 12 cells of a 128 x 96 glyph atlas
};

// Takes no input and seeds its own generator, so both frame benchmarks get the same lists.
// Reordering the random draws changes the picture for both.
sFrame MakeFrame() {
    std::mt19937 random(9);
    sFrame f;
    for (int i = 0; i < 150; ++i) {
        // Widths run from 8 to 207 and heights from 8 to 127. The position below is drawn from
        // what is left of the target, so panels stay inside it and need no clipping.
        const int w = 8 + int(random() % 200), h = 8 + int(random() % 120);
        f.panels.push_back({int(random() % (kWidth - w)), int(random() % (kHeight - h)), w, h});
        // Every third panel is opaque, 50 of the 150; the others get alpha 0x40 to 0xBF.
        const uint32_t a = (i % 3 == 0) ? 0xFF : 0x40 + random() % 0x80;
        uint32_t c = a << 24;
        for (int ch = 0; ch < 3; ++ch) c |= (random() % (a + 1)) << (8 * ch);
        f.panelColours.push_back(c);
    }
    for (int i = 0; i < 100; ++i) {
        const int w = 16 + int(random() % 112), h = 16 + int(random() % 112);
        f.images.push_back({int(random() % (kWidth - w)), int(random() % (kHeight - h)), w, h});
        // Has the same size as the target rectangle, for unscaled drawing. Sizes stop at 127, so
        // the remainder is taken by at least 129 and the rectangle stays inside the page.
        f.imageTexels.push_back({int(random() % (256 - w)), int(random() % (256 - h)), w, h});
    }
    for (int i = 0; i < 600; ++i) {
        // Ten lines of 60 glyphs. The last one starts at x = 20 + 59 * 12 = 728 and y = 40 + 9 *
        // 50 = 490, and with its 8 x 12 size still fits the target.
        const int line = i / 60, column = i % 60;
        f.glyphs.push_back({20 + column * 12, 40 + line * 50, 8, 12});
        f.glyphTexels.push_back({int(random() % 16) * 8, int(random() % 8) * 12, 8, 12});
    }
    return f;
}

// Opaque, so its straight and premultiplied forms are the same, and both libraries can take it as
// it stands.
constexpr uint32_t kInk = 0xFF202830;

void BM_DeviceInterfaceFrame792x566(benchmark::State& state) {
    cDevice device;
    if (!device.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    const sFrame f = MakeFrame();
    IDirect3DTexture9* page = device.Texture(256, 256, Texels(256 * 256, 3), D3DFMT_A8R8G8B8);
    IDirect3DTexture9* atlas = device.Texture(128, 96, Texels(128 * 96, 4), D3DFMT_A8);
    // One-element list, reused so that drawing a single panel doesn't allocate a vector each time.
    std::vector<Rect> one(1);
    device->BeginScene();
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404080, 1.0f, 0);
        // Panels: one draw per colour, as a brush would.
        device->SetTexture(0, nullptr);
        // With no texture bound, both operations select the vertex colour, which carries the
        // panel's premultiplied colour.
        device.Stages(D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTOP_SELECTARG2);
        for (size_t i = 0; i < f.panels.size(); ++i) {
            one[0] = f.panels[i];
            // The panel also stands in as its own texture rectangle, with a texture size of 1 x 1;
            // the coordinates have no effect because the stage ignores the texture.
            device.DrawRects(one, one, 1, 1, f.panelColours[i]);
        }
        device->SetTexture(0, page);
        device.Stages(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE);
        device.DrawRects(f.images, f.imageTexels, 256, 256, 0xFFFFFFFF);
        device->SetTexture(0, atlas);
        // An A8 texture carries no colour of its own, so its alpha is replicated into the colour
        // argument and scales the premultiplied ink. Coverage 0x80 turns the ink's red of 0x20
        // into about 0x10, as a pixman mask does.
        device.Stages(D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTOP_MODULATE);
        device.DrawRects(f.glyphs, f.glyphTexels, 128, 96, kInk);
    }
    device->EndScene();
}
BENCHMARK(BM_DeviceInterfaceFrame792x566);

void BM_PixmanInterfaceFrame792x566(benchmark::State& state) {
    const sFrame f = MakeFrame();
    std::vector<uint32_t> target(size_t(kWidth) * kHeight);
    std::vector<uint32_t> pageTexels = Texels(256 * 256, 3), atlasTexels = Texels(128 * 96, 4);
    std::vector<uint8_t> atlasBytes(128 * 96);
    // Keeps the alpha byte of each texel, just as cDevice::Texture does for D3DFMT_A8, so both
    // atlases hold the same coverage.
    for (size_t i = 0; i < atlasBytes.size(); ++i) atlasBytes[i] = uint8_t(atlasTexels[i] >> 24);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
    pixman_image_t* page = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, pageTexels.data(), 256 * 4);
    // pixman wants a stride that is a multiple of four bytes; 128 one-byte texels meet that
    // without padding.
    pixman_image_t* atlas =
        pixman_image_create_bits(PIXMAN_a8, 128, 96, reinterpret_cast<uint32_t*>(atlasBytes.data()), 128);
    auto colour = [](uint32_t argb) {
        // Multiplying by 257 repeats the byte, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080; a
        // shift by 8 would leave full intensity short of the maximum. Alpha goes last because
        // pixman_color_t is ordered red, green, blue, alpha.
        auto wide = [](uint32_t c) { return uint16_t(c * 257); };
        return pixman_color_t{wide((argb >> 16) & 0xFF), wide((argb >> 8) & 0xFF), wide(argb & 0xFF), wide(argb >> 24)};
    };
    const pixman_color_t inkColour = colour(kInk), clearColour = colour(0xFF404080);
    pixman_image_t* ink = pixman_image_create_solid_fill(&inkColour);
    const pixman_rectangle16_t whole = {0, 0, uint16_t(kWidth), uint16_t(kHeight)};
    for (auto _ : state) {
        // PIXMAN_OP_SRC replaces the old pixels, like the device's Clear, so each pass starts from
        // the same background.
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, dest, &clearColour, 1, &whole);
        for (size_t i = 0; i < f.panels.size(); ++i) {
            const pixman_color_t c = colour(f.panelColours[i]);
            const Rect& r = f.panels[i];
            const pixman_rectangle16_t rect = {int16_t(r.x), int16_t(r.y), uint16_t(r.w), uint16_t(r.h)};
            // One call per panel, to match the device's one draw per colour.
            pixman_image_fill_rectangles(PIXMAN_OP_OVER, dest, &c, 1, &rect);
        }
        for (size_t i = 0; i < f.images.size(); ++i) {
            const Rect &r = f.images[i], &t = f.imageTexels[i];
            pixman_image_composite32(PIXMAN_OP_OVER, page, nullptr, dest, t.x, t.y, 0, 0, r.x, r.y, r.w, r.h);
        }
        for (size_t i = 0; i < f.glyphs.size(); ++i) {
            const Rect &r = f.glyphs[i], &t = f.glyphTexels[i];
            // The solid ink is the same everywhere, so its offset is 0, 0; the mask offset t.x,
            // t.y picks the glyph's cell in the atlas.
            pixman_image_composite32(PIXMAN_OP_OVER, ink, atlas, dest, 0, 0, t.x, t.y, r.x, r.y, r.w, r.h);
        }
        benchmark::ClobberMemory();
    }
    pixman_image_unref(ink);
    pixman_image_unref(atlas);
    pixman_image_unref(page);
    pixman_image_unref(dest);
}
BENCHMARK(BM_PixmanInterfaceFrame792x566);

}  // namespace

// The device run comes first in each pair and its pixman reference second. The strings must match
// the registered function names, so a renamed benchmark must be renamed here as well.
int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_DeviceBlendedTexturedQuads", "BM_PixmanOverQuads"},
                                      {"BM_DeviceInterfaceFrame792x566", "BM_PixmanInterfaceFrame792x566"}});
}
