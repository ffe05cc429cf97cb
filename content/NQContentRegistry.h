#pragma once
#include "framework/text/KRString.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class cIKRDBSegment;

// A content checksum as four words, first word most significant.
using tNQChecksum = std::array<uint32_t, 4>;

inline tNQChecksum NQChecksumOf(const uint32_t words[4]) { return {words[0], words[1], words[2], words[3]}; }

struct sNQChecksumHash {
    // The sum of the four words: the checksum is already well mixed.
    size_t operator()(const tNQChecksum& c) const noexcept { return size_t(uint32_t(c[0] + c[1] + c[2] + c[3])); }
};

// A product version: first number, second and third (stored as u32, u16, u16).
struct sNQRegistryVersion {
    uint32_t first = 0;
    uint16_t second = 0;
    uint16_t third = 0;
};

// One registry file in memory: checksum -> stored path text (with folder tokens).
struct sNQContentRegistry {
    static constexpr size_t kInitialBuckets = 100;

    sNQContentRegistry() { map.reserve(kInitialBuckets); }

    bool changed = false;
    sNQRegistryVersion version;
    cKRString path;
    std::unordered_map<tNQChecksum, std::string, sNQChecksumHash> map;
};

// Stored path texts compare without ASCII case.
struct sNQPathLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// The folders that stored paths are made relative to. Folder texts are as the directory
// manager gives them; empty when it knows none.
struct sNQRegistryFolders {
    std::string userData;
    std::string gameData[2];  // product bit 0 and product bit 1
};

// Lower-case ASCII, '\' becomes '/', one trailing '/' removed.
std::string NQNormaliseRegistryPath(std::string_view path);
// A path as stored: its leading user-data or game-data folder replaced by a folder token.
std::string NQTokenisePath(std::string_view path, const sNQRegistryFolders& folders);
// A stored text with its leading folder token replaced by the folder (tokens of unknown
// folders stay).
std::string NQExpandPath(std::string_view stored, const sNQRegistryFolders& folders);

// Every registry of the service (index 0 the user's own, then one per product) and the
// path -> checksum map over all of them.
class cNQContentRegistries {
public:
    using tPathMap = std::map<std::string, tNQChecksum, sNQPathLess>;

    // Drops every registry, then loads one per path in order. A file that is missing or
    // does not open gives an empty, unchanged registry.
    void Load(const std::vector<cKRString>& paths);
    // Writes a changed registry into a new file that replaces the old one only when
    // complete; false (old file kept) when it cannot be written.
    bool Save(uint16_t index);

    void Clear();
    // Appends an empty registry for path, marked changed.
    uint16_t Add(const cKRString& path, const sNQRegistryVersion& version);

    uint32_t Count() const { return uint32_t(mRegistries.size()); }
    sNQContentRegistry* At(uint16_t index) { return index < mRegistries.size() ? &mRegistries[index] : nullptr; }

    // The lowest index whose map holds the checksum.
    bool FindChecksum(const tNQChecksum& checksum, uint16_t& index) const;
    bool FindPath(const std::string& stored, tNQChecksum& checksum) const;

    // Maps checksum to stored in registry index (replacing its path), marks it changed and
    // enters the path, unless already present.
    void Register(uint16_t index, const tNQChecksum& checksum, const std::string& stored);
    // Removes the checksum from registry index and its stored path from the path map.
    void Unregister(uint16_t index, const tNQChecksum& checksum);

private:
    void LoadOne(sNQContentRegistry& registry);

    std::vector<sNQContentRegistry> mRegistries;
    tPathMap mPaths;
};

// The registry file's records: type, group, instance, high instance.
inline constexpr uint32_t kNQRegistryRecordType = 0xCDB467B8;
inline constexpr uint32_t kNQRegistryFormat = 1;
