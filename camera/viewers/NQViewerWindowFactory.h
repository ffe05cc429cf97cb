#pragma once
#include "camera/viewers/INQViewerWindowFactory.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"

#include <cstdint>

// The viewer window factory as a system service (started with the common game components
// once this module registers it). It keeps no state: the default window class is fixed.
class cNQViewerWindowFactory final : public cKRSystemService, public cINQViewerWindowFactory {
public:
    cNQViewerWindowFactory();
    // Class factory: the factory's own interface.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // Both the service's and the factory's: nothing to start or stop.
    bool Init() override { return true; }
    bool Shutdown() override { return true; }

    bool CreateObject(uint32_t classId, uint32_t iid, void** out) override;
    bool CreateViewerWindow(uint32_t viewerClass, uint32_t iid, void** out) override;
    bool CreateViewerWindowOfClass(uint32_t viewerClass, uint32_t windowClass, uint32_t iid, void** out) override;
    bool WrapViewer(cIKRUnknown* viewer, uint32_t iid, void** out) override;
    bool WrapViewerInWindowOfClass(cIKRUnknown* viewer, uint32_t windowClass, uint32_t iid, void** out) override;

private:
    ~cNQViewerWindowFactory() override = default;

    // A new window of the class through the control manager; false without one.
    static bool MakeWindow(uint32_t windowClass, cKRAutoRef<cIKRUnknown>& window);
    // Makes the viewer the window's message handler and answers the window's interface.
    static bool Attach(cIKRUnknown* window, cIKRUnknown* viewer, uint32_t iid, void** out);
};
