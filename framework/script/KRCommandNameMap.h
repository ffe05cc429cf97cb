#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/script/KRCommand.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

// The name rule of command registries that are not case-sensitive: every byte loses bit
// 0x20. ASCII letters become upper case; other bytes fold too ('{' and '[' are one name).
void KRFoldCommandName(char* name, uint32_t length);

// Hash of a command name: the one's-complement sum of its bytes taken as signed 8-bit values.
uint32_t KRCommandNameHash(std::string_view name);

// Append-only storage for folded name copies: 4096-byte blocks, never compacted, freed
// only with the pool. Copies are not zero-terminated.
class cKRCommandNamePool {
public:
    static constexpr uint32_t kBlockSize = 4096;

    // A folded copy of the name, or an empty view when it is longer than one block.
    std::string_view AddFolded(const char* name, uint32_t length);

private:
    std::vector<std::unique_ptr<char[]>> mBlocks;
    uint32_t mUsed = kBlockSize;  // the first name opens the first block
};

// Commands by name, each held with one reference. Without case sensitivity keys are folded
// copies in the map's pool; with it a key is the command's own name text, which stays valid
// while the command is registered.
class cKRCommandNameMap {
public:
    // Lookup of names folded in a local buffer: longer names are never found.
    static constexpr uint32_t kMaxFoldedLookup = 127;

    explicit cKRCommandNameMap(bool caseSensitive = false);

    void SetCaseSensitive(bool caseSensitive) { mCaseSensitive = caseSensitive; }
    bool IsCaseSensitive() const { return mCaseSensitive; }

    // Stores the command under its name. A different command of that name is replaced and
    // released; the same command again changes nothing. A folded name longer than one
    // pool block raises an error.
    void Insert(cIKRCommand* command);
    // The command of that name, no reference added; null when absent.
    cIKRCommand* Find(const char* name, uint32_t length) const;
    // Releases the command of that name; false when absent.
    bool Erase(const char* name, uint32_t length);
    // Releases every command.
    void Clear() { mMap.clear(); }
    uint32_t Size() const { return static_cast<uint32_t>(mMap.size()); }
    // Every command, no references added, in no particular order.
    std::vector<cIKRCommand*> List() const;

private:
    struct sHash {
        size_t operator()(std::string_view key) const { return KRCommandNameHash(key); }
    };
    // The key under which a lookup searches; false when a folded name is too long.
    bool LookupKey(const char* name, uint32_t length, char* buffer, std::string_view* key) const;

    bool mCaseSensitive;
    cKRCommandNamePool mPool;
    std::unordered_map<std::string_view, cKRAutoRef<cIKRCommand>, sHash> mMap;
};
