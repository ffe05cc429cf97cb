#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// One registration of the game's default folders and files.
struct sNQDirectoryRow {
    uint32_t id;
    uint32_t parentId;
    const char* path;
    bool override;  // a second location, looked up first (the language folder)
    uint32_t productMask;
};

// The game's folders and files in registration order (the order decides which entry of an
// id wins). The logs row is replaced by the "logDir" switch when given.
std::span<const sNQDirectoryRow> NQDefaultDirectoryTable();
