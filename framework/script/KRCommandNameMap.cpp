/*
 * Stores commands under their names and finds them again by hash. When case is ignored, Insert
 * keeps a folded copy of the name in the pool, and lookups fold the wanted name into a stack
 * buffer, so finding a command allocates nothing. Both sides must fold alike, or a stored command
 * could not be found.
 */
#include "framework/script/KRCommandNameMap.h"

#include "framework/script/KRCommandError.h"

#include <cstring>

void KRFoldCommandName(char* name, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) name[i] = static_cast<char>(name[i] & ~0x20);
}

uint32_t KRCommandNameHash(std::string_view name) {
    uint32_t sum = 0;
    for (char c : name) {
        // Sign extension makes byte 0xFF add 0xFFFFFFFF: from 65 the wide sum is 0x100000040, and
        // carrying the top bit round gives 65 again. The order of bytes does not count, so "AB"
        // and "BA" share the hash 131 and the map's key comparison tells them apart.
        uint64_t wide = uint64_t(sum) + uint32_t(int32_t(static_cast<signed char>(c)));
        sum = static_cast<uint32_t>(wide) + static_cast<uint32_t>(wide >> 32);  // end-around carry
    }
    return sum;
}

std::string_view cKRCommandNamePool::AddFolded(const char* name, uint32_t length) {
    if (length > kBlockSize) return {};
    // A name is never split. With 4000 bytes used, a name of 200 does not fit the remaining 96,
    // which stay unused. Earlier blocks do not move when the vector grows, so views handed out
    // before remain valid.
    if (kBlockSize - mUsed < length) {
        mBlocks.push_back(std::make_unique<char[]>(kBlockSize));
        mUsed = 0;
    }
    char* copy = mBlocks.back().get() + mUsed;
    std::memcpy(copy, name, length);
    KRFoldCommandName(copy, length);
    mUsed += length;
    return {copy, length};
}

cKRCommandNameMap::cKRCommandNameMap(bool caseSensitive) : mCaseSensitive(caseSensitive) { mMap.reserve(100); }

void cKRCommandNameMap::Insert(cIKRCommand* command) {
    const char* name = command->GetName();
    uint32_t length = static_cast<uint32_t>(std::strlen(name));
    std::string_view key(name, length);
    if (!mCaseSensitive) {
        key = mPool.AddFolded(name, length);
        if (key.data() == nullptr)
            throw nKRCommandParser::cError("Command name too long: %u bytes, limit %u", length,
                                           cKRCommandNamePool::kBlockSize);
    }
    auto found = mMap.find(key);
    // Returning here keeps the old key; a folded copy made above stays in the pool unused.
    if (found != mMap.end() && found->second.Get() == command) return;
    // The old entry goes first: with case sensitivity its key is the old command's own
    // text. The old command is released only after the new one is stored.
    cKRAutoRef<cIKRCommand> replaced;
    if (found != mMap.end()) {
        replaced = std::move(found->second);
        mMap.erase(found);
    }
    mMap.emplace(key, command);
}

bool cKRCommandNameMap::LookupKey(const char* name, uint32_t length, char* buffer, std::string_view* key) const {
    if (mCaseSensitive) {
        *key = std::string_view(name, length);
        return true;
    }
    // The key made below points into the caller's buffer and is valid only as long as that buffer;
    // the limit is what keeps the copy inside it.
    if (length > kMaxFoldedLookup) return false;
    std::memcpy(buffer, name, length);
    KRFoldCommandName(buffer, length);
    *key = std::string_view(buffer, length);
    return true;
}

cIKRCommand* cKRCommandNameMap::Find(const char* name, uint32_t length) const {
    char buffer[kMaxFoldedLookup + 1];
    std::string_view key;
    if (!LookupKey(name, length, buffer, &key)) return nullptr;
    auto found = mMap.find(key);
    return found == mMap.end() ? nullptr : found->second.Get();
}

bool cKRCommandNameMap::Erase(const char* name, uint32_t length) {
    char buffer[kMaxFoldedLookup + 1];
    std::string_view key;
    if (!LookupKey(name, length, buffer, &key)) return false;
    return mMap.erase(key) != 0;
}

std::vector<cIKRCommand*> cKRCommandNameMap::List() const {
    std::vector<cIKRCommand*> out;
    out.reserve(mMap.size());
    for (const auto& [name, command] : mMap) out.push_back(command.Get());
    return out;
}
