#pragma once
#include "framework/types/KRResKey.h"

#include <cstdint>

class cKRString;

// Resource names: "[group!]name", where group is "#<number>" (hexadecimal after 0x,
// decimal otherwise), "##<number>", "*" (the package's group) or a group name, and an
// absent group is the default one. The name part gives instance and high instance (its
// hashes without case) and, by its suffix, the type.

// Group of scene-graph resources named without a group.
inline constexpr uint32_t kSGDefaultGroup = 0x1c0532fa;

// Parses name into key; type 0 takes the type of the name's suffix. packageName may be
// null. Always true.
bool SGResourceNameToKey(cKRResKey* out, const char* name, uint32_t type, const char* packageName);
// Formats name for text, with groupName (when not null) in the place of group. Always true.
bool SGResourceKeyToName(cKRString* out, const char* name, uint32_t group, const char* groupName);

// The type of a name by its suffix (compared with case); 0 when none matches.
uint32_t SGTypeOfNameSuffix(const char* name);
// The group of a group name: the resource manager's group-name registry, or without one
// the name's CRC-24 with top byte 0x7f.
uint32_t SGGroupOfName(const char* groupName);
// The number of a "#" group; wider than 32 bits saturates to 0xffffffff.
uint32_t SGParseGroupNumber(const char* text);
