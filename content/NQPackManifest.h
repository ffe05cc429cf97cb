#pragma once
#include "framework/readers/KRXMLReader.h"
#include "framework/text/KRString.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One packaged file as the manifest describes it.
struct sNQPackFileRecord {
    cKRString type;
    cKRString name;
    cKRString description;
    int32_t length = 0;
    bool hasChecksum = false;
    std::array<uint32_t, 4> checksum{};
    cKRString version{"0"};
    int32_t offset = 0;
};

// What one manifest parse collects.
struct sNQPackManifest {
    cKRString type;
    std::vector<sNQPackFileRecord> files;
    std::vector<cKRString> requiredPacks;
    std::vector<cKRString> gameVersions;
};

// Collects a manifest from the XML reader's callbacks. It answers all six handler
// interfaces; only elements and character data do work.
class cNQPackManifestHandler final : public cKRXMLHandlerBase {
public:
    cNQPackManifestHandler(sNQPackManifest& manifest, const cKRString& language);

    bool StartElement(const char* name, const char** attributes, int32_t count, int32_t specified) override;
    bool EndElement(const char* name) override;
    bool Characters(const char* text, int32_t length) override;

    // Element codes of the manifest's names.
    enum eCode : int {
        kPackage = 0, kRequiredPacks, kContentPack, kGameVersion, kPackagedFile, kName, kLength, kType, kCrc,
        kOffset, kAssetId, kDescription, kOther, kLocaleText, kLanguage, kVersion, kIdentifiers,
    };

private:
    struct sOpen {
        eCode code;
        std::string text;
        std::map<std::string, std::string> attributes;
    };

    ~cNQPackManifestHandler() override = default;
    void Apply(const sOpen& element, eCode parent);

    sNQPackManifest& mManifest;
    cKRString mLanguage;
    std::vector<sOpen> mStack;
    sNQPackFileRecord mRecord;
};

// "Length" and "Offset": blanks, a sign, decimal digits; no digits gives 0; values beyond
// the 32-bit range saturate.
int32_t NQParseManifestDecimal(std::string_view text);
// "Crc": pieces of 8 characters from the end, the last giving word 3.
void NQParseManifestChecksum(std::string_view text, uint32_t words[4]);
