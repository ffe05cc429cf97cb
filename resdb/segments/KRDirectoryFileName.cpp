/*
 * Converts between file names in a folder and resource keys, and reads the list that ties
 * extensions to types. A stem gives an instance, and sometimes a group, through hexadecimal digits
 * at its start, then at its end, and last through a hash of the name, each only if the rules allow
 * it. The reverse direction writes the digits instance first, the order the parser expects.
 */
#include "resdb/segments/KRDirectoryFileName.h"

#include "framework/files/KRStringHash.h"
#include "framework/text/KRNumberText.h"
#include "framework/text/KRString.h"
#include "resdb/managers/KRResTypeExtensionMap.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kInstanceDigits = 8;
constexpr size_t kInstanceAndGroupDigits = 16;
constexpr uint32_t kHashedInstanceMark = 0xff000000u;
constexpr size_t kMaxFileNameLength = 255;
constexpr std::string_view kAsInstanceSuffix = ":filenameasinstanceid";

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

uint32_t Hex8(std::string_view digits) { return KRHexToUint32(std::string(digits.substr(0, kInstanceDigits)).c_str()); }

}  // namespace

bool KRKeyPartsFromFileStem(std::string_view stem, const sKRDirectoryNameRules& rules, uint32_t& group,
                            uint32_t& instance) {
    // The rules' group stands unless sixteen digits are found.
    group = rules.group;
    const size_t n = stem.size();
    if (n >= kInstanceDigits) {
        const size_t window = std::min(n, kInstanceAndGroupDigits);
        if (rules.hexPrefixNames) {
            size_t k = 0;
            while (k < window && IsHexDigit(stem[k])) ++k;
            // Eight to fifteen leading digits give only the instance; digits after the eighth are
            // ignored. "00000012_door" gives instance 0x12.
            if (k >= kInstanceDigits) {
                instance = Hex8(stem);
                if (k >= kInstanceAndGroupDigits) group = Hex8(stem.substr(kInstanceDigits));
                return true;
            }
        }
        if (rules.hexSuffixNames) {
            size_t k = 0;
            while (k < window && IsHexDigit(stem[n - 1 - k])) ++k;
            if (k == kInstanceAndGroupDigits) {
                group = Hex8(stem.substr(n - kInstanceDigits));
                instance = Hex8(stem.substr(n - kInstanceAndGroupDigits));
                return true;
            }
            if (k >= kInstanceDigits) {
                instance = Hex8(stem.substr(n - kInstanceDigits));
                return true;
            }
        }
    }
    if (!rules.fileNameAsInstanceId) return false;
    const std::string name(stem);
    // The mark sets the top byte to ff, so hashed instances lie at 0xff000000 or above.
    instance = kHashedInstanceMark | KRHashString24(name.c_str(), false);
    return true;
}

std::string KRFileStemOfKey(const cKRResKey& key, uint32_t segmentGroup) {
    char text[kInstanceAndGroupDigits + 1];
    // Instance 0x12 in the segment's own group becomes "00000012"; with group 0xab elsewhere it
    // becomes "00000012000000ab".
    if (key.mGroup == segmentGroup) std::snprintf(text, sizeof text, "%8.8x", key.mInstance);
    else std::snprintf(text, sizeof text, "%8.8x%8.8x", key.mInstance, key.mGroup);
    return text;
}

bool KRIsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxFileNameLength || name == "." || name == "..") return false;
    // The explicit length 4 keeps the null character in the set; without it the view would end
    // before it.
    return name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

void KRParseTypeExtensionList(std::string_view value, cIKRResTypeExtensionMap& map, bool& fileNameAsInstanceId) {
    cKRString rest(value);
    while (true) {
        cKRString item;
        const bool more = rest.SplitAtChar(',', item);
        item.Trim();
        item.MakeLower();
        // An empty item ends the whole list, so "a,,b" adds only the first entry.
        if (item.IsEmpty()) return;
        cKRString typeText = item.SplitAtSubstring(":");
        // Without ":", the whole item is the extension of type 0.
        const uint32_t type = typeText.IsEmpty() ? 0 : KRHexToUint32(typeText.CStr());
        const int32_t suffix = item.FindCString(std::string(kAsInstanceSuffix).c_str());
        if (item.Length() >= kAsInstanceSuffix.size() && suffix >= 0) {
            fileNameAsInstanceId = true;
            // Cuts the suffix off so that only the extension itself goes into the map.
            item.Resize(uint32_t(suffix));
        }
        map.Add(type, item);
        if (!more) return;
    }
}
