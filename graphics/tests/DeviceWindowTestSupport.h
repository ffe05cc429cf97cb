/*
 * Brings up a device window as a system service of a test framework and records what it sends. The
 * fixture creates the window, starts it through its service interface and connects one listener to
 * the window's events. A test then sends messages straight to the window's handle, or drains the
 * waiting ones with Pump and advances the framework with Tick, and reads the results back from the
 * listener. Shutdown comes before the references are dropped, and those go before the framework is
 * torn down.
 */
#pragma once
#include "framework/com/KRConnectionRegistry.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/input/KRGraphic4DeviceWindow.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// A started device window in a fresh framework, headless (SDL's dummy driver), with a
// listener on all its events.
namespace devicewindowtest {

// Notes every event of the device window with a copy of its record.
class Listener : public cKRConnectable {
public:
    struct Seen {
        uint32_t id;
        std::vector<uint8_t> record;
        template <class T>
        T As() const {
            T value{};
            // Copies no more than either side holds: a record shorter than T leaves the rest of
            // the value as initialised, and an event stored without bytes gives a default T.
            std::memcpy(&value, record.data(), std::min(sizeof(T), record.size()));
            return value;
        }
    };

    void HandleMessage(uint32_t id, uintptr_t word, void* data, cIKRConnectable* source) override {
        cKRConnectable::HandleMessage(id, word, data, source);
        // The base class has already handled the connection notice; it is no event of the window,
        // so it stays out of seen.
        if (id == kKRMsgConnectionChanged) return;
        size_t size = 0;
        switch (id) {
            case nKRGraphic4::kMsgCanvasEvent: size = sizeof(nKRGraphic4::sCanvasEventRecord); break;
            case nKRGraphic4::kMsgCanvasSizeMoveEvent: size = sizeof(nKRGraphic4::sCanvasSizeMoveRecord); break;
            case nKRGraphic4::kMsgMouseEvent: size = sizeof(nKRGraphic4::sMouseEventRecord); break;
            case nKRGraphic4::kMsgKeyEvent: size = sizeof(nKRGraphic4::sKeyEventRecord); break;
            case nKRGraphic4::kMsgPostedMsgEvent: size = sizeof(nKRGraphic4::sPostedMsgRecord); break;
            // Other events, the close event among them, are stored by id with an empty record, so
            // their data is never read.
            default: break;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        seen.push_back({id, std::vector<uint8_t>(bytes, bytes + size)});
    }
    // Gives the same preset answer to every query whatever its id, and counts it; a test sets
    // closeAnswer beforehand to choose the reply.
    bool HandleQuery(uint32_t id, uintptr_t, void*) override {
        ++queries;
        return closeAnswer;
    }

    // The kinds of the canvas events seen.
    std::vector<int32_t> CanvasKinds() const {
        std::vector<int32_t> kinds;
        for (const Seen& s : seen)
            if (s.id == nKRGraphic4::kMsgCanvasEvent) kinds.push_back(s.As<nKRGraphic4::sCanvasEventRecord>().kind);
        return kinds;
    }
    size_t Count(uint32_t id) const {
        size_t n = 0;
        for (const Seen& s : seen) n += s.id == id;
        return n;
    }
    template <class T>
    std::vector<T> Records(uint32_t id) const {
        std::vector<T> out;
        for (const Seen& s : seen)
            if (s.id == id) out.push_back(s.As<T>());
        return out;
    }

    std::vector<Seen> seen;
    bool closeAnswer = true;
    int queries = 0;
};

class DeviceWindowFixture : public FrameWorkFixture {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        FrameWorkFixture::SetUp();
        platform::ClearKeyState();
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRConnectionRegistry));
        window = static_cast<nKRGraphic4::cDeviceWindow*>(
            static_cast<cIKRConnectable*>(nKRGraphic4::cDeviceWindow::Create()));
        ASSERT_TRUE(window->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()));
        ASSERT_TRUE(mFrameWork->AddSystemService(service));
        ASSERT_TRUE(service->Init());
        service->SetServiceRunning(true);
        // Read after Init; a test that restarts the service has to read the handle again, as
        // DeviceWindowOnX does.
        handle = window->GetWindowHandle();
        ASSERT_NE(handle, 0u);
        listener = new Listener;
        for (uint32_t id : {nKRGraphic4::kMsgCanvasEvent, nKRGraphic4::kMsgCanvasSizeMoveEvent,
                            nKRGraphic4::kMsgCanvasCloseEvent, nKRGraphic4::kMsgMouseEvent, nKRGraphic4::kMsgKeyEvent,
                            nKRGraphic4::kMsgPostedMsgEvent})
            window->Connect(id, listener, id);
    }
    void TearDown() override {
        // A SetUp that stopped early can leave service empty, and TearDown still runs then.
        if (service) {
            service->Shutdown();
            service->SetServiceRunning(false);
        }
        listener.Reset();
        service.Reset();
        window.Reset();
        FrameWorkFixture::TearDown();
        platform::ClearKeyState();
    }

    // Takes, translates and dispatches every waiting message; answers the WM_QUIT code
    // seen (or -12345 when none came).
    int32_t Pump() {
        int32_t quit = -12345;
        platform::Message message;
        while (platform::PeekMessage(&message, 0, 0, 0, platform::PM_REMOVE)) {
            if (message.message == platform::WM_QUIT) {
                quit = int32_t(message.wParam);
                // Draining goes on after a quit, so later messages are dispatched too and the last
                // quit code wins.
                continue;
            }
            platform::TranslateMessage(&message);
            platform::DispatchMessage(&message);
        }
        return quit;
    }
    void Tick() { mFrameWork->OnTick(++mTicks); }
    void Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        platform::SendMessage(handle, message, wParam, lParam);
    }
    size_t Paints() const {
        size_t n = 0;
        for (int32_t kind : listener->CanvasKinds()) n += kind == nKRGraphic4::kCanvasPaint;
        return n;
    }

    cKRAutoRef<nKRGraphic4::cDeviceWindow> window;
    // The same object as window, seen through its service interface; SetUp obtains it by
    // QueryInterface.
    cKRAutoRef<cIKRSystemService> service;
    cKRAutoRef<Listener> listener;
    uintptr_t handle = 0;
    uint32_t mTicks = 0;
};

}  // namespace devicewindowtest
