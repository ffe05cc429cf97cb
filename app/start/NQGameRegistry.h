#pragma once
#include "framework/text/KRString.h"

#include <cstdint>

// Values of the game's own registry key: the key named by "Game Registry" of the game's
// App Paths entry under HKEY_LOCAL_MACHINE, with an optional suffix ("\1.0").

// Key paths (value and suffix together) stay below this many bytes.
inline constexpr uint32_t kNQGameKeyBytes = 259;

// A REG_SZ value, its text without the terminating zero (code-page bytes as stored).
bool NQReadGameRegistryString(const char* valueName, cKRString& out, const char* keySuffix);
// A REG_DWORD value.
bool NQReadGameRegistryDword(const char* valueName, uint32_t& out, const char* keySuffix);
