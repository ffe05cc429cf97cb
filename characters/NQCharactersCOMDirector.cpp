#include "characters/NQCharactersCOMDirector.h"

#include "characters/faces/NQFaceSystem.h"

cNQCharactersCOMDirector::cNQCharactersCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cNQFaceSystem::kCLSID, cNQFaceSystem::Create);
}

cNQCharactersCOMDirector* GetNQCharactersCOMDirector() {
    static cNQCharactersCOMDirector director;
    return &director;
}
