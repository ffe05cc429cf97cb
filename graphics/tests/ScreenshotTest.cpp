/*
 * Checks that a device's back buffer reaches disk as a picture whose pixels survive the trip. The
 * fixture starts the COM layer, links the buffer and image directors and makes a small software
 * device. The test paints known colours, saves them, reads the file back through the image factory
 * and compares pixels, then tries an extension that must be refused without leaving a file.
 */
#include "graphics/device/KRGraphic4Screenshot.h"

#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "platform/d3d9/SoftwareDirect3D9.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ScreenshotTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetTovBufferCOMDirector(), GetKRImageCOMDirector()});
        d3d = new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8}});
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = 16;
        params.BackBufferHeight = 8;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = 1;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
    }
    void TearDown() override {
        // A fatal assertion in SetUp skips the test body but not TearDown, so device may still be
        // null here.
        if (device) device->Release();
        d3d->Release();
        FrameWorkFixture::TearDown();
    }

    TempFolder mDir;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(ScreenshotTest, SavesTheBackBufferAsAPicture) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404080, 1.0f, 0);
    // A RECT excludes its right and bottom edges, so this repaints the single pixel (0, 0).
    const RECT corner{0, 0, 1, 1};
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_TRUE(nKRGraphic4::SaveScreenshot(device, mDir.Program("shot.png").c_str()));

    cKRAutoRef<cIKRImageFactory> factory;
    ASSERT_TRUE(KRCreateInstance(cIKRImageFactory::kCLSID, factory.Receive()));
    cKRAutoRef<cITovBuffer> picture;
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, picture.Receive()));
    ASSERT_TRUE(factory->LoadFromFile(mDir.Program("shot.png").c_str(), picture.Get(), kTovFormatA8R8G8B8));
    EXPECT_EQ(picture->GetWidth(), 16);
    EXPECT_EQ(picture->GetHeight(), 8);
    EXPECT_EQ(picture->GetPixel(0, 0), 0xFFFF0000u);
    // The last pixel of the 16 by 8 picture. Its red and blue differ, so swapped channels would
    // read 0xFF804040.
    EXPECT_EQ(picture->GetPixel(15, 7), 0xFF404080u);

    EXPECT_FALSE(nKRGraphic4::SaveScreenshot(device, mDir.Program("shot.xyz").c_str()));
    EXPECT_FALSE(std::filesystem::exists(mDir.HostPath("shot.xyz")));
}

}  // namespace
