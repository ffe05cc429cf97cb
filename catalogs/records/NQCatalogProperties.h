#pragma once
#include <cstdint>
#include <string>

class cIKRPropertySet;

// Typed reads and writes of one catalog property. A read succeeds only when the key is
// present (found without regard to ASCII case) and holds a value of that kind; otherwise
// it returns false and leaves out as it was.
bool NQReadString(cIKRPropertySet& set, const char* key, std::string& out);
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
