#pragma once
// Where the fonts of the machine the program runs on are: the Windows prefix's "Fonts"
// folder and the system's font folders, the ones fontconfig's configuration names (read
// by us; nothing is run) or, when it names none, /usr/share/fonts.
#include <cstdint>
#include <string>
#include <vector>

class cIKRFontSystem;

// The folders a fontconfig configuration file names in its <dir> elements, as host paths
// in the order given, following its <include>s (files, and the "NN*.conf" files of
// folders in name order). "~" stands for HOME, prefix="xdg" for the XDG data (dirs) or
// config (includes) folder, prefix="relative" for the folder of the file; other relative
// paths, which would depend on the working folder, are skipped. Missing or unreadable
// files name nothing.
std::vector<std::string> KRReadFontConfigFolders(const std::string& configHostPath);

// The configuration fontconfig reads: FONTCONFIG_FILE (relative to /etc/fonts unless
// absolute), else /etc/fonts/fonts.conf.
std::string KRFontConfigFile();

// The system's font folders as program paths: each existing folder of the configuration
// (or /usr/share/fonts when it names none) and every folder below it, symbolic links not
// followed, each once.
std::vector<std::string> KRSystemFontFolders();

// Registers the Windows "Fonts" folder and the system's font folders with the font system;
// answers the number of font files registered.
uint32_t KRRegisterMachineFonts(cIKRFontSystem* fontSystem);
