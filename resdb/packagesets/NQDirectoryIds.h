#pragma once
#include <cstdint>

// Directory ids the program's own code names. The full table of game folders lives with
// the directory manager.
inline constexpr uint32_t kNQDirApplication = 0x6bcfce93;   // the application's own folder
inline constexpr uint32_t kNQDirGameData = 0x4bcfce5e;      // "NQData/" of each product
inline constexpr uint32_t kNQDirUserData = 0x2bcfce83;      // the user-data folder
inline constexpr uint32_t kNQDirLocale = 0x6cd89f8d;        // the language folder below "Res/"
inline constexpr uint32_t kNQDirNeighborhoodRoot = 0x2ced4743;  // parent of "Characters/" and "Lots/"
inline constexpr uint32_t kNQDirDownloadsAbsolute = 0x4e36c5a3;  // "NQ2Downloads/" beside the data root
inline constexpr uint32_t kNQDirLogs = 0x4d4896ba;
inline constexpr uint32_t kNQDirSys = 0xec43275c;
inline constexpr uint32_t kNQDirControl = 0x2ce990aa;
inline constexpr uint32_t kNQDirRes = 0xec432753;
inline constexpr uint32_t kNQDirConfig = 0xcc9f7591;        // "Config/" under "Res/" of each product
inline constexpr uint32_t kNQDirUserConfig = 0xade2e3ba;    // "Config/" under the user-data folder
inline constexpr uint32_t kNQDirDownloads = 0x2c900c4c;     // "Downloads/" of the user-data folder
inline constexpr uint32_t kNQDirSavedZums = 0xad58ce39;
inline constexpr uint32_t kNQDirTeleport = 0xece41771;
inline constexpr uint32_t kNQDir3D = 0xcc4368f3;            // "Zums3D/" in the base game, "3D/" in packs
inline constexpr uint32_t kNQDirCharacters = 0x6ced4870;
// An ini file whose [Directories] section may name the folders of the products.
inline constexpr uint32_t kNQDirDirectoriesIni = 0x6c253729;
