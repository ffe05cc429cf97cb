#pragma once
#include "framework/com/KRCOMDirector.h"

// The characters' module director: registers the character classes it builds (the face
// system, the face resources, the texture recipes, character descriptions, bins,
// collections and the collection manager) by class id, so that the game components'
// directors create them through the component system. The application's class registry
// links it.
class cNQCharactersCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xabe2fc2e;
    cNQCharactersCOMDirector();
};

// The director (built on first use, destroyed at process exit).
cNQCharactersCOMDirector* GetNQCharactersCOMDirector();
