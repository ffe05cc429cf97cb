#pragma once
#include "framework/com/KRCOMDirector.h"

// The catalogs' module director: registers the pattern, materials and part catalogs and
// their item factories by class id, so that the game-component directors create the
// catalogs through the component system. Its start adds the materials catalog to the
// framework's services (the pattern catalog is created by the common game director's
// start); a service already present is left alone. The application's class registry
// links it.
class cNQCatalogCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x4c8cc5a0;
    cNQCatalogCOMDirector();
    bool OnStart(cIKRCOM* com) override;
};

// The director (built on first use, destroyed at process exit).
cNQCatalogCOMDirector* GetNQCatalogCOMDirector();
