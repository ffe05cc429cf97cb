/*
 * Turns records into part items and back, with the record's type deciding which kinds are
 * accepted. The stream entry points hand their record to ReadResource and WriteResource, which
 * take the factory's lock, open the record with its key list, check type and interface, and let
 * the item read or write its own properties. A new kind has to be added to both Types and
 * MakePartItem, since loading and saving check the first and creation uses the second.
 */
#include "catalogs/parts/NQPartItemFactory.h"

#include "catalogs/parts/NQPartItemFaceModifier.h"
#include "catalogs/parts/NQPartItemFaceNeutral.h"
#include "catalogs/parts/NQPartItemFaceShape.h"
#include "catalogs/parts/NQPartItemHairTone.h"
#include "catalogs/parts/NQPartItemMeshOverlay.h"
#include "catalogs/parts/NQPartItemSkin.h"
#include "catalogs/parts/NQPartItemSkinTone.h"
#include "catalogs/parts/NQPartItemTextureOverlay.h"
#include "properties/NQPropertySetResource.h"
#include "catalogs/records/NQCatalogItemFactory.h"
#include "catalogs/records/NQCompanionKeyList.h"
#include "catalogs/records/NQResKeyProperties.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRDBRecord.h"
#include "framework/files/KRStream.h"
#include "framework/text/KRPropertySet.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRResKeyListResource.h"
#include "resdb/persist/KRStringSetResource.h"

#include <algorithm>

cIKRUnknown* cNQPartItemFactory::Create() { return static_cast<cKRPersistResourceFactory*>(new cNQPartItemFactory); }

const std::vector<uint32_t>& cNQPartItemFactory::Types() {
    // Built on the first call and shared by all later ones, so the returned reference stays valid.
    static const std::vector<uint32_t> types = {
        kNQPartSkinToneType,      kNQPartHairToneType,      kNQPartTextureOverlayType,
        kNQPartMeshOverlayType,   kNQPartSkinType,          kNQPartFaceNeutralType,
        kNQPartFaceRegionType,    kNQPartFaceArchetypeType, kNQPartFaceModifierType};
    return types;
}

bool cNQPartItemFactory::Serves(uint32_t type) {
    const auto& types = Types();
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The new item has no owner yet, so the caller must put it in a reference holder.
cINQPartItem* cNQPartItemFactory::MakePartItem(uint32_t type) {
    switch (type) {
        case kNQPartSkinType: return new cNQPartItemSkin;
        case kNQPartSkinToneType: return new cNQPartItemSkinTone;
        case kNQPartHairToneType: return new cNQPartItemHairTone;
        case kNQPartTextureOverlayType: return new cNQPartItemTextureOverlay;
        case kNQPartMeshOverlayType: return new cNQPartItemMeshOverlay;
        case kNQPartFaceNeutralType: return new cNQPartItemFaceNeutral;
        case kNQPartFaceRegionType: return new cNQPartItemFaceRegion;
        case kNQPartFaceArchetypeType: return new cNQPartItemFaceArchetype;
        case kNQPartFaceModifierType: return new cNQPartItemFaceModifier;
        default: return nullptr;
    }
}

bool cNQPartItemFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    if (!out) return false;
    // The holder keeps the item alive during the query, which adds the caller's own reference on
    // success. If the interface is not supported, the item goes away with the holder.
    cKRAutoRef<cINQPartItem> item(MakePartItem(type));
    if (!item) return false;
    // A part's constructor gets only its kind code, so the resource type is set here before the
    // item is handed out.
    item->SetType(type);
    return item->QueryInterface(iid, out);
}

bool cNQPartItemFactory::ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    // Held until the item has finished reading, because another load through this factory would
    // refill the same mReadSet.
    cKRAutoLock hold(FactoryLock());
    sNQCompanionRecordRead read;
    if (!read.Read(record, &mReadSet)) return false;
    cKRAutoRef<cINQPartItem> item;
    // The item is touched only after these checks, so a false return leaves it as it was.
    if (!Serves(record->GetKey()->mType) || !KRQueryInterface(resource, item.Receive())) return false;
    item->Read(*read.set, read.Keys(), read.segment);
    return true;
}

bool cNQPartItemFactory::WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    cKRAutoLock hold(FactoryLock());
    sNQCompanionRecordWrite write;
    cKRAutoRef<cINQPartItem> item;
    // Begin has to come first, since the key tested next describes the record it opens.
    if (!write.Begin(record, false) || !Serves(write.key.mType) || !KRQueryInterface(resource, item.Receive()))
        return false;
    // The item gets the list's own keys, so references it adds are there when the list is saved.
    item->Write(*write.set, &write.list->GetKeys());
    // The flag is inverted because Finish is told whether to use the binary form. If it fails, the
    // item has already been marked with the written version.
    return write.Finish(!mTextForm);
}

bool cNQPartItemFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    // A null stream stops here, and a null record is turned away by ReadResource.
    return stream && ReadResource(resource, stream->GetRecord());
}

bool cNQPartItemFactory::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    return stream && WriteResource(resource, stream->GetRecord());
}
