/*
 * Translates between resource types and file extensions over one multimap sorted by type. Going
 * from type to extension is a keyed search; the other way scans the pairs, so the lowest matching
 * type wins.
 */
#include "resdb/managers/KRResTypeExtensionMap.h"

#include "framework/text/KRNumberText.h"

namespace {
// An extension of this many characters that no pair names is read as the type in hex.
constexpr uint32_t kHexTypeLength = 8;
}  // namespace

bool cKRResTypeExtensionMap::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRResTypeExtensionMap::kIID)
        return KRAnswerInterface<cIKRResTypeExtensionMap>(this, out);
    return false;
}

bool cKRResTypeExtensionMap::Add(uint32_t type, const cIKRString& extension) {
    // A pair that is already present is added again rather than rejected.
    mPairs.emplace(type, cKRString(extension));
    return true;
}

bool cKRResTypeExtensionMap::TypeOfExtension(const cIKRString& name, uint32_t& type) {
    std::string_view text(name.Data(), name.Length());
    const bool dotted = !text.empty() && text[0] == '.';
    const std::string_view bare = dotted ? text.substr(1) : text;
    for (const auto& [pairType, extension] : mPairs) {
        // The full text is compared as well as the bare one, so a pair registered with its dot
        // still matches a dotted name.
        if (extension.IsEqualChars(text.data(), uint32_t(text.size()), false) ||
            (dotted && extension.IsEqualChars(bare.data(), uint32_t(bare.size()), false))) {
            type = pairType;
            return true;
        }
    }
    // Both "0000ABCD" and ".0000ABCD" leave eight characters and give 0xABCD; for any other length
    // type stays untouched.
    if (bare.size() != kHexTypeLength) return false;
    type = KRHexToUint32(cKRString(bare).CStr());
    return true;
}

bool cKRResTypeExtensionMap::ExtensionOfType(uint32_t type, cIKRString& extension) {
    auto found = mPairs.find(type);
    if (found == mPairs.end()) return false;
    extension.Copy(found->second);
    return true;
}

void cKRResTypeExtensionMap::CopyFrom(cIKRResTypeExtensionMap* other) {
    // Tested before Clear, which would otherwise empty the source as well.
    if (other == this) return;
    Clear();
    if (!other) return;
    other->ForEach([](uint32_t type, const cKRString& extension, void* user) {
        static_cast<cKRResTypeExtensionMap*>(user)->Add(type, extension);
    }, this);
}

void cKRResTypeExtensionMap::ForEach(void (*callback)(uint32_t, const cKRString&, void*), void* user) {
    for (const auto& [type, extension] : mPairs) callback(type, extension, user);
}
