#pragma once
#include "framework/com/KRCOMDirector.h"

#include <cstdint>

// The character components' module director: when started it creates the face system, the
// collection manager and the part catalog, each as its own interface, and adds them to the
// framework's services. The character classes (face system, face geometry, catalogs,
// collections, builder, face resource, materials catalog) are registered by the modules
// that build them; a class no module registered is simply absent.
class cNQCharacterCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xabe2fc1d;
    cNQCharacterCOMDirector() : cKRCOMDirector(kDirectorID) {}
    bool OnStart(cIKRCOM* com) override;
};

// The started services: class id and the interface it is created as, in start order.
struct sNQCharacterService {
    uint32_t classId;
    uint32_t iid;
};
inline constexpr sNQCharacterService kNQCharacterServices[] = {
    {0xeb7d6500, 0xcb7d64f8},  // face system
    {0x2c4f295b, 0x2c4f2954},  // collection manager
    {0x0bcf1b60, 0x0bcf1b58},  // part catalog
};

// The director, built on first call.
cNQCharacterCOMDirector* GetNQCharacterCOMDirector();
