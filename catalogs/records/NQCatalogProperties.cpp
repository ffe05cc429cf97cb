#include "catalogs/records/NQCatalogProperties.h"

#include "framework/text/KRAnyValue.h"
#include "framework/text/KRPropertySet.h"
#include "framework/text/KRString.h"

namespace {

// A scalar takes only a value of its own kind (AnyScalar::Assign), so the stored value is
// read in place rather than assigned to a copy: catalogs read many of these per record.
template <class Any, class T>
bool ReadScalar(cIKRPropertySet& set, const char* key, T& out) {
    const AnyValue* stored = set.GetProperty(key);
    if (!stored || stored->GetTypeId() != Any::kTypeId) return false;
    out = static_cast<const Any*>(stored)->Get();
    return true;
}

// A set keeps the type of a key's first value: a replacement of another kind takes the
// key's place instead of being refused.
void Replace(cIKRPropertySet& set, const char* key, const AnyValue& value) {
    if (!set.SetProperty(key, value)) {
        set.RemoveProperty(key);
        set.SetProperty(key, value);
    }
}

}  // namespace

const cKRString* NQFindString(cIKRPropertySet& set, const char* key) {
    // A string value takes only another string (AnyString::Assign), so this is the value
    // a string read would get.
    const AnyValue* stored = set.GetProperty(key);
    if (!stored || stored->GetTypeId() != AnyString::kTypeId) return nullptr;
    return &static_cast<const AnyString*>(stored)->Text();
}

bool NQReadString(cIKRPropertySet& set, const char* key, std::string& out) {
    const cKRString* text = NQFindString(set, key);
    if (!text) return false;
    out.assign(text->Data(), text->Length());
    return true;
}

bool NQReadGUID(cIKRPropertySet& set, const char* key, cNQGUID& out) {
    const cKRString* text = NQFindString(set, key);
    if (!text) return false;
    out = GUIDFromString(text->CStr());
    return true;
}

bool NQReadUint32(cIKRPropertySet& set, const char* key, uint32_t& out) { return ReadScalar<AnyUint32>(set, key, out); }
bool NQReadSint32(cIKRPropertySet& set, const char* key, int32_t& out) { return ReadScalar<AnySint32>(set, key, out); }
bool NQReadFloat32(cIKRPropertySet& set, const char* key, float& out) { return ReadScalar<AnyFloat32>(set, key, out); }
bool NQReadBoolean(cIKRPropertySet& set, const char* key, bool& out) { return ReadScalar<AnyBoolean>(set, key, out); }

void NQWriteString(cIKRPropertySet& set, const char* key, const std::string& value) {
    Replace(set, key, AnyString(std::string_view(value)));
}
void NQWriteUint32(cIKRPropertySet& set, const char* key, uint32_t value) { Replace(set, key, AnyUint32(value)); }
void NQWriteSint32(cIKRPropertySet& set, const char* key, int32_t value) { Replace(set, key, AnySint32(value)); }
void NQWriteFloat32(cIKRPropertySet& set, const char* key, float value) { Replace(set, key, AnyFloat32(value)); }
void NQWriteBoolean(cIKRPropertySet& set, const char* key, bool value) { Replace(set, key, AnyBoolean(value)); }

void NQWriteGUID(cIKRPropertySet& set, const char* key, const cNQGUID& guid) {
    cKRString text;
    GUIDToString(guid, text);
    Replace(set, key, AnyString(std::string_view(text.Data(), text.Length())));
}
