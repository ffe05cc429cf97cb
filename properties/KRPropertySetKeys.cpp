#include "properties/KRPropertySetKeys.h"

#include "framework/files/KRStream.h"
#include "framework/text/KRNumberText.h"

#include <cstring>
#include <string>

bool sKRPropertyNameKeys::ReadKey(cKRAnyValueReader& in, tKey& key) {
    std::string bytes;
    if (!in.ReadCountedBytes("property name length", bytes)) return false;
    key.AssignChars(bytes.data(), uint32_t(strnlen(bytes.data(), bytes.size())));
    return true;
}

bool sKRPropertyIdKeys::WriteKey(cIKROStream& out, tKey key) { return out.WriteUint32(key); }

void sKRPropertyIdKeys::KeyFromText(const cKRString& text, tKey& key) { key = KRHexToUint32(text.CStr()); }
