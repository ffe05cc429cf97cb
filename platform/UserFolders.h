#pragma once
#include <cstdint>
#include <string>

// The system's special folders in the program's drive form. Inside a Windows prefix they
// are the folders its "Shell Folders" registry keys name, else the prefix's own user
// folders ("C:\users\<name>\Documents", found without case); without one, the XDG
// folders of the host.
namespace platform {

// Folder ids, numbered as the Windows ones (CSIDL values).
enum : int32_t {
    kFolderDesktop = 0,          // the desktop as a place
    kFolderPrograms = 2,
    kFolderDocuments = 5,
    kFolderRecycleBin = 10,      // virtual: no folder
    kFolderMusic = 13,
    kFolderDesktopDirectory = 16,
    kFolderFonts = 20,
    kFolderCommonPrograms = 23,
    kFolderCommonDesktop = 25,
    kFolderAppData = 26,
    kFolderLocalAppData = 28,
    kFolderCommonAppData = 35,
    kFolderWindows = 36,
    kFolderCommonDocuments = 46,
    kFolderCommonMusic = 53,
};

// The folder's path without a trailing separator; false for ids without a folder here.
// The folder need not exist yet.
bool SpecialFolderPath(int32_t id, std::string& out);

// The program's own per-user configuration folder ($XDG_CONFIG_HOME/nq2keepall, else
// ~/.config/nq2keepall) in drive form, without a trailing separator. It need not exist yet;
// it is never a shared folder.
bool ProgramConfigurationFolder(std::string& out);

// The prefix's Windows folder ("C:\windows"); false without a prefix.
bool WindowsFolder(std::string& out);

}  // namespace platform
