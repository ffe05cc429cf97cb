#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServicePart.h"
#include "framework/com/KRSystemService.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/base/KRGraphic4ObjectBase.h"

#include <cstdint>

class cIKRMessageServer2;
class cIKRVariant;
class cKRString;

namespace nKRGraphic4 {

inline constexpr uint32_t kInputServiceID = 0xa3460deb;

// Window control (what the window system calls its device window): the window's
// rectangle, style and caption, the last mouse position and posting window messages.
class cIInputWindowControl : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x66b217a1;

    virtual bool Reserved3() = 0;  // answers true
    virtual bool Reserved4() = 0;  // answers true
    virtual bool IsRunning() = 0;
    virtual bool Shutdown() = 0;
    virtual bool Reserved7() = 0;  // answers true
    virtual bool Reserved8() = 0;  // answers true
    // Screen coordinates of the window's new position and size.
    virtual bool SetWindowRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // The client rectangle in screen coordinates.
    virtual void GetWindowRect(cKRRect* out) = 0;
    virtual void UpdateWindowStyle() = 0;
    virtual void Reserved12() = 0;
    virtual void SetCaption(const cKRString& caption) = 0;
    virtual void Reserved14() = 0;
    virtual void Reserved15() = 0;
    virtual int32_t GetLastMouseX() = 0;
    virtual int32_t GetLastMouseY() = 0;
    virtual uint32_t Reserved18() = 0;  // answers 0
    // A variant holding an array of at least three unsigned values, 32-bit or 64-bit:
    // message, wParam, lParam (64-bit words carry pointers, the modal end's dialog; a 32-bit
    // lParam is sign-extended). False for anything else or when posting fails.
    virtual bool PostWindowMessage(const cIKRVariant* message) = 0;
    // A static that receives the window handle at each call.
    virtual uintptr_t* GetWindowHandlePointer() = 0;
};

// Window access: the window's handle and class, and its message hooks.
class cIInputWindowAccess : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xe46397db;

    virtual cIInputWindowControl* GetWindowControl() = 0;  // no reference added
    virtual uintptr_t GetWindowHandle() = 0;
    virtual uint16_t GetClassAtom() = 0;
    virtual bool SetMessageHook(cIKRMessageHook* hook, bool add) = 0;
};

// The message server through which the input messages travel.
class cIInputMessageServerAccess : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3ac7a210;
    virtual cIKRMessageServer2* GetMessageServer() = 0;  // no reference added
};

// The input service: listens to the device window (canvas, mouse and key records) and to
// the graphics system (current-device events), and sends each as a pooled input message
// through the second message server, where the window manager listens by type.
class cInputService final : public cObjectBase,
                            public cIInputWindowControl,
                            public cIInputWindowAccess,
                            public cIInputMessageServerAccess {
public:
    static constexpr uint32_t kCLSID = 0x445fabbb;
    static constexpr uint32_t kServiceID = kInputServiceID;
    static constexpr int32_t kPriority = 1499998;

    cInputService() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cObjectBase::AddRef(); }
    uint32_t Release() override { return cObjectBase::Release(); }
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;

    // Window control.
    bool Reserved3() override { return true; }
    bool Reserved4() override { return true; }
    bool IsRunning() override { return mService.IsServiceRunning(); }
    bool Shutdown() override;
    bool Reserved7() override { return true; }
    bool Reserved8() override { return true; }
    bool SetWindowRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void GetWindowRect(cKRRect* out) override;
    void UpdateWindowStyle() override;
    void Reserved12() override {}
    void SetCaption(const cKRString& caption) override;
    void Reserved14() override {}
    void Reserved15() override {}
    int32_t GetLastMouseX() override { return mLastMouseX; }
    int32_t GetLastMouseY() override { return mLastMouseY; }
    uint32_t Reserved18() override { return 0; }
    bool PostWindowMessage(const cIKRVariant* message) override;
    uintptr_t* GetWindowHandlePointer() override;

    // Window access.
    cIInputWindowControl* GetWindowControl() override { return this; }
    uintptr_t GetWindowHandle() override;
    uint16_t GetClassAtom() override;
    bool SetMessageHook(cIKRMessageHook* hook, bool add) override;

    // Message-server access.
    cIKRMessageServer2* GetMessageServer() override { return mServer.Get(); }

    bool Init();

protected:
    const cKREventTypeTable& GetEventTable() override;

private:
    ~cInputService() override = default;

    void SendNotification(int32_t kind);
    void SendMouse(const void* record);
    void SendKey(const void* record);
    cIDeviceWindow* DeviceWindow();

    cKRServicePart<cInputService> mService{this, kServiceID, kPriority};
    int32_t mLastMouseX = 0;
    int32_t mLastMouseY = 0;
    cKRAutoRef<cIKRConnectable> mDeviceWindow;  // its event source
    cKRAutoRef<cIKRMessageServer2> mServer;
};

}  // namespace nKRGraphic4
