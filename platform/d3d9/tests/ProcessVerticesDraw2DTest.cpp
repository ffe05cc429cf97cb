// The 2D drawing's vertex program processed into a buffer gives the screen positions the
// rasterizer draws with: the pixels a rectangle covers are those the processed corners
// enclose by the top-left rule.
#include "platform/d3d9/tests/RasterTestSupport.h"

#include <cmath>
#include <cstring>

namespace {

using namespace raster_test;

class ProcessVerticesDraw2D : public RasterTest {};

TEST_F(ProcessVerticesDraw2D, ProcessedCornersEncloseTheDrawnPixels) {
    UseUIProgram();
    constexpr uint32_t kColour = 0xFF20C040;
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);

    // Rectangles at whole, half and odd fractional pixel positions.
    struct Case {
        float x, y, w, h;
    } cases[] = {{4, 6, 10, 5}, {10.3f, 5.7f, 20.4f, 9.1f}, {0.5f, 30.5f, 7, 3}, {40.75f, 1.2f, 11.5f, 20.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        const UIVertex corners[2] = {{kColour, 0, 0, c.x, c.y}, {kColour, 1, 1, c.x + c.w, c.y + c.h}};
        Held<IDirect3DVertexBuffer9> source, processed;
        ASSERT_EQ(device->CreateVertexBuffer(sizeof(corners), 0, 0, D3DPOOL_MANAGED, &source, nullptr), D3D_OK);
        void* bytes = nullptr;
        ASSERT_EQ(source->Lock(0, 0, &bytes, 0), D3D_OK);
        std::memcpy(bytes, corners, sizeof(corners));
        source->Unlock();
        constexpr uint32_t kOutStride = 16;
        ASSERT_EQ(device->CreateVertexBuffer(2 * kOutStride, 0, D3DFVF_XYZRHW, D3DPOOL_MANAGED, &processed, nullptr),
                  D3D_OK);
        device->SetStreamSource(0, source, 0, sizeof(UIVertex));
        ASSERT_EQ(device->ProcessVertices(0, 0, 2, processed, nullptr, 0), D3D_OK);
        float screen[2][4];
        ASSERT_EQ(processed->Lock(0, 0, &bytes, D3DLOCK_READONLY), D3D_OK);
        std::memcpy(screen, bytes, sizeof(screen));
        processed->Unlock();
        // The program puts a vertex half a pixel up and left of its pixel position.
        for (int v = 0; v < 2; ++v) {
            EXPECT_NEAR(screen[v][0], corners[v].x - 0.5f, 1e-4f);
            EXPECT_NEAR(screen[v][1], corners[v].y - 0.5f, 1e-4f);
        }

        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(UIRect(c.x, c.y, c.w, c.h, kColour, 0, 0, 1, 1), D3D_OK);
        // Pixel centres at whole coordinates; a centre on the left or top edge is in.
        const int x0 = int(std::ceil(screen[0][0])), x1 = int(std::ceil(screen[1][0]));
        const int y0 = int(std::ceil(screen[0][1])), y1 = int(std::ceil(screen[1][1]));
        const std::vector<uint32_t> pixels = Pixels();
        int wrong = 0;
        for (int y = 0; y < int(kSize); ++y) {
            for (int x = 0; x < int(kSize); ++x) {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                if ((pixels[y * kSize + x] == kColour) != inside) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "expected [" << x0 << ", " << x1 << ") x [" << y0 << ", " << y1 << ")";
    }
}

}  // namespace
