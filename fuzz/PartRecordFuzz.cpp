// Reads a binary property-set record made of arbitrary bytes as every kind of character
// part and as a character description, with and without a key list, and writes each back:
// nothing may fail as a whole, run out of bounds or grow beyond what the record holds.
#include "properties/KRPropertySetSerializer.h"
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/parts/NQPartItemFactory.h"
#include "characters/builder/NQCharacterBuilder.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRPropertySet.h"
#include "resdb/segments/KRDBMemoryRecord.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Items and lists hold no more entries than the record has properties.
void CheckBounded(cINQPartItem* item, uint32_t properties) {
    tNQPartOverrides overrides;
    cKRAutoRef<cINQPartSkin> skin;
    if (KRQueryInterface(item, skin.Receive())) skin->GetOverrides(overrides);
    cKRAutoRef<cINQPartMeshOverlay> mesh;
    if (KRQueryInterface(item, mesh.Receive())) mesh->GetOverrides(overrides);
    if (overrides.size() > properties) std::abort();
    cKRAutoRef<cINQPartFaceModifier> modifier;
    if (KRQueryInterface(item, modifier.Receive()) && modifier->GetImageCount() > properties) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cKRAutoRef<cKRPropertySetString> set;
    set.Adopt(static_cast<cKRPropertySetString*>(cKRPropertySetString::Create()));
    set->AddRef();
    cKRAutoRef<cKRPropertySetStringBinarySerializer> serializer(new cKRPropertySetStringBinarySerializer);
    cKRAutoRef<cKRDBMemoryRecord> record(new cKRDBMemoryRecord);
    if (size) record->WriteBytes(data, uint32_t(size));
    record->SetPosition(0);
    serializer->Read(record->GetIStream(), set.Get());
    const uint32_t properties = set->Count();
    const cKRResKeyList given = {{0x1c4a276c, 0x1c0532fa, 1}, {0xfc6eb1f7, 0x7f000001, 2}, {0, 0, 0}};
    for (bool withKeys : {false, true}) {
        for (uint32_t type : cNQPartItemFactory::Types()) {
            cKRAutoRef<cINQPartItem> item(cNQPartItemFactory::MakePartItem(type));
            cKRResKeyList keys = given;
            item->Read(*set, withKeys ? &keys : nullptr, nullptr);
            CheckBounded(item, properties);
            cKRAutoRef<cKRPropertySetString> out;
            out.Adopt(static_cast<cKRPropertySetString*>(cKRPropertySetString::Create()));
            out->AddRef();
            item->Write(*out, &keys);
        }
        cKRAutoRef<cNQCharacterBuilder> builder(new cNQCharacterBuilder);
        cKRResKeyList keys = given;
        builder->Read(*set, withKeys ? &keys : nullptr, nullptr);
        size_t entries = 0;
        for (const auto& [listKey, list] : builder->GetPartLists()) entries += list.size();
        if (builder->GetPartLists().size() > properties || entries > size_t(properties) * properties) std::abort();
        builder->GetProduct();
        cKRAutoRef<cKRPropertySetString> out;
        out.Adopt(static_cast<cKRPropertySetString*>(cKRPropertySetString::Create()));
        out->AddRef();
        builder->Write(*out, &keys);
    }
    return 0;
}
