#pragma once
#include "framework/com/KRCOMDirector.h"

// The scene-graph library's module director: registers the library's classes, links the
// command-parser library, and on start hands the scene-graph system service to the
// framework. Libraries built on this one (geometry, materials) register their classes
// that live in this module with AddClass once they are linked.
class cKRSceneGraphCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xdb4ce149;
    cKRSceneGraphCOMDirector();
    // Creates the system service and gives it to the framework; true in all cases.
    bool OnStart(cIKRCOM* com) override;
};

// The director, built on first call; lives until process exit.
cKRSceneGraphCOMDirector* GetKRSceneGraphCOMDirector();
