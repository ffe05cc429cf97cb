/*
 * Works out folders and extra switches from an ini file and from path texts. Ini values are read
 * raw, and a key that is not found stays unset. Folders are joined by plain appending, which
 * relies on folder texts ending with '/'.
 */
#include "app/start/KPStartFolders.h"

#include "framework/files/KRFileSystem.h"
#include "framework/files/KRIniFile.h"

namespace {

std::optional<std::string> IniValue(cKRIniFile& ini, const char* section, const char* key) {
    cKRString value;
    if (!ini.GetString(cKRString(section), cKRString(key), value)) return std::nullopt;
    return value.ToStdString();
}

}  // namespace

bool KPReadAppIni(const cIKRString& path, sKPAppIni& out) {
    if (!KRFileExists(path)) return false;
    cKRIniFile ini(path);
    out.append = IniValue(ini, "CommandLine", "Append");
    out.appDir = IniValue(ini, "Directories", "AppDir");
    out.gameDataDir = IniValue(ini, "Directories", "GameDataDir");
    out.webHost = IniValue(ini, "WebService", "Host");
    return true;
}

std::string KPFolderForm(std::string_view path) {
    std::string folder(path);
    for (char& c : folder)
        if (c == '\\') c = '/';
    // An empty path becomes "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string KPDeriveDataFolder(const std::string& applicationFolder,
                               const std::function<bool(const std::string&)>& folderExists) {
    const size_t at = applicationFolder.rfind("out");
    if (at != std::string::npos) {
        // "/tree/out/bin/" is cut before "out" to "/tree/", giving "/tree/Utils/Keepall/KPData/".
        std::string built = applicationFolder.substr(0, at) + kKPBuildTreeDataFolder;
        if (folderExists(built)) return built;
    }
    const std::string beside = KPFolderForm(applicationFolder) + kKPDataFolderName;
    if (folderExists(beside)) return beside;
    return applicationFolder;
}

std::vector<std::string> KPSplitAppendWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : text) {
        if (!quoted && (c == ' ' || c == '\t')) {
            // Runs of blanks make no empty words, since inWord is false after the first; clear
            // gives the moved-from word a known state again.
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        if (c == '"') quoted = !quoted;
        word += c;
        inWord = true;
    }
    // The last word has no blank after it; an unclosed quote runs to the end of the text.
    if (inWord) words.push_back(std::move(word));
    return words;
}
