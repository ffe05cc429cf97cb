/*
 * Turns the resource ini into registered factories and opened DB segments in two separate steps.
 * Loading picks one ini file and stores each key and value of three sections in the name map as
 * one escaped text; nothing is parsed yet. Applying lists the stored texts, unescapes and parses
 * them, and hands the results to the resource manager. The name map is the only link between the
 * steps, so entries must be stored before applying can find them. A bad entry costs only itself:
 * its reason goes to the dropped list and the loop carries on.
 */
#include "app/start/KPResourceConfiguration.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRNameMap.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRIniFile.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/managers/KRPersistDBSegment.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"

#include <cstdio>

namespace {

// Eight digits fill exactly 32 bits, so ParseHex can shift in every digit it accepts without
// losing the top ones.
constexpr size_t kMaxHexDigits = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the caller's text, so that text must outlive the result; a text of blanks
// only comes back empty.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool HasHexPrefix(std::string_view text) { return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// Up to eight hexadecimal digits after an optional "0x"; blanks around are allowed.
bool ParseHex(std::string_view text, uint32_t& out) {
    text = TrimBlanks(text);
    if (HasHexPrefix(text)) text.remove_prefix(2);
    // Tested after the prefix is gone, so a bare "0x" fails here as empty, while leading zeros
    // count towards the eight digits.
    if (text.empty() || text.size() > kMaxHexDigits) return false;
    uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        // Each digit moves the earlier ones up four bits: "1f" gives 1, then 16 + 15 = 31.
        value = (value << 4) | uint32_t(digit);
    }
    // Written only on success, so a failed parse leaves the caller's value alone.
    out = value;
    return true;
}

// Hexadecimal after "0x", decimal otherwise; at most 32 bits.
bool ParseNumber(std::string_view text, uint32_t& out) {
    text = TrimBlanks(text);
    if (HasHexPrefix(text)) return ParseHex(text, out);
    if (text.empty()) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint64_t(c - '0');
        // Tested after each digit, so value stays far below the 64-bit limit however long the text
        // is: "4294967296" is refused at its last digit.
        if (value > UINT32_MAX) return false;
    }
    out = uint32_t(value);
    return true;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The name map splits its entry texts at '/', so '/' and the escape character itself are
// stored escaped.
std::string Escape(std::string_view text) {
    std::string out;
    // One pass over the input, so the '%' of an escape just written is not escaped again: "a/b%"
    // becomes "a%2Fb%25".
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else
            out += c;
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Reads left to right and steps past each decoded escape, so "%252F" gives back "%2F" and
        // not "/". A '%' that starts neither escape is kept as it is.
        if (text[i] == '%' && text.substr(i, 3) == "%25") {
            out += '%';
            i += 2;
        } else if (text[i] == '%' && text.substr(i, 3) == "%2F") {
            out += '/';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Callback for EnumConnections; user must be the vector that KPStoredConfigurationEntries passes.
// A null text is taken as empty.
void CollectEntry(cIKRString* first, const char* second, void* user) {
    auto* entries = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
    entries->emplace_back(Unescape(first ? KRToStdString(*first) : std::string()), Unescape(second ? second : ""));
}

// Travels through the void pointer of EnumerateKeys: where one section's entries go, and how many
// the name map accepted.
struct sSectionStore {
    cIKRNameMap* names;
    const char* className;
    uint32_t stored;
};

void StoreIniEntry(const cKRString& key, const cKRString& value, void* user) {
    auto* store = static_cast<sSectionStore*>(user);
    if (KPStoreConfigurationEntry(store->names, store->className, key.View(), value.View())) ++store->stored;
}

void ApplySegment(const sKPSegmentEntry& entry, cIKRPersistResourceManager* manager, std::string_view dataFolder,
                  std::string_view language, sKPAppliedConfiguration& result) {
    char id[32];
    std::snprintf(id, sizeof id, "segment 0x%08x", entry.segmentId);
    cKRAutoRef<cIKRDBSegment> segment;
    cIKRCOM* com = KRGetCOM();
    if (!com || !com->CreateInstance(entry.classId, cIKRDBSegment::kIID, segment.ReceiveVoid())) {
        char why[96];
        std::snprintf(why, sizeof why, "%s: no class 0x%08x makes a DB segment", id, entry.classId);
        result.dropped.push_back(why);
        return;
    }
    if (!segment->Init()) {
        result.dropped.push_back(std::string(id) + ": its Init failed");
        return;
    }
    segment->SetSegmentID(entry.segmentId);
    cKRAutoRef<cIKRPersistDBSegment> folder;
    // Optional: a segment class without this interface is used as it is. Name parsing is switched
    // on before the path is set and the segment opened.
    if (segment->QueryInterface(cIKRPersistDBSegment::kIID, folder.ReceiveVoid())) folder->SetNameParsing(true, true);
    const std::string location = KPExpandLocation(entry.location, dataFolder, language);
    if (!segment->SetPath(cKRString(location.c_str())) || !segment->Open(true, false)) {
        result.dropped.push_back(std::string(id) + ": " + Quoted(location) + " does not open for reading");
        return;
    }
    if (!manager->AddSegment(segment)) {
        result.dropped.push_back(std::string(id) + ": the resource manager refused it");
        return;
    }
    result.segments.push_back(location);
}

}  // namespace

eKPSegmentEntry KPParseSegmentEntry(std::string_view key, std::string_view value, sKPSegmentEntry& out,
                                    std::string& why) {
    // Markers are picked out first because ParseHex would refuse them as bad ids; the comparison
    // is case-sensitive.
    const std::string_view name = TrimBlanks(key);
    if (name == "BEGIN_GROUP" || name == "END_GROUP") return eKPSegmentEntry::kGroupMarker;
    sKPSegmentEntry entry;
    if (!ParseHex(key, entry.segmentId)) {
        why = "segment id " + Quoted(key) + " is not up to eight hexadecimal digits";
        return eKPSegmentEntry::kBad;
    }
    const size_t split = value.find(';');
    // Without a ';' split is npos and substr takes the whole value. Only the first ';' separates,
    // so a location may hold more of them, and it is kept with its blanks.
    const std::string_view classText = value.substr(0, split);
    if (!ParseHex(classText, entry.classId)) {
        why = "class id " + Quoted(classText) + " of segment " + Quoted(key) + " is not up to eight hexadecimal digits";
        return eKPSegmentEntry::kBad;
    }
    if (split != std::string_view::npos) entry.location = std::string(value.substr(split + 1));
    // out is assigned only here, so a marker or a bad entry leaves it as the caller had it.
    out = std::move(entry);
    return eKPSegmentEntry::kSegment;
}

// On failure only why is meaningful: type is already written when it is the class id that cannot
// be read.
bool KPParseFactoryEntry(std::string_view key, std::string_view value, uint32_t& type, uint32_t& classId,
                         std::string& why) {
    if (!ParseNumber(key, type)) {
        why = "resource type " + Quoted(key) + " is not a 32-bit number";
        return false;
    }
    if (!ParseNumber(value, classId)) {
        why = "factory class " + Quoted(value) + " of type " + Quoted(key) + " is not a 32-bit number";
        return false;
    }
    return true;
}

std::string KPExpandLocation(std::string location, std::string_view dataFolder, std::string_view language) {
    if (size_t at = location.find(kKPDataDirectoryToken); at != std::string::npos)
        location.replace(at, kKPDataDirectoryToken.size(), dataFolder);
    if (size_t at = location.find(kKPLanguageToken); at != std::string::npos)
        location.replace(at, kKPLanguageToken.size(), language);
    return location;
}

bool KPStoreConfigurationEntry(cIKRNameMap* names, const char* className, std::string_view key,
                               std::string_view value) {
    if (!names) return false;
    const std::string text = std::string(className) + "://" + Escape(key) + "/" + Escape(value);
    return names->AddConnection(text.c_str());
}

std::vector<std::pair<std::string, std::string>> KPStoredConfigurationEntries(cIKRNameMap* names,
                                                                               const char* className) {
    std::vector<std::pair<std::string, std::string>> entries;
    if (names) names->EnumConnections(className, CollectEntry, &entries);
    return entries;
}

uint32_t KPLoadResourceConfiguration(cIKRNameMap* names, const cIKRString& releaseIni, const cIKRString& ini,
                                     cKRString& used) {
    used = cKRString();
    // The files are alternatives and never merged: when the release file exists, the other is not
    // even looked for.
    if (KRFileExists(releaseIni))
        used = cKRString(releaseIni);
    else if (KRFileExists(ini))
        used = cKRString(ini);
    if (used.IsEmpty()) return 0;
    cKRIniFile file(used);
    uint32_t stored = 0;
    const std::pair<const char*, const char*> sections[] = {
        {"ResourceFactories", kKPFactoryClassName},
        {"DBSegments", kKPSegmentClassName},
        {"DBSegmentDirectoryFiles", kKPDirectoryFilesClassName},
    };
    for (const auto& [section, className] : sections) {
        sSectionStore store{names, className, 0};
        file.EnumerateKeys(cKRString(section), StoreIniEntry, &store);
        stored += store.stored;
    }
    return stored;
}

sKPAppliedConfiguration KPApplyResourceConfiguration(cIKRNameMap* names, cIKRPersistResourceManager* manager,
                                                     std::string_view dataFolder, std::string_view language) {
    sKPAppliedConfiguration result;
    if (!manager) return result;
    std::string why;
    for (const auto& [key, value] : KPStoredConfigurationEntries(names, kKPFactoryClassName)) {
        uint32_t type = 0, classId = 0;
        if (!KPParseFactoryEntry(key, value, type, classId, why)) {
            result.dropped.push_back(why);
            continue;
        }
        // The call takes the class id first, the reverse of the ini's type = class order.
        if (manager->RegisterFactory(classId, type, nullptr))
            ++result.factories;
        else
            result.dropped.push_back("factory class " + value + " of type " + key + " is not registered");
    }
    for (const auto& [key, value] : KPStoredConfigurationEntries(names, kKPSegmentClassName)) {
        sKPSegmentEntry entry;
        switch (KPParseSegmentEntry(key, value, entry, why)) {
            case eKPSegmentEntry::kGroupMarker: break;
            case eKPSegmentEntry::kBad: result.dropped.push_back(why); break;
            case eKPSegmentEntry::kSegment: ApplySegment(entry, manager, dataFolder, language, result); break;
        }
    }
    return result;
}
