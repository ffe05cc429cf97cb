#pragma once
#include "framework/text/KRString.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tool's own folders: its ini file beside the executable names extra switches, the
// application folder and the data folder; without a data folder one is derived from the
// application folder. Folder texts use '/' separators and end with '/'.

inline constexpr const char* kKPIniFileName = "NQ2Keepall.ini";
// The data folder of a build tree: the text before the last "out" of the application
// folder, then this.
inline constexpr const char* kKPBuildTreeDataFolder = "Utils/Keepall/KPData/";
// The data folder beside the executable.
inline constexpr const char* kKPDataFolderName = "KPData/";

// What the ini file holds; a missing key stays empty.
struct sKPAppIni {
    std::optional<std::string> append;       // [CommandLine] Append
    std::optional<std::string> appDir;       // [Directories] AppDir
    std::optional<std::string> gameDataDir;  // [Directories] GameDataDir
    std::optional<std::string> webHost;      // [WebService] Host
};

// Reads the ini file at path; false (nothing set) when it does not exist.
bool KPReadAppIni(const cIKRString& path, sKPAppIni& out);

// The text with '/' separators and one '/' at the end.
std::string KPFolderForm(std::string_view path);

// The data folder when the ini names none, from the application folder (folder form):
// the build tree's data folder when the application folder holds "out" and that folder
// exists; else the folder "KPData/" beside the executable when it exists; else the
// application folder. A path that merely contains "out" ("/home/scout/") never leads to a
// folder that is not there.
std::string KPDeriveDataFolder(const std::string& applicationFolder,
                               const std::function<bool(const std::string&)>& folderExists);

// The words of an Append value: split at blanks and tabs, except inside double quotes,
// which stay in the word ("-activeUserDataDir:\"C:/My Files/\"" is one word).
std::vector<std::string> KPSplitAppendWords(std::string_view text);
