#pragma once
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/tests/BufferTestSupport.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRSystemService.h"
#include "framework/text/KRVariant.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/input/KRGraphic4InputService.h"
#include "platform/MessageQueue.h"
#include "windows/KRWin.h"
#include "windows/KRWinMgr.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A window that fills its rectangle with one 0xAARRGGBB colour (and an inner rectangle with
// a second one) and writes down the messages it gets.
class TestWin : public cKRWin {
public:
    explicit TestWin(std::vector<std::string>* journal = nullptr, std::string name = {})
        : mJournal(journal), mName(std::move(name)) {}

    bool DrawContent() override {
        cITovShapeRenderer* canvas = GetTargetCanvas();
        if (!canvas) return true;
        canvas->SetColor0(color);
        canvas->FillRect(LocalRect());
        if (!inner.IsEmpty()) {
            canvas->SetColor0(innerColor);
            canvas->FillRect(&inner);
        }
        ++paints;
        return true;
    }
    bool DispatchMessage(cKRWinMessage* m) override {
        if (mJournal && m->type != kKRWinTick) mJournal->push_back(mName + " " + Describe(*m));
        if (onMessage && onMessage(m)) return true;
        return cKRWin::DispatchMessage(m);
    }
    bool OnTick(uint32_t milliseconds) override {
        ticks.push_back(milliseconds);
        if (onTick) onTick();
        return true;
    }
    bool OnLeftDown(int32_t x, int32_t y, uint32_t) override {
        if (mJournal) mJournal->push_back(mName + " left " + std::to_string(x) + "," + std::to_string(y));
        return true;
    }
    bool OnMouseMove(int32_t x, int32_t y, uint32_t) override {
        if (mJournal) mJournal->push_back(mName + " move " + std::to_string(x) + "," + std::to_string(y));
        return true;
    }

    static std::string Describe(const cKRWinMessage& m) { return "kind " + std::to_string(m.type); }

    uint32_t color = 0xff000000;
    uint32_t innerColor = 0;
    cKRRect inner;
    int paints = 0;
    std::vector<uint32_t> ticks;
    std::function<bool(cKRWinMessage*)> onMessage;
    std::function<void()> onTick;

private:
    std::vector<std::string>* mJournal;
    std::string mName;
};

// A framework running the 2D buffer manager, the headless graphics application with a
// screen of the given size, and the window manager on a clock the test sets.
class WinFixture : public BufferFixture {
protected:
    static constexpr int32_t kScreenWidth = 792;
    static constexpr int32_t kScreenHeight = 566;

    void SetUp() override {
        BufferFixture::SetUp();
        KRResetCachedServices();
        // Its screen is a canvas buffer over memory, so what windows paint can be read back.
        graphics = new PlainGraphicsApp(1499998);
        ASSERT_TRUE(mFrameWork->AddSystemService(graphics));
        cKRAutoRef<cIKRSystemService> buffers;
        ASSERT_TRUE(KRQueryInterface(cTovBufferManager::Create(), buffers.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(buffers));
        ASSERT_TRUE(buffers->Init());
        cKRAutoRef<cITovBufferManager> bufferManager;
        ASSERT_TRUE(KRQueryInterface(buffers.Get(), bufferManager.Receive()));
        ASSERT_TRUE(bufferManager->CreateCanvasBuffer(graphics->screen.Receive(), kScreenWidth, kScreenHeight,
                                                      kTovFormatA8R8G8B8));
        AddServicesBeforeManager();
        if (HasFatalFailure()) return;
        manager.Adopt(static_cast<cKRWinMgr*>(static_cast<cIKRSystemService*>(cKRWinMgr::Create())));
        manager->AddRef();
        ASSERT_TRUE(mFrameWork->AddSystemService(manager.Get()));
        manager->SetClock([this] { return now; });
        ASSERT_TRUE(manager->Init());
        root = manager->GetRootWindow();
        root->SetArea(0, 0, kScreenWidth, kScreenHeight);
    }
    void TearDown() override {
        keep.clear();
        if (manager) manager->Shutdown();
        manager.Reset();
        if (graphics) graphics->screen.Reset();
        KRResetCachedServices();
        BufferFixture::TearDown();
    }

    // Services the manager finds when it starts (a device window, say).
    virtual void AddServicesBeforeManager() {}

    // A window added to the parent (the root when null) with that area.
    template <class W = TestWin>
    W* Add(cKRRect area, cIKRWin* parent = nullptr, uint32_t flags = 0, W* window = nullptr) {
        if (!window) window = new W;
        if (flags) {
            for (uint32_t bit = 1; bit; bit <<= 1)
                if (flags & bit) window->SetFlag(bit, true);
        }
        window->SetAreaRect(&area);
        EXPECT_TRUE((parent ? parent : root)->AddChild(window));
        return window;
    }

    // Clears the screen to the colour, repaints every window and reads the screen back as
    // 0xAARRGGBB words.
    std::vector<uint32_t> PaintScreen(uint32_t background) {
        cITovBuffer* screen = graphics->screen.Get();
        EXPECT_TRUE(screen->Lock(kTovLockWrite | 1));
        screen->Clear(background, nullptr);
        screen->Unlock(kTovLockWrite | 1);
        manager->MarkAllDirty();
        EXPECT_TRUE(manager->RepaintAll());
        return ReadScreen();
    }
    std::vector<uint32_t> ReadScreen() {
        cITovBuffer* screen = graphics->screen.Get();
        std::vector<uint32_t> pixels(size_t(kScreenWidth) * kScreenHeight);
        EXPECT_TRUE(screen->Lock(0x800));
        for (int32_t y = 0; y < kScreenHeight; ++y)
            for (int32_t x = 0; x < kScreenWidth; ++x) pixels[size_t(y) * kScreenWidth + x] = screen->GetPixel(x, y);
        screen->Unlock(0x800);
        return pixels;
    }

    // Writes the two pictures and their difference side by side as a PNG (for a failed
    // comparison); answers the path.
    static std::string SaveDiffPNG(const std::string& name, const std::vector<uint32_t>& ours,
                                   const std::vector<uint32_t>& reference, int32_t width, int32_t height) {
        const std::string path = ::testing::TempDir() + name + "-diff.png";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return "(cannot write " + path + ")";
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(file);
            return "(failed writing " + path + ")";
        }
        png_init_io(png, file);
        png_set_IHDR(png, info, uint32_t(width) * 3, uint32_t(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(size_t(width) * 9);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t a = ours[size_t(y) * width + x], b = reference[size_t(y) * width + x];
                for (int c = 0; c < 3; ++c) {
                    const int shift = 16 - 8 * c;
                    const int va = int(a >> shift & 0xff), vb = int(b >> shift & 0xff);
                    row[size_t(x) * 3 + c] = uint8_t(va);
                    row[size_t(width + x) * 3 + c] = uint8_t(vb);
                    row[size_t(2 * width + x) * 3 + c] = uint8_t(std::min(255, std::abs(va - vb) * 16));
                }
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return path;
    }

    PlainGraphicsApp* graphics = nullptr;  // the framework holds it
    cKRAutoRef<cKRWinMgr> manager;
    cIKRWin* root = nullptr;
    uint32_t now = 1000;
    std::vector<cKRAutoRef<cIKRWin>> keep;  // released before the manager stops
    std::vector<std::string> journal;
};

// The device window as the manager sees it: a client rectangle, an event source (a real
// second message server) and the Win32 messages it was asked to post.
class FakeDeviceWindow final : public nKRGraphic4::cIInputWindowControl,
                               public nKRGraphic4::cIInputMessageServerAccess {
public:
    FakeDeviceWindow() {
        KRQueryInterface(cKRMessageServer2::Create(), server.Receive());
        static_cast<cKRMessageServer2*>(server.Get())->Init();
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == nKRGraphic4::cIInputWindowControl::kIID || iid == cIKRUnknown::kIID)
            return KRAnswerInterface<nKRGraphic4::cIInputWindowControl>(this, out);
        if (iid == nKRGraphic4::cIInputMessageServerAccess::kIID)
            return KRAnswerInterface<nKRGraphic4::cIInputMessageServerAccess>(this, out);
        return false;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }  // owned by the test
    bool Reserved3() override { return true; }
    bool Reserved4() override { return true; }
    bool IsRunning() override { return true; }
    bool Shutdown() override { return true; }
    bool Reserved7() override { return true; }
    bool Reserved8() override { return true; }
    bool SetWindowRect(int32_t, int32_t, int32_t, int32_t) override { return false; }
    void GetWindowRect(cKRRect* out) override { *out = client; }
    void UpdateWindowStyle() override {}
    void Reserved12() override {}
    void SetCaption(const cKRString&) override {}
    void Reserved14() override {}
    void Reserved15() override {}
    int32_t GetLastMouseX() override { return 0; }
    int32_t GetLastMouseY() override { return 0; }
    uint32_t Reserved18() override { return 0; }
    bool PostWindowMessage(const cIKRVariant* message) override {
        if (message->GetType() != (kKRVariantArray | kKRVariantUint64) || message->GetCount() < 3) return false;
        const auto* values = static_cast<const uint64_t*>(message->GetArrayData());
        posted.push_back({values[0], values[1], values[2]});
        if (queueWindow)
            return platform::PostMessage(queueWindow, uint32_t(values[0]), platform::WParam(values[1]),
                                         platform::LParam(values[2]));
        return true;
    }
    uintptr_t* GetWindowHandlePointer() override { return &handle; }
    cIKRMessageServer2* GetMessageServer() override { return server.Get(); }

    uint32_t refs = 0;
    uintptr_t handle = 0;
    cKRRect client{100, 50, 740, 530};
    cKRAutoRef<cIKRMessageServer2> server;
    std::vector<std::array<uint64_t, 3>> posted;
    // When set, posted messages also go into the thread's queue for this window.
    platform::WindowHandle queueWindow = 0;
};

// Ends a test's message loops with WM_QUIT when they have not ended by the deadline, so a
// loop that misses its end message fails the test instead of hanging it.
class LoopWatchdog {
public:
    explicit LoopWatchdog(std::chrono::seconds limit)
        : mThread([this, limit] {
              std::unique_lock lock(mLock);
              if (!mDone.wait_for(lock, limit, [this] { return mFinished; })) {
                  mFired = true;
                  platform::PostQuitMessage(99);
              }
          }) {}
    ~LoopWatchdog() {
        {
            std::lock_guard lock(mLock);
            mFinished = true;
        }
        mDone.notify_all();
        mThread.join();
    }
    bool Fired() {
        std::lock_guard lock(mLock);
        return mFired;
    }

private:
    std::mutex mLock;
    std::condition_variable mDone;
    bool mFinished = false;
    bool mFired = false;
    std::thread mThread;
};
