/*
 * Turns the XML reader's callbacks into an sNQPackManifest. Each start tag pushes an open element,
 * character data gathers on the top one, and the end tag pops it and applies its text according to
 * its own code and its parent's. Fields of a packaged file build up in one pending record, which
 * moves to the manifest when that file's element closes. Two text parsers turn numbers and
 * checksums into words without ever failing.
 */
#include "content/NQPackManifest.h"

#include "content/NQPackageMetadata.h"

#include <cstring>
#include <limits>

namespace {

using eCode = cNQPackManifestHandler::eCode;

eCode CodeOf(const char* name) {
    // Names match exactly, case included: "Crc" is known, "crc" becomes kOther. The transparent
    // std::less<> lets the lookup take a string_view without building a std::string.
    static const std::map<std::string, eCode, std::less<>> kCodes = {
        {"Zums2Package", eCode::kPackage},    {"RequiredPacks", eCode::kRequiredPacks},
        {"ContentPack", eCode::kContentPack}, {"GameVersion", eCode::kGameVersion},
        {"PackagedFile", eCode::kPackagedFile}, {"Name", eCode::kName},
        {"Length", eCode::kLength},           {"Type", eCode::kType},
        {"Crc", eCode::kCrc},                 {"Offset", eCode::kOffset},
        {"AssetId", eCode::kAssetId},         {"Description", eCode::kDescription},
        {"LocaleText", eCode::kLocaleText},   {"language", eCode::kLanguage},
        {"Version", eCode::kVersion},         {"Identifiers", eCode::kIdentifiers},
    };
    const auto it = kCodes.find(std::string_view(name));
    return it == kCodes.end() ? eCode::kOther : it->second;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

int32_t NQParseManifestDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    // One more than the largest int32_t, which is the magnitude of the smallest one. Clamping to
    // it at each digit keeps value * 10 + 9 well inside 64 bits, however long the text is.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = std::min(value * 10 + (text[i] - '0'), kLimit);
    // "-2147483648" keeps its full magnitude, while "2147483648" is cut to 2147483647.
    value = negative ? -value : std::min<int64_t>(value, std::numeric_limits<int32_t>::max());
    return int32_t(value);
}

void NQParseManifestChecksum(std::string_view text, uint32_t words[4]) {
    // Works backwards so that a short text fills the last words: "123456789" gives word 3 =
    // 0x23456789, word 2 = 0x1 and words 1 and 0 = 0.
    for (int k = 3; k >= 0; --k) {
        if (text.empty()) {
            words[k] = 0;
            continue;
        }
        const size_t piece = std::min<size_t>(text.size(), 8);
        words[k] = NQParseHexWord(text.substr(text.size() - piece));
        text.remove_suffix(piece);
    }
}

cNQPackManifestHandler::cNQPackManifestHandler(sNQPackManifest& manifest, const cKRString& language)
    : mManifest(manifest), mLanguage(language) {}

bool cNQPackManifestHandler::StartElement(const char* name, const char** attributes, int32_t count, int32_t) {
    sOpen element{CodeOf(name), {}, {}};
    // The array alternates name and value, and count covers both, so two attributes mean count 4.
    // A repeated name keeps its last value.
    for (int32_t i = 0; i + 1 < count; i += 2) element.attributes[attributes[i]] = attributes[i + 1];
    mStack.push_back(std::move(element));
    return true;
}

bool cNQPackManifestHandler::Characters(const char* text, int32_t length) {
    if (mStack.empty() || length <= 0) return true;
    const eCode code = mStack.back().code;
    // Structural elements carry no text of their own.
    if (code == eCode::kPackage || code == eCode::kRequiredPacks || code == eCode::kPackagedFile ||
        code == eCode::kOther)
        return true;
    // Appends, because a reader may deliver the text of one element in several calls.
    mStack.back().text.append(text, size_t(length));
    return true;
}

bool cNQPackManifestHandler::EndElement(const char*) {
    if (mStack.empty()) return true;
    // Popped before Apply runs, so the top of the stack is then the parent. The root element has
    // none and gets kOther.
    const sOpen element = std::move(mStack.back());
    mStack.pop_back();
    Apply(element, mStack.empty() ? eCode::kOther : mStack.back().code);
    return true;
}

void cNQPackManifestHandler::Apply(const sOpen& element, eCode parent) {
    const std::string& text = element.text;
    const bool inFile = parent == eCode::kPackagedFile;
    switch (element.code) {
        case eCode::kPackage: {
            const auto it = element.attributes.find("type");
            if (it != element.attributes.end()) mManifest.type = std::string_view(it->second);
            break;
        }
        case eCode::kContentPack:
            if (parent == eCode::kRequiredPacks) mManifest.requiredPacks.emplace_back(std::string_view(text));
            break;
        case eCode::kGameVersion: {
            // Every piece before a ",", the text given a final "," first: empty pieces count.
            const std::string all = text + ",";
            size_t start = 0;
            // "1,,2" gives "1", "" and "2"; an empty element gives one empty piece.
            for (size_t comma = all.find(','); comma != std::string::npos; comma = all.find(',', start)) {
                mManifest.gameVersions.emplace_back(std::string_view(all).substr(start, comma - start));
                start = comma + 1;
            }
            break;
        }
        case eCode::kPackagedFile:
            // Child elements close before their parent, so the record is complete here. The fresh
            // record restores the defaults, such as version "0", so that nothing carries over to
            // the next file.
            mManifest.files.push_back(std::move(mRecord));
            mRecord = sNQPackFileRecord();
            break;
        case eCode::kName:
            if (inFile) mRecord.name = std::string_view(text);
            break;
        case eCode::kType:
            if (inFile) mRecord.type = std::string_view(text);
            break;
        case eCode::kLength:
            if (inFile) mRecord.length = NQParseManifestDecimal(text);
            break;
        case eCode::kOffset:
            if (inFile) mRecord.offset = NQParseManifestDecimal(text);
            break;
        case eCode::kDescription:
            // The first non-empty description wins.
            if (inFile && mRecord.description.IsEmpty()) mRecord.description = std::string_view(text);
            break;
        case eCode::kLocaleText: {
            const auto it = element.attributes.find("language");
            // A text in the wanted language replaces the description whichever comes first: a
            // later Description is skipped once this one is non-empty. The language must match
            // exactly, case included.
            if (inFile && !mLanguage.IsEmpty() && it != element.attributes.end() && it->second == mLanguage.View())
                mRecord.description = std::string_view(text);
            break;
        }
        case eCode::kCrc:
            // The checksum and version may sit directly in the file element or one level deeper in
            // Identifiers; both forms fill the same pending record.
            if (inFile || parent == eCode::kIdentifiers) {
                NQParseManifestChecksum(text, mRecord.checksum.data());
                mRecord.hasChecksum = true;
            }
            break;
        case eCode::kVersion:
            if (inFile || parent == eCode::kIdentifiers) mRecord.version = std::string_view(text);
            break;
        default: break;
    }
}
