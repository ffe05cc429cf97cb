#pragma once
#include "framework/text/KRString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class cIKRNameMap;
class cIKRPersistResourceManager;

// The resource configuration: "KPReleaseResources.ini" (preferred) or "KPResources.ini"
// declares resource factories (type = factory class id), DB segments (segment id = class
// id;location) and directory-of-files databases. The entries are kept in the name map
// service under one class name per section, in file order, and applied once the language
// is known.

inline constexpr const char* kKPFactoryClassName = "CN_PRF";
inline constexpr const char* kKPSegmentClassName = "CN_PDBS";
inline constexpr const char* kKPDirectoryFilesClassName = "CN_DBSDF";

// Tokens of a segment location.
inline constexpr std::string_view kKPDataDirectoryToken = "%DataDirectory%";
inline constexpr std::string_view kKPLanguageToken = "%Language%";

struct sKPSegmentEntry {
    uint32_t segmentId = 0;
    uint32_t classId = 0;
    std::string location;
};

enum class eKPSegmentEntry {
    kSegment,      // out holds the entry
    kGroupMarker,  // "BEGIN_GROUP" or "END_GROUP": brackets a group, carries nothing
    kBad,          // why says which part is unreadable
};

// One DBSegments entry: the key is the segment id in hexadecimal (blanks and "0x" allowed
// before up to eight digits); the value is the class id in the same form, a ';' and the
// location. A value without ';' is a class id with an empty location.
eKPSegmentEntry KPParseSegmentEntry(std::string_view key, std::string_view value, sKPSegmentEntry& out,
                                    std::string& why);

// One ResourceFactories entry: resource type = factory class id, each hexadecimal after
// "0x" and decimal otherwise, at most 32 bits.
bool KPParseFactoryEntry(std::string_view key, std::string_view value, uint32_t& type, uint32_t& classId,
                         std::string& why);

// The location with the first "%DataDirectory%" replaced by the data folder and the first
// "%Language%" by the language's name.
std::string KPExpandLocation(std::string location, std::string_view dataFolder, std::string_view language);

// Stores (className, key, value) in the name map; the text survives any characters.
bool KPStoreConfigurationEntry(cIKRNameMap* names, const char* className, std::string_view key,
                               std::string_view value);
// The stored entries of a class name, in stored order.
std::vector<std::pair<std::string, std::string>> KPStoredConfigurationEntries(cIKRNameMap* names,
                                                                               const char* className);

// Reads the first of the two ini files that exists into the name map; the path read goes
// to used (empty when neither exists). Answers the number of entries stored.
uint32_t KPLoadResourceConfiguration(cIKRNameMap* names, const cIKRString& releaseIni, const cIKRString& ini,
                                     cKRString& used);

// What applying the configuration did.
struct sKPAppliedConfiguration {
    uint32_t factories = 0;
    std::vector<std::string> segments;  // the locations of the segments added, in order
    std::vector<std::string> dropped;   // one reason per entry left out
};

// Registers every stored factory with the resource manager, then creates, opens and adds
// every stored DB segment (made by class id through the component system). An entry that
// cannot be read, created or opened is dropped with its reason.
sKPAppliedConfiguration KPApplyResourceConfiguration(cIKRNameMap* names, cIKRPersistResourceManager* manager,
                                                     std::string_view dataFolder, std::string_view language);
