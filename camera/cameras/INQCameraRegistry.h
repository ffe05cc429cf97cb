#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRCommandParser;
class cINQViewController;

// The camera types (type name -> controller class id) and the camera definitions the
// camera scripts produce. Its commands ("camera" with its "type", "orientation", "zoom",
// "fov", "clip", "pitch", "smoothing", "slope", "wheel", "constrain", "setparam") fill
// the definitions; ApplyDefinitions makes one controller per definition in a view.
class cINQCameraRegistry : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0xcb12bac8;
    static constexpr uint32_t kIID = 0x8b131547;

    // "SmoothZums1", "Neighborhood", "Live", "Build" (orbit), "Mouse", "Maya" (framing)
    // and "Animated" (simple).
    virtual bool RegisterStandardCameraTypes() = 0;
    // Shuts down every camera of the game's view controller, first to last.
    virtual bool ShutdownCameras() = 0;
    virtual void ClearDefinitions() = 0;
    // For each definition: the camera of that name in the view, or a new controller of
    // the definition's class (Init, SetName, AddCamera) when the class can be made; then
    // ApplyDefinition and Update(0). Cameras whose definitions are gone stay.
    virtual void ApplyDefinitions(cINQViewController* view) = 0;
    // Replaces the class id of a type of exactly that name, or appends the type.
    virtual void RegisterCameraType(const char* name, uint32_t classId) = 0;
    // Adds the camera commands to the parser, with this registry as their context.
    virtual void RegisterCommands(cIKRCommandParser* parser) = 0;
};
