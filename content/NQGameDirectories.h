#pragma once
#include "resdb/packagesets/INQDirectoryManager.h"
#include "framework/text/KRString.h"

#include <cstdint>

// The game's directory manager as content reaches it: through the application object's
// interface, never by linking the console module. Each answers false (out empty) when the
// application has no directory manager or the id does not resolve.
bool NQContentDirectoryPath(uint32_t id, cKRString& out, uint32_t productMask = kNQAllProducts);
bool NQContentDirectoryPathList(uint32_t id, tNQPathList& out);

// Directory ids the content registry uses.
inline constexpr uint32_t kNQDirIdUserData = 0x2BCFCE83;
inline constexpr uint32_t kNQDirIdGameData = 0x4BCFCE5E;
inline constexpr uint32_t kNQDirIdUserRegistry = 0xEDB70568;
inline constexpr uint32_t kNQDirIdProductRegistry = 0xEDB70C55;
