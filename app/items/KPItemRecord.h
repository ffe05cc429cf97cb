#pragma once
#include <cstdint>
#include <string>

// Kinds of content items.
enum eKPItemKind : int32_t {
    kKPItemObject = 0,
    kKPItemCharacter = 1,
    kKPItemCatalog = 2,
    kKPItemSized = 3,
    kKPItemObjectWithPart = 4,
    kKPItemOther = 5,
};
inline constexpr uint32_t kKPSubKindNone = 9;

// One content file as the main menu shows it.
struct sKPItemRecord {
    std::string fullPath;
    std::string fileName;      // with its extension
    std::string checksumText;  // 32 hexadecimal digits; empty for a damaged file
    std::string description;
    std::string kindLabel;
    std::string webStatus;
    std::string enabledStatus;
    std::string displayName;
    uint32_t subKind = kKPSubKindNone;
    int32_t kind = kKPItemOther;
    bool webCheckable = false;
    bool listedOnWeb = false;
    bool deleted = false;
    bool enabled = true;
    bool damaged = false;
};
