// What 2D code draws on the graphics application's screen buffer shows in the window: the
// device presents into a window on a private Xvfb, and the window read back by xwd is
// checked against the device's back buffer, FreeType's glyphs and pixman's composite.
#include "DeviceOnXSupport.h"

#include "buffers2d/TovBufferFormat.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovBufferManager.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/tests/PictureReference.h"
#include "buffers2d/IKRFontRenderer.h"
#include "fonts/IKRFont.h"
#include "fonts/IKRFontSystem.h"
#include "fonts/KRFontSystem.h"
#include "graphics/draw2d/KRGraphic4App.h"
#include "graphics/base/KRGraphic4COMDirector.h"
#include "graphics/draw2d/KRGraphic4Draw2DService.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "platform/Drives.h"
#include "platform/tests/TempFolder.h"

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace devicetest;
using namespace xservertest;

constexpr uint32_t kWindowWidth = 420, kWindowHeight = 130;
constexpr uint32_t kBackground = 0x203040;
constexpr uint32_t kTextColour = 0xF0E060;
constexpr uint32_t kTextSize = 16;
constexpr int32_t kTextLeft = 10, kTextTop = 8;
const std::string kText = "Sphinx of black quartz, judge my vow";
const std::string kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Wider than a texture page: the image is cut into a 254-wide tile and the rest.
constexpr int32_t kImageWidth = 300, kImageHeight = 48;
constexpr int32_t kImageLeft = 40, kImageTop = 60;
// The canvas's blend mode of a window with alpha: straight alpha blended over the target.
constexpr int32_t kAlphaWindowBlend = 1;
// The device blends each channel from the straight texel in one step; pixman's reference
// first premultiplies the texel, then blends, rounding at both: they may part by one unit.
constexpr int kImageBound = 1;

// A pattern with every kind of alpha: opaque, clear and translucent, in bands that
// cross the page cut.
std::vector<uint32_t> ImagePixels() {
    std::vector<uint32_t> pixels(size_t(kImageWidth) * kImageHeight);
    for (int32_t y = 0; y < kImageHeight; ++y)
        for (int32_t x = 0; x < kImageWidth; ++x) {
            const uint32_t a = x < 20 ? 255u : x < 30 ? 0u : uint32_t((x / 10) * 23 + y * 5) & 0xFF;
            const uint32_t r = uint32_t(x * 255 / (kImageWidth - 1)), g = uint32_t(y * 255 / (kImageHeight - 1));
            const uint32_t b = uint32_t(x * 3 + y * 7) & 0xFF;
            pixels[size_t(y) * kImageWidth + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return pixels;
}

bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kImageWidth;
    image.height = kImageHeight;
    image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words in little-endian memory
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), kImageWidth * 4, nullptr) != 0;
}

// The window's picture as pixman composes it: the background, then the image OVER it.
// pixman takes premultiplied pixels.
std::vector<uint32_t> PixmanPicture(std::vector<uint32_t> image) {
    for (uint32_t& p : image) {
        const uint32_t a = p >> 24;
        auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
        p = a << 24 | premultiply(p >> 16 & 0xFF) << 16 | premultiply(p >> 8 & 0xFF) << 8 | premultiply(p & 0xFF);
    }
    std::vector<uint32_t> picture(size_t(kWindowWidth) * kWindowHeight, 0xFF000000 | kBackground);
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kImageWidth, kImageHeight, image.data(), kImageWidth * 4);
    pixman_image_t* dest =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWindowWidth, kWindowHeight, picture.data(), kWindowWidth * 4);
    pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, dest, 0, 0, 0, 0, kImageLeft, kImageTop, kImageWidth,
                             kImageHeight);
    pixman_image_unref(source);
    pixman_image_unref(dest);
    for (uint32_t& p : picture) p &= 0xFFFFFF;
    return picture;
}

int ChannelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return worst;
}

class AppOnX : public DeviceOnX {
protected:
    // The graphics front's services as the program starts them: its director adds them,
    // then they start in the framework's order (higher priority first).
    void StartGraphicsFront() {
        LinkDirectors({GetKRGraphic4COMDirector(), GetKRImageCOMDirector()});
        ASSERT_TRUE(GetKRGraphic4COMDirector()->OnStart(KRGetCOM()));
        for (uint32_t id : {cITovBufferManager::kServiceID, cIDraw2DService::kServiceID, cApp::kServiceID,
                            cKRFontSystem::kServiceID}) {
            cKRAutoRef<cIKRSystemService> part;
            ASSERT_TRUE(mFrameWork->GetSystemService(id, cIKRSystemService::kIID, part.ReceiveVoid())) << id;
            ASSERT_TRUE(part->Init()) << id;
            part->SetServiceRunning(true);
            started.push_back(part);
        }
        ASSERT_TRUE(mFrameWork->GetSystemService(cApp::kServiceID, cIApp::kIID, app.ReceiveVoid()));
        ASSERT_TRUE(mFrameWork->GetSystemService(cKRFontSystem::kServiceID, cIKRFontSystem::kIID, fonts.ReceiveVoid()));
    }
    void TearDown() override {
        if (events) events->onStage = nullptr;
        font.Reset();
        image.Reset();
        fonts.Reset();
        app.Reset();
        for (auto it = started.rbegin(); it != started.rend(); ++it) {
            (*it)->Shutdown();
            (*it)->SetServiceRunning(false);
        }
        started.clear();
        if (system) system->current = nullptr;
        DeviceOnX::TearDown();
    }

    // The back buffer's pixels, 0x00RRGGBB, row by row; empty when it cannot be read.
    std::vector<uint32_t> BackBuffer() {
        IDirect3DDevice9* d3d9 = device->GetD3DDevice();
        std::vector<uint32_t> out;
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        if (d3d9 && d3d9->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK &&
            d3d9->CreateOffscreenPlainSurface(kWindowWidth, kWindowHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                              nullptr) == D3D_OK &&
            d3d9->GetRenderTargetData(back, copy) == D3D_OK) {
            D3DLOCKED_RECT locked{};
            if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
                out.resize(size_t(kWindowWidth) * kWindowHeight);
                for (uint32_t y = 0; y < kWindowHeight; ++y)
                    for (uint32_t x = 0; x < kWindowWidth; ++x)
                        out[size_t(y) * kWindowWidth + x] =
                            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                              size_t(y) * locked.Pitch)[x] &
                            0xFFFFFF;
                copy->UnlockRect();
            }
        }
        if (copy) copy->Release();
        if (back) back->Release();
        return out;
    }

    // One frame of 2D drawing, as the window system draws in the device's scene: the
    // screen write-locked, a line of text through the font system, the image blended
    // as an alpha window's picture is.
    void DrawFrame() {
        device->Clear(kClearTarget, 0xFF000000 | kBackground, 1.0f, 0);
        cITovBuffer* screen = app->GetScreenBuffer();
        cKRAutoRef<cITovBufferCanvas> canvas;
        if (!KRQueryInterface(screen, canvas.Receive()) || !screen->Lock(kTovLockWrite)) return;
        // The font system's default encoding: UTF-8.
        font->DrawText(screen, kTextLeft, kTextTop, kText.data(), uint32_t(kText.size()),
                       app->PackScreenColor(kTextColour >> 16, kTextColour >> 8 & 0xFF, kTextColour & 0xFF), 0, nullptr,
                       nullptr);
        cITovShapeRenderer* renderer = canvas->GetRenderer();
        renderer->SaveState();
        renderer->ResetState();
        renderer->SetBlendMode(kAlphaWindowBlend);
        const cKRRect from{0, 0, kImageWidth, kImageHeight};
        const cKRRect to{kImageLeft, kImageTop, kImageLeft + kImageWidth, kImageTop + kImageHeight};
        screen->Blit(image, &from, &to, nullptr);
        renderer->RestoreState();
        screen->Unlock(kTovLockWrite);
        ++frames;
    }

    std::vector<cKRAutoRef<cIKRSystemService>> started;
    cKRAutoRef<cIApp> app;
    cKRAutoRef<cIKRFontSystem> fonts;
    cKRAutoRef<cIKRFont> font;
    cKRAutoRef<cITovBuffer> image;
    int frames = 0;
};

class AppOnXScenario final : public OwnProcessScenario<AppOnX> {
public:
    void TestBody() override;
};

// SDL's X11 video leaves buffers to the end of the process that the leak checker cannot
// place: the scenario runs in a child process. Its waits are bounded.
TEST(AppOnXServer, TextAndAPngDrawnOnTheScreenBufferShowInTheWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AppOnXScenario().RunAndExit(), ::testing::ExitedWithCode(0), "");
}

void AppOnXScenario::TestBody() {
    window->SetCaption(kCaption);
    window->SetClientSize(kWindowWidth, kWindowHeight);
    window->SetStyleFlags(15);
    std::string found;
    ASSERT_TRUE(PaintUntil([&] {
        return RunBounded({"xdotool", "search", "--onlyvisible", "--name", kCaption}, &found) == 0 && !found.empty();
    })) << "the X server never showed the window";
    ASSERT_TRUE(PaintUntil([&] { return window->GetClientScreenRect().Width() == int32_t(kWindowWidth); }));
    system->current = device;
    ASSERT_TRUE(device->ApplySettings(sDisplaySettings{}));
    ASSERT_NE(device->GetRenderTarget(0), nullptr);
    ASSERT_EQ(device->GetRenderTarget(0)->GetWidth(), kWindowWidth);
    StartGraphicsFront();
    if (HasFatalFailure()) return;

    ASSERT_EQ(app->GetScreenBuffer()->GetWidth(), int32_t(kWindowWidth))
        << "the screen buffer is not the device's render target";
    // Interface text draws monochrome, as the program's controls do.
    fonts->SetDefaultRenderMode(kKRFontRenderMonochrome);
    font.Adopt(fonts->CreateFontFromFile(platform::ProgramPathFromHostPath(kFontFile).c_str(), kTextSize, 0, false));
    ASSERT_NE(font, nullptr);
    TempFolder folder;
    const std::vector<uint32_t> pixels = ImagePixels();
    ASSERT_TRUE(WritePng(folder.HostPath("pattern.png"), pixels));
    cKRAutoRef<cIKRImageFactory> factory;
    ASSERT_TRUE(KRCreateInstance(cIKRImageFactory::kCLSID, factory.Receive()));
    ASSERT_TRUE(app->CreateImage(image.Receive()));
    ASSERT_TRUE(factory->LoadFromFile(folder.Program("pattern.png").c_str(), image, kTovFormatA8R8G8B8));
    ASSERT_EQ(image->GetWidth(), kImageWidth);

    events->onStage = [&](int32_t stage) {
        if (stage == kInScene) DrawFrame();
    };
    std::optional<XwdImage> shown;
    std::vector<uint32_t> back;
    auto sameAsBack = [&] {
        for (uint32_t y = 0; y < kWindowHeight; ++y)
            for (uint32_t x = 0; x < kWindowWidth; ++x)
                if (shown->Pixel(x, y) != back[size_t(y) * kWindowWidth + x]) return false;
        return true;
    };
    // (a) The window shows the back buffer of a drawn frame, pixel for pixel.
    ASSERT_TRUE(PaintUntil([&] {
        if (frames == 0) return false;
        shown = Dump();
        back = BackBuffer();
        return shown && shown->Width() == kWindowWidth && shown->Height() == kWindowHeight && !back.empty() &&
               sameAsBack();
    })) << "the window never showed the back buffer of a drawn frame";

    // (b) The text's ink matches FreeType's glyphs within the scan converters' bound, and
    // nothing but ink and background lies on the text's line.
    const std::vector<uint32_t> reference = PixmanPicture(pixels);
    const int32_t lineBottom = kTextTop + font->GetLineHeight();
    ASSERT_LE(lineBottom, kImageTop);
    ctrltest::PixelSet ink;
    for (int32_t y = 0; y < lineBottom; ++y)
        for (int32_t x = 0; x < int32_t(kWindowWidth); ++x) {
            const uint32_t p = back[size_t(y) * kWindowWidth + x];
            ASSERT_TRUE(p == kBackground || p == kTextColour) << x << ", " << y << ": " << std::hex << p;
            if (p == kTextColour) ink.insert({x, y});
        }
    ctrltest::FreeTypeFace ft(kFontFile, kTextSize);
    ASSERT_NE(ft.face, nullptr);
    int32_t bound = 0;
    const ctrltest::PixelSet theirs =
        ctrltest::FreeTypeInk(ft, kText, kTextLeft, kTextTop + font->GetBaseline(), &bound);
    int32_t differing = 0;
    for (const auto& p : ink) differing += !theirs.count(p);
    for (const auto& p : theirs) differing += !ink.count(p);
    EXPECT_GT(ink.size(), 300u);
    EXPECT_LE(differing, bound) << ink.size() << " ink pixels against FreeType's " << theirs.size();

    // The rest is pixman's composite of the image over the background.
    int worst = 0;
    for (int32_t y = lineBottom; y < int32_t(kWindowHeight); ++y)
        for (int32_t x = 0; x < int32_t(kWindowWidth); ++x) {
            const size_t at = size_t(y) * kWindowWidth + x;
            const int distance = ChannelDistance(back[at], reference[at]);
            worst = std::max(worst, distance);
            ASSERT_LE(distance, kImageBound) << x << ", " << y << ": " << std::hex << back[at] << " against "
                                             << reference[at];
        }
    std::printf("text: %d of %zu ink pixels differ from FreeType (bound %d); image: worst channel off by %d\n",
                differing, theirs.size(), bound, worst);
}

}  // namespace
