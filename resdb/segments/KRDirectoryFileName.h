#pragma once
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <string>
#include <string_view>

class cIKRResTypeExtensionMap;

// The built-in rules between the file names of a directory segment and resource keys.

struct sKRDirectoryNameRules {
    uint32_t group = 0;                 // the segment's group: names without a group get it
    bool hexPrefixNames = true;         // "0000002a...": instance (and group) first
    bool hexSuffixNames = false;        // "...0000002a": instance (and group) last
    bool fileNameAsInstanceId = false;  // any other name: 0xFF000000 | CRC-24 of the name
};

// Group and instance from a file name without its extension; false when the name gives
// none. A hex run of 8 to 15 digits gives the instance, 16 digits instance then group.
bool KRKeyPartsFromFileStem(std::string_view stem, const sKRDirectoryNameRules& rules, uint32_t& group,
                            uint32_t& instance);

// The stem a key's file gets: the instance in eight lower-case hex digits, followed by the
// group when that is not the segment's. The high instance word is never part of a name.
std::string KRFileStemOfKey(const cKRResKey& key, uint32_t segmentGroup);

// True for a name that stays inside the directory it is joined to: not empty, at most
// 255 bytes, not "." or "..", and without separators, drive colons or zero bytes.
bool KRIsPlainFileName(std::string_view name);

// Reads one configuration value "type:ext[:filenameasinstanceid], ..." (types in hex) into
// the map; fileNameAsInstanceId becomes true when an item carries the suffix. An empty
// item ends the list.
void KRParseTypeExtensionList(std::string_view value, cIKRResTypeExtensionMap& map, bool& fileNameAsInstanceId);
