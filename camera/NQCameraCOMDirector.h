#pragma once
#include "framework/com/KRCOMDirector.h"

// The module director of the cameras, view control and effects: registers their classes
// (the render settings, the render-target texture manager, the effects extension, the camera
// registry, the view controller, the simple, the orbit and the two framing camera
// controllers, the viewer window factory and the scene statistics visitor), so that the
// application makes them by class id. The application's class registry links it.
class cNQCameraCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x2d1a2540;
    cNQCameraCOMDirector();
};

// The director (built on first use, destroyed at process exit).
cNQCameraCOMDirector* GetNQCameraCOMDirector();
