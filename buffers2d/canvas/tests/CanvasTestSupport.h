#pragma once
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/ITovBufferManager.h"
#include "buffers2d/canvas/ITovCanvas.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/spans/TovSpan.h"
#include "buffers2d/tests/BufferTestSupport.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRSystemService.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A canvas factory of the test's own: make returns the canvas (with one reference) for
// the targets it accepts and null for the others.
class TestCanvasFactory final : public cITovCanvasFactory {
public:
    explicit TestCanvasFactory(std::function<cITovCanvas*(cIKRUnknown*)> make) : mMake(std::move(make)) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cITovCanvasFactory::kIID) return KRAnswerInterface<cITovCanvasFactory>(this, out);
        return false;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount < 2) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }
    bool CreateCanvas(cIKRUnknown* target, cITovCanvas** out) override {
        cITovCanvas* canvas = mMake(target);
        if (!canvas) return false;
        *out = canvas;
        return true;
    }

private:
    std::function<cITovCanvas*(cIKRUnknown*)> mMake;
    uint32_t mRefCount = 0;
};

// A framework running the buffer manager and a graphics front that makes buffers.
// Factories added with EarlyFactory before SetUp's end are asked before the span canvas.
class ManagerFixture : public BufferFixture {
protected:
    void SetUp() override {
        BufferFixture::SetUp();
        KRResetCachedServices();
        graphics = new PlainGraphicsApp;
        ASSERT_TRUE(mFrameWork->AddSystemService(graphics));
        manager.Adopt(static_cast<cTovBufferManager*>(static_cast<cIKRSystemService*>(cTovBufferManager::Create())));
        manager->AddRef();
        ASSERT_TRUE(mFrameWork->AddSystemService(manager.Get()));
        for (cITovCanvasFactory* factory : earlyFactories) manager->RegisterCanvasFactory(factory);
        ASSERT_TRUE(manager->Init());
    }
    void TearDown() override {
        manager->Shutdown();
        manager.Reset();
        KRResetCachedServices();
        BufferFixture::TearDown();
    }

    // 0xAARRGGBB of a pixel read through the buffer's own unpacking (opaque when the
    // format has no alpha).
    static uint32_t Pixel(cITovBuffer* buffer, int32_t x, int32_t y) {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        buffer->UnpackRGBA(buffer->GetPixel(x, y), &r, &g, &b, &a);
        return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }

    PlainGraphicsApp* graphics = nullptr;  // the framework holds it
    cKRAutoRef<cTovBufferManager> manager;
    std::vector<cITovCanvasFactory*> earlyFactories;
};
