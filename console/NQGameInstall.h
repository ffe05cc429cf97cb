#pragma once
#include <cstdint>

// The game and its expansion packs, found through the "App Paths" entries their installers
// leave under HKEY_LOCAL_MACHINE, one per executable name. Text is in the ANSI code page in
// caller buffers; a value larger than its buffer is a failed read, and a text output that
// was read always ends in a zero inside its buffer.

// Executable names: the base game, and the first expansion pack (the fallback when the base
// game's entry is missing).
inline constexpr const char* kNQBaseGameExecutable = "Zums2.exe";
inline constexpr const char* kNQFirstPackExecutable = "Zums2EP1.exe";

// Byte size of a pack name or folder slot and of the buffers the callers use for paths.
inline constexpr uint32_t kNQSlotBytes = 260;
// Byte size of the "EPsInstalled" text, its terminating zero included.
inline constexpr uint32_t kNQPackListBytes = 1024;

// Reads values of the executable's App Paths entry. Each text output (buffer and size both
// given) is emptied first; its size holds the buffer's byte size and becomes the bytes read.
// installed (when given) is set to 0 first and takes the 4-byte "Installed". True when the
// key opens and every requested value was read; values that were read stay filled in when
// another is missing.
bool NQReadGameAppPaths(const char* executable, char* gameRegistry, uint32_t* gameRegistrySize, char* path,
                        uint32_t* pathSize, char* defaultValue, uint32_t* defaultValueSize, uint32_t* installed);

// The comma-separated "EPsInstalled" of the game key (a path under HKEY_LOCAL_MACHINE):
// count is the number of commas plus one (empty items included) and slots holds
// max(count, minimum) entries, item i in a zeroed 260-byte slot i, the rest null. False
// (no slots) when the value cannot be read, is empty, or an item does not fit its slot.
// Free the result with NQFreeSlots.
bool NQReadInstalledPacks(const char* gameKey, char*** slots, uint32_t* count, uint32_t minimum);

// One slot per listed pack, in list order: the pack's "Path" when its "Installed" is not 0
// (empty text when it has no "Path"), else null (also for an empty name or a missing entry).
bool NQReadInstalledPackPaths(const char* gameKey, char*** slots, uint32_t* count);

// The executable whose entry stands for the installation as a whole: the last listed pack
// (even an empty name), else the base game, else the first pack when only its entry exists.
// out holds at least 260 bytes; it is left as it was when the game is not installed.
bool NQGetActiveGameExecutable(char* out);

// Frees every slot and the slot array (null is ignored).
void NQFreeSlots(char** slots, uint32_t count);
