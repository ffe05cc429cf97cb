/*
 * Translates between resource names and resource keys. A name may carry a group before its first
 * '!'; the rest is hashed into the instance, and its suffix gives the type when the caller passes
 * none. The way back cannot undo a hash, so it takes the name from the caller and only puts the
 * group in front as a number. Group names go to the group registry, or are hashed when there is no
 * registry.
 */
#include "scenegraph/persist/SGResourceNames.h"

#include "framework/com/KRServiceRef.h"
#include "framework/files/KRStringHash.h"
#include "framework/text/KRString.h"
#include "resdb/managers/KRGroupNameRegistry.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "scenegraph/persist/SGAsciiCase.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr uint32_t kInstanceTopByte = 0xff000000;
constexpr uint32_t kFallbackGroupTopByte = 0x7f000000;

struct sSuffixType {
    const char* suffix;
    uint32_t type;
};

// In the order they are tried; lights share "_lght", which therefore gives no type.
constexpr sSuffixType kSuffixTypes[] = {
    {"_scen", 0x25232b11}, {"_cres", 0xe519c933}, {"_shpe", 0xfc6eb1f7}, {"_lght", 0},
    {"_view", 0xbca76ddc}, {"_gmnd", 0x7ba3838c}, {"_gmdc", 0xac4f8687}, {"_txmt", 0x49596978},
    {"_txtr", 0x1c4a276c}, {"_anim", 0xfb00791e}, {"_ansc", 0x499743e5}, {"_lifo", 0xed534136},
};

struct sShortInstance {
    uint32_t instance;
    const char* name;
};

// Names stored with a 24-bit instance (the hash's top byte cleared), sorted by instance.
constexpr sShortInstance kShortInstances[] = {
    {0xff099215, "paintinghorizontallandscape_canvasback_txmt"},
    {0xff1780dc, "aftophalter-dots0_lifo"},
    {0xff216be1, "aftophalter-dots1_lifo"},
    {0xff287e4f, "afhairmeg_black_txmt"},
    {0xff3529ce, "ambodysuperchef_japanblack_reflected_txmt"},
    {0xff3ac8a6, "a-teach-see_anim"},
    {0xff44b838, "o2a-counter-sandwich2tray-door-counter-animation_anim"},
    {0xff633703, "o-accessorytoolswrench-maintain-stop-lhand_anim"},
    {0xff795b54, "afhairhatfirefighter_kinky_red_txmt"},
    {0xff879a2f, "wall-wallpaperwcoffer-bump_txtr"},
    {0xff952348, "afhairmeg_blond_txmt"},
    {0xffa7c99f, "amhairpgskater_black_alpha3_txmt"},
    {0xffcd70b3, "wall-wallpaperwcoffer-bump0_lifo"},
    {0xfffb9b8e, "wall-wallpaperwcoffer-bump1_lifo"},
};

// The binary search relies on the table being sorted by instance. The name is compared as well,
// because a different name can hash to the same 24 bits and must keep its top byte.
bool IsShortInstance(uint32_t instance, std::string_view name) {
    const sShortInstance* end = std::end(kShortInstances);
    const sShortInstance* at = std::lower_bound(std::begin(kShortInstances), end, instance,
                                                [](const sShortInstance& e, uint32_t v) { return e.instance < v; });
    return at != end && at->instance == instance && SGEqualsNoCase(at->name, name);
}

bool IsDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// Expects a character that IsDigit has accepted; 'F' is lowered to 'f' and gives 5 + 10 = 15.
uint32_t DigitValue(char c) {
    if (c >= '0' && c <= '9') return uint32_t(c - '0');
    return uint32_t(SGAsciiLower(c) - 'a' + 10);
}

// The name with everything up to and including its first '!' removed, unless a "##"
// comes before that '!'.
std::string_view WithoutGroup(std::string_view name) {
    const size_t bang = name.find('!');
    if (bang == std::string_view::npos) return name;
    const size_t hashes = name.find("##");
    if (hashes != std::string_view::npos && hashes < bang) return name;
    return name.substr(bang + 1);
}

}  // namespace

// Reads digits up to the first character that is not one: "0x1F!rest" gives 31, "12ab" gives 12,
// and text without digits gives 0. The text must not be null.
uint32_t SGParseGroupNumber(const char* text) {
    bool hex = false;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text += 2;
    }
    const uint64_t base = hex ? 16 : 10;
    uint64_t value = 0;
    for (; IsDigit(*text, hex); ++text) {
        // The value was at most 32 bits wide before this step, so multiplying by 16 and adding a
        // digit cannot overflow 64 bits.
        value = value * base + DigitValue(*text);
        // Group ids are 32 bits: a wider number stands for the largest one.
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    return uint32_t(value);
}

uint32_t SGGroupOfName(const char* groupName) {
    cKRServiceRef<cIKRGroupNameRegistry> registry(cKRPersistResourceManager::kServiceID);
    if (registry) return registry->GetGroup(groupName);
    // Without a registry the group is the name's 24-bit hash under the top byte 0x7f, so a name
    // gives the same group each time.
    return KRHashString24(groupName, true) | kFallbackGroupTopByte;
}

uint32_t SGTypeOfNameSuffix(const char* name) {
    const std::string_view text(name ? name : "");
    for (const sSuffixType& entry : kSuffixTypes)
        if (text.ends_with(entry.suffix)) return entry.type;
    // The comparison above is case-sensitive, so a name ending in "_TXMT" also gets 0.
    return 0;
}

bool SGResourceNameToKey(cKRResKey* out, const char* name, uint32_t type, const char* packageName) {
    const std::string text(name ? name : "");
    const size_t bang = text.find('!');
    uint32_t group = kSGDefaultGroup;
    std::string part = text;
    if (bang != std::string::npos) {
        part = text.substr(bang + 1);
        // A leading '!' means an empty group name, which stands for the default group.
        if (bang == 0) {
            group = kSGDefaultGroup;
        } else if (text[0] == '*' && bang == 1 && packageName && *packageName) {
            // "*!name" puts the resource in the group of the package; without a package name, "*"
            // is looked up like other group names.
            group = SGGroupOfName(packageName);
        } else if (text[0] == '#') {
            // Skips one or two '#' signs; parsing then stops at the '!', so "#0x10!name" and
            // "##0x10!name" both give group 16.
            group = SGParseGroupNumber(text.c_str() + (text[1] == '#' ? 2 : 1));
        } else {
            group = SGGroupOfName(text.substr(0, bang).c_str());
        }
    }
    uint32_t instance = 0;
    uint32_t high = 0;
    if (!part.empty()) {
        // Only the part after the '!' is hashed, so a resource keeps its instance whichever group
        // it is in. An empty part leaves both instance fields at 0.
        instance = KRHashString24(part.c_str(), true) | kInstanceTopByte;
        high = KRHashString32(part.c_str(), true);
        // For a listed name the top byte is taken off again: 0xff099215 becomes 0x00099215.
        if (IsShortInstance(instance, part)) instance &= ~kInstanceTopByte;
    }
    out->mType = type != 0 ? type : SGTypeOfNameSuffix(part.c_str());
    out->mGroup = group;
    out->mInstance = instance;
    out->mHighInstance = high;
    return true;
}

bool SGResourceKeyToName(cKRString* out, const char* name, uint32_t group, const char* groupName) {
    const std::string_view text(name ? name : "");
    // Such a name already spells out its group, so it is returned unchanged and both group
    // arguments are ignored.
    if (text.starts_with("##")) {
        *out = cKRString(text.data(), uint32_t(text.size()));
        return true;
    }
    // A group name, when given, overrides the number passed in.
    if (groupName) group = SGGroupOfName(groupName);
    const std::string part(WithoutGroup(text));
    // Group 0 and the default group need no prefix. For others, group 0x1234 and "old!chair_txmt"
    // give "#0x00001234!chair_txmt", with the old prefix replaced.
    if (group != 0 && group != kSGDefaultGroup) {
        if (name)
            out->Sprintf("%c0x%08x%c%s", '#', group, '!', part.c_str());
        else
            out->Sprintf("%c0x%08x%c", '#', group, '!');
        return true;
    }
    *out = cKRString(part.c_str(), uint32_t(part.size()));
    return true;
}
