/*
 * Supplies the hooks that make, load and save one resource type. ReadItem and WriteItem first ask
 * the item for cINQModelMaterialItem, so an item without that interface fails before any property
 * is moved.
 */
#include "catalogs/materials/NQMaterialItemFactory.h"

#include "catalogs/materials/NQModelMaterialItem.h"
#include "framework/com/KRAutoRef.h"

cNQMaterialItemFactory::cNQMaterialItemFactory() : cNQCatalogItemFactory({kNQModelMaterialType}) {}

cIKRUnknown* cNQMaterialItemFactory::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cNQMaterialItemFactory);
}

cIKRPersistResource* cNQMaterialItemFactory::MakeItem(uint32_t type) {
    if (type != kNQModelMaterialType) return nullptr;
    // The item has two interface bases; the cast fixes which one supplies the pointer.
    return static_cast<cINQMaterialItem*>(new cNQModelMaterialItem);
}

bool cNQMaterialItemFactory::ReadItem(cIKRPersistResource* item, cIKRPropertySet& set) {
    cKRAutoRef<cINQModelMaterialItem> model;
    if (!KRQueryInterface(item, model.Receive())) return false;
    model->Read(set);
    return true;
}

bool cNQMaterialItemFactory::WriteItem(cIKRPersistResource* item, cIKRPropertySet& set) {
    cKRAutoRef<cINQModelMaterialItem> model;
    if (!KRQueryInterface(item, model.Receive())) return false;
    return model->Write(set);
}
