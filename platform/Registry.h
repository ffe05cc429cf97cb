#pragma once
#include <cstdint>
#include <string>

// The registry as the program sees it. HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER come from
// the Windows prefix's "system.reg" and "user.reg"; the program never writes those: its
// writes go to overlay files of its own in the same format, read on top of them and
// replaced whole on every change. Without a prefix both hives are empty apart from the
// overlay.
//
// The program is 32-bit as far as the registry is concerned: in a 64-bit prefix a key
// under HKEY_LOCAL_MACHINE\Software is looked for under Software\Wow6432Node first, then
// in the plain key, and keys it creates there land under Wow6432Node.
//
// Names and text data are in the ANSI code page (see CodePage.h), as the narrow Windows
// calls have them; names compare without case.
namespace platform {

using RegistryHandle = uintptr_t;

inline constexpr RegistryHandle kRegistryCurrentUser = 0x80000001u;
inline constexpr RegistryHandle kRegistryLocalMachine = 0x80000002u;

// Access rights of an opened key.
enum : uint32_t {
    kRegistryQueryValue = 0x0001,
    kRegistrySetValue = 0x0002,
    kRegistryCreateSubKey = 0x0004,
    kRegistryRead = 0x20019,
    kRegistryWrite = 0x20006,
    kRegistryAllAccess = 0xF003F,
};

// Results, numbered as the Windows error codes.
enum : uint32_t {
    kRegistrySuccess = 0,
    kRegistryNotFound = 2,
    kRegistryAccessDenied = 5,
    kRegistryInvalidHandle = 6,
    kRegistryWriteFault = 29,
    kRegistryInvalidParameter = 87,
    kRegistryMoreData = 234,
};

// Opens an existing key below parent (a hive or an opened key).
uint32_t RegistryOpenKey(RegistryHandle parent, const char* subKey, uint32_t access, RegistryHandle& out);
// Opens the key, creating it (in the overlay) when it does not exist.
uint32_t RegistryCreateKey(RegistryHandle parent, const char* subKey, uint32_t access, RegistryHandle& out);
uint32_t RegistryCloseKey(RegistryHandle key);

// Reads a value (name null or "" for the default value). size holds the capacity of data
// and becomes the byte count of the value; kRegistryMoreData when data is too small (data
// then untouched), and with data null only the size is answered. Text values come in the
// ANSI code page and always end in a zero byte, which the size counts (a multi-string
// ends in two).
uint32_t RegistryQueryValue(RegistryHandle key, const char* name, uint32_t* type, uint8_t* data, uint32_t* size);

// Writes a value into the overlay and saves the overlay file. Text data (types 1, 2, 7)
// is taken in the ANSI code page; a terminating zero is added when it has none.
uint32_t RegistrySetValue(RegistryHandle key, const char* name, uint32_t type, const uint8_t* data, uint32_t size);

// Reads the hive files again; the registry also rereads them on its own when the prefix
// folder in use changes (see Drives.h). Open handles stay valid.
void ReloadRegistry();

// The host path of the overlay file of a hive.
std::string RegistryOverlayPath(RegistryHandle hive);

}  // namespace platform
