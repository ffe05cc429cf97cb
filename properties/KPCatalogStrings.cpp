#include "properties/KPCatalogStrings.h"

#include "properties/KPPackageRecordSource.h"
#include "properties/KPStringSetResource.h"
#include "framework/com/KRAutoRef.h"
#include "resdb/segments/KRDBMemoryRecord.h"

#include <cstring>

namespace {

// The zero-terminated text at offset, up to the end of the body when its zero is missing;
// offset moves past it.
cKRString TextAt(const uint8_t* body, uint32_t size, uint32_t& offset) {
    const char* start = reinterpret_cast<const char*>(body) + offset;
    const auto length = static_cast<uint32_t>(strnlen(start, size - offset));
    offset += length + 1;
    return cKRString(start, length);
}

}  // namespace

bool cKPCatalogStrings::LoadCatalogRecord(cKPPackageRecordSource& source, uint32_t catalogId) {
    cKRAutoRef<cIKRDBMemoryRecord> record;
    if (!source.OpenRecord(kKRCatalogRecordType, catalogId, record.Receive())) return false;
    const uint8_t* body = record->GetData();
    const uint32_t size = record->GetDataSize();
    uint32_t offset = 0;
    if (body && size) {
        SetDescription(TextAt(body, size, offset));
        if (offset < size) SetName(TextAt(body, size, offset));
    }
    source.CloseRecord(record);
    return true;
}

void cKPCatalogStrings::Load(cKPPackageRecordSource& source, uint32_t catalogId, int8_t language) {
    const cKRString empty;
    SetName(empty);
    SetThirdText(empty);
    SetDescription(empty);
    if (LoadCatalogRecord(source, catalogId)) return;
    cKRAutoRef<cKPStringSetResource> set(new cKPStringSetResource);
    set->SetPackage(source.GetPackage());
    set->SetKey(cKRResKey(kKRCatalogStringSetType, source.GetGroup(), catalogId & 0xffff, 0));
    // A new set whose table does not open has no text in any language.
    if (!set->Preload()) return;
    cKRString text;
    if (set->GetString(&text, kNameEntry, language)) SetName(text);
    if (set->GetString(&text, kDescriptionEntry, language)) SetDescription(text);
    if (set->GetString(&text, kSecondTextEntry, language)) SetThirdText(text);
}
