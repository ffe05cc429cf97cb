/*
 * Writes an id key as one 32-bit word and parses hexadecimal text back into an id.
 */
#include "properties/KRPropertySetKeys.h"

#include "framework/files/KRStream.h"
#include "framework/text/KRNumberText.h"

#include <cstring>
#include <string>

bool sKRPropertyIdKeys::WriteKey(cIKROStream& out, tKey key) { return out.WriteUint32(key); }

void sKRPropertyIdKeys::KeyFromText(const cKRString& text, tKey& key) { key = KRHexToUint32(text.CStr()); }
