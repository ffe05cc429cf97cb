#pragma once
// A software device with a readable 32-bit back buffer and helpers that draw through it
// the way the program does: pre-transformed vertices, the user interface's 20-byte
// vertices through its vertex program, and textures filled from the test.
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/SoftwareDevice9.h"
#include "platform/d3d9/SoftwareDirect3D9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace raster_test {

template <class T>
struct Held {
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    operator T*() const { return p; }
};

// A vertex the application transformed itself: screen x, y, z, 1/w, colour, u, v.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
inline constexpr uint32_t kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1u << D3DFVF_TEXCOUNT_SHIFT);

// The user interface's vertex: colour, texture coordinate, pixel position.
struct UIVertex {
    uint32_t colour;
    float u, v, x, y;
};
static_assert(sizeof(UIVertex) == 20);

// "vs_1_1; dcl_position0 v0; dcl_color0 v1; dcl_texcoord0 v2; mul r0, v0, c0;
// add r0, r0, c1; mov oPos, r0; mov oD0, v1; mov oT0.xy, v2" in tokens.
inline const std::vector<uint32_t> kUIProgram = {
    0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A, 0x900F0001, 0x0000001F,
    0x80000005, 0x900F0002, 0x00000005, 0x800F0000, 0x90E40000, 0xA0E40000, 0x00000002, 0x800F0000,
    0x80E40000, 0xA0E40001, 0x00000001, 0xC00F0000, 0x80E40000, 0x00000001, 0xD00F0000, 0x90E40001,
    0x00000001, 0xE0030000, 0x90E40002, 0x0000FFFF};

class RasterTest : public ::testing::Test {
protected:
    static constexpr uint32_t kSize = 64;

    void SetUp() override {
        d3d = new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8}});
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = kSize;
        params.BackBufferHeight = kSize;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = 1;
        params.EnableAutoDepthStencil = 1;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }
    void TearDown() override {
        device->EndScene();
        if (back.p) {
            back.p->Release();
            back.p = nullptr;
        }
        EXPECT_EQ(device->Release(), 0u);
        EXPECT_EQ(d3d->Release(), 0u);
    }

    std::vector<uint32_t> Pixels() {
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> out(kSize * kSize);
        for (uint32_t y = 0; y < kSize; ++y)
            std::memcpy(&out[y * kSize], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, kSize * 4);
        back->UnlockRect();
        return out;
    }
    uint32_t Pixel(int x, int y) { return Pixels()[y * kSize + x]; }

    // A managed A8R8G8B8 (or other 32-bit) texture holding the texels row by row.
    IDirect3DTexture9* MakeTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels,
                                   D3DFORMAT format = D3DFMT_A8R8G8B8) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const uint32_t bytes = format == D3DFMT_A8 ? 1 : 4;
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* row = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
            for (uint32_t x = 0; x < w; ++x) {
                if (bytes == 1) row[x] = uint8_t(texels[y * w + x] >> 24);
                else std::memcpy(row + 4 * x, &texels[y * w + x], 4);
            }
        }
        texture->UnlockRect(0);
        return texture;
    }

    // Texture stage 0 passes the texel, blending off.
    void TexelsOnly() {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }

    // Two triangles covering the screen rectangle [x0, x1) x [y0, y1) with texture
    // coordinates [u0, u1] x [v0, v1].
    HRESULT ScreenQuad(float x0, float y0, float x1, float y1, uint32_t colour, float u0 = 0, float v0 = 0,
                       float u1 = 1, float v1 = 1, float z = 0.5f) {
        const ScreenVertex q[4] = {{x0, y0, z, 1, colour, u0, v0},
                                   {x1, y0, z, 1, colour, u1, v0},
                                   {x0, y1, z, 1, colour, u0, v1},
                                   {x1, y1, z, 1, colour, u1, v1}};
        device->SetFVF(kScreenFVF);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex));
    }

    // Sets up the user interface's program, declaration and pixel mapping.
    void UseUIProgram() {
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              {0, 4, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                              D3DDECL_END};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        ASSERT_EQ(device->CreateVertexShader(kUIProgram.data(), &program), D3D_OK);
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(program);
        // Pixel (x, y) of a vertex lands on the screen half a pixel up and left, so that
        // a rectangle's pixels and texels line up.
        const float w = float(kSize), h = float(kSize);
        const float constants[8] = {2.0f / w, -2.0f / h, 0.0f, 1.0f, -1.0f - 1.0f / w, 1.0f + 1.0f / h, 0.5f, 0.0f};
        device->SetVertexShaderConstantF(0, constants, 2);
    }
    // A rectangle of user-interface vertices with a texture rectangle in texels of a
    // texture tw x th.
    HRESULT UIRect(float x, float y, float w, float h, uint32_t colour, float tx, float ty, float tw, float th) {
        const float u0 = tx / tw, v0 = ty / th, u1 = (tx + w) / tw, v1 = (ty + h) / th;
        const UIVertex q[4] = {{colour, u0, v0, x, y}, {colour, u1, v0, x + w, y}, {colour, u1, v1, x + w, y + h},
                               {colour, u0, v1, x, y + h}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        return device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, q, sizeof(UIVertex));
    }

    cKRSoftwareDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    Held<IDirect3DSurface9> back;
    Held<IDirect3DVertexDeclaration9> declaration;
    Held<IDirect3DVertexShader9> program;
};

// Deterministic pseudo-random numbers for texel and mesh fixtures.
struct Random {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

}  // namespace raster_test
