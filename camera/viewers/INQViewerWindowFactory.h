#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// Puts viewer objects into windows: the window is made by class id through the control
// manager, the viewer becomes its message handler, and the caller gets an interface of the
// window. Every operation answers false (out untouched) when any step fails; the window
// and viewer made on the way are let go then.
class cINQViewerWindowFactory : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x47aa34da;
    static constexpr uint32_t kCLSID = 0x77aa34e6;
    static constexpr uint32_t kServiceID = 0x17aa3541;
    static constexpr int32_t kServicePriority = 999999;
    // The control manager's general framed window.
    static constexpr uint32_t kDefaultWindowClass = 0x88963e39;

    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // The component system's creation of the class as the interface.
    virtual bool CreateObject(uint32_t classId, uint32_t iid, void** out) = 0;
    // A new viewer of the class in a new window of the default class.
    virtual bool CreateViewerWindow(uint32_t viewerClass, uint32_t iid, void** out) = 0;
    virtual bool CreateViewerWindowOfClass(uint32_t viewerClass, uint32_t windowClass, uint32_t iid, void** out) = 0;
    // The given viewer in a new window of the default class.
    virtual bool WrapViewer(cIKRUnknown* viewer, uint32_t iid, void** out) = 0;
    virtual bool WrapViewerInWindowOfClass(cIKRUnknown* viewer, uint32_t windowClass, uint32_t iid, void** out) = 0;
};
