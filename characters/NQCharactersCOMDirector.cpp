/*
 * Ties each character class id to the function that creates the class, so that objects can be made
 * by id. All registration happens in the constructor, and the accessor hands out the one shared
 * director.
 */
#include "characters/NQCharactersCOMDirector.h"

#include "characters/builder/NQCharacterBuilder.h"
#include "characters/collections/NQBinCatalog.h"
#include "characters/collections/NQCharacterResourceFactory.h"
#include "characters/collections/NQCollection.h"
#include "characters/collections/NQCollectionManager.h"
#include "characters/faces/NQFaceResource.h"
#include "characters/faces/NQFaceResourceFactory.h"
#include "characters/faces/NQFaceSystem.h"
#include "characters/skin/NQTextureRecipeImageData.h"
#include "resdb/persist/KRPersistableClasses.h"

cNQCharactersCOMDirector::cNQCharactersCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cNQFaceSystem::kCLSID, cNQFaceSystem::Create);
    AddClass(cNQFaceResource::kCLSID, cNQFaceResource::Create);
    AddClass(cNQFaceResourceFactory::kCLSID, cNQFaceResourceFactory::Create);
    // The face resource is the one class here that is also registered as persistable, in addition
    // to its create function.
    KRAddPersistableClass(cNQFaceResource::kCLSID);
    AddClass(cNQTextureRecipeImageData::kCLSID, cNQTextureRecipeImageData::Create);
    AddClass(cNQCharacterBuilder::kCLSID, cNQCharacterBuilder::Create);
    AddClass(cNQBinCatalog::kCLSID, cNQBinCatalog::Create);
    AddClass(cNQCollection::kCLSID, cNQCollection::Create);
    AddClass(cNQCollectionManager::kCLSID, cNQCollectionManager::Create);
    AddClass(cNQCharacterResourceFactory::kCLSID, cNQCharacterResourceFactory::Create);
}

cNQCharactersCOMDirector* GetNQCharactersCOMDirector() {
    // Callers share this object and must not delete it; its constructor, and with it the
    // registration, runs once.
    static cNQCharactersCOMDirector director;
    return &director;
}
