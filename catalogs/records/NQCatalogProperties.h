#pragma once
#include "catalogs/records/NQCatalogGUID.h"

#include <cstdint>
#include <string>

class cIKRPropertySet;
class cKRString;

// Typed reads and writes of one catalog property. A read succeeds only when the key is
// present (found without regard to ASCII case) and holds a value of that kind; otherwise
// it returns false and leaves out as it was.
bool NQReadString(cIKRPropertySet& set, const char* key, std::string& out);
// The stored text itself, not copied (valid while the set is unchanged); null when the
// key is absent or holds another kind of value.
const cKRString* NQFindString(cIKRPropertySet& set, const char* key);
// A GUID stored as its text (GUIDFromString of the text).
bool NQReadGUID(cIKRPropertySet& set, const char* key, cNQGUID& out);
bool NQReadUint32(cIKRPropertySet& set, const char* key, uint32_t& out);
bool NQReadSint32(cIKRPropertySet& set, const char* key, int32_t& out);
bool NQReadFloat32(cIKRPropertySet& set, const char* key, float& out);
bool NQReadBoolean(cIKRPropertySet& set, const char* key, bool& out);

// Each replaces an existing value of the key.
void NQWriteString(cIKRPropertySet& set, const char* key, const std::string& value);
void NQWriteUint32(cIKRPropertySet& set, const char* key, uint32_t value);
void NQWriteSint32(cIKRPropertySet& set, const char* key, int32_t value);
void NQWriteFloat32(cIKRPropertySet& set, const char* key, float value);
void NQWriteBoolean(cIKRPropertySet& set, const char* key, bool value);
// The GUID's text form.
void NQWriteGUID(cIKRPropertySet& set, const char* key, const cNQGUID& guid);

// A property name made of fixed words and a decimal number ("override3shape"), built on
// the stack without formatting, since readers build many. Longer names are cut (and then
// simply not found).
class cNQPropertyName {
public:
    cNQPropertyName(const char* head, const char* tail) {
        Append(head);
        Append(tail);
    }
    cNQPropertyName(const char* head, uint32_t number, const char* tail) {
        Append(head);
        AppendNumber(number);
        Append(tail);
    }
    const char* c_str() const { return mText; }

private:
    static constexpr size_t kCapacity = 63;
    void Append(const char* text) {
        for (; text && *text && mLength < kCapacity; ++text) mText[mLength++] = *text;
        mText[mLength] = 0;
    }
    void AppendNumber(uint32_t value) {
        char digits[10];
        int count = 0;
        do digits[count++] = char('0' + value % 10);
        while ((value /= 10) != 0);
        while (count && mLength < kCapacity) mText[mLength++] = digits[--count];
        mText[mLength] = 0;
    }
    char mText[kCapacity + 1] = {};
    size_t mLength = 0;
};
