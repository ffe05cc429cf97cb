#include "characters/NQCharactersCOMDirector.h"

#include "characters/faces/NQFaceResource.h"
#include "characters/faces/NQFaceResourceFactory.h"
#include "characters/faces/NQFaceSystem.h"
#include "characters/skin/NQTextureRecipeImageData.h"
#include "resdb/persist/KRPersistableClasses.h"

cNQCharactersCOMDirector::cNQCharactersCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cNQFaceSystem::kCLSID, cNQFaceSystem::Create);
    AddClass(cNQFaceResource::kCLSID, cNQFaceResource::Create);
    AddClass(cNQFaceResourceFactory::kCLSID, cNQFaceResourceFactory::Create);
    KRAddPersistableClass(cNQFaceResource::kCLSID);
    AddClass(cNQTextureRecipeImageData::kCLSID, cNQTextureRecipeImageData::Create);
}

cNQCharactersCOMDirector* GetNQCharactersCOMDirector() {
    static cNQCharactersCOMDirector director;
    return &director;
}
