#pragma once
// The headless window system the window benchmarks run on: the graphics application
// without a device, the buffer manager, optionally a canvas screen of the root's size to
// paint into, and the window manager with its root of that size. It lives for the process,
// in the framework given (which the caller has made the process's).
#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "framework/com/KRFrameWork.h"
#include "windows/IKRWin.h"
#include "windows/KRWinMgr.h"

#include <cstdint>

inline cKRWinMgr* BenchStartWindows(cKRFrameWork* framework, int32_t width, int32_t height, bool withScreen) {
    auto* graphics = new PlainGraphicsApp(1499998);
    framework->AddSystemService(graphics);
    auto* buffers = static_cast<cIKRSystemService*>(cTovBufferManager::Create());
    framework->AddSystemService(buffers);
    buffers->Init();
    if (withScreen) {
        cITovBufferManager* bufferManager = nullptr;
        buffers->QueryInterface(cITovBufferManager::kIID, reinterpret_cast<void**>(&bufferManager));
        bufferManager->CreateCanvasBuffer(graphics->screen.Receive(), width, height, kTovFormatA8R8G8B8);
    }
    auto* manager = static_cast<cKRWinMgr*>(static_cast<cIKRSystemService*>(cKRWinMgr::Create()));
    framework->AddSystemService(manager);
    manager->Init();
    manager->GetRootWindow()->SetArea(0, 0, width, height);
    return manager;
}
