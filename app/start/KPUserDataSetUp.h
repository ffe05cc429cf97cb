#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

class cINQDirectoryManager;
class cKRCommandLine;

// The user-data set-up: decides where the game's user-data and all-users folders are,
// registers them and their neighbours with the directory manager and makes sure the folders
// the game expects exist, copying them from the template folder where they are missing.
//
// Nothing of the user's is ever lost: a force switch acts only when the template for its
// folder exists, and then moves the old folder or file aside under a dated name instead of
// removing it; copies skip symbolic links and never leave the template. Every step is best
// effort: what fails is noted and the set-up goes on.

// Directory ids of the set-up.
inline constexpr uint32_t kKPDirAllUsersData = 0xebcfce8e;
inline constexpr uint32_t kKPDirTemplate = 0xcce45144;
inline constexpr uint32_t kKPDirToolConfig = 0xcc9f7591;  // "KPConfig/" under "Res/"
inline constexpr uint32_t kKPDirResourcesIni = 0x4be75253;
inline constexpr uint32_t kKPDirReleaseResourcesIni = 0x0be7523c;
inline constexpr uint32_t kKPDirSound = 0xccbe1c05;

// The folder named after the game inside a documents folder.
inline constexpr const char* kKPPublisherFolder = "Zeb Games/";
inline constexpr const char* kKPDefaultGameName = "The Zums 2";

enum class eKPUserDataMode { kInstall, kDevelop };

struct sKPUserDataSwitches {
    eKPUserDataMode mode = eKPUserDataMode::kInstall;
    std::optional<std::string> activeUserDataDir;
    std::optional<std::string> activeAllUsersDataDir;
    std::set<std::string> force;  // the force switches present
};

// "userDataMode" (develop without regard to case, install otherwise), the two folder
// switches and the force switches (present, whatever their value).
sKPUserDataSwitches KPReadUserDataSwitches(cKRCommandLine* line);

// The default folders (folder form): documents folder + "Zeb Games/" + game name + "/".
struct sKPUserDataDefaults {
    std::string userData;
    std::string allUsers;
};

// The game's name from its registry ("DisplayName", code page turned into UTF-8), or the
// default name; never empty and never with a separator of its own at the end.
std::string KPGameFolderName();
// The documents folders of the user and of all users (each falls back to the other), made
// when missing, followed by the game's folder.
sKPUserDataDefaults KPDefaultUserDataFolders(const std::string& gameName);

struct sKPUserDataResult {
    eKPUserDataMode mode = eKPUserDataMode::kInstall;
    std::string userData;       // folder form
    std::string allUsers;
    std::string templateFolder;
    std::vector<std::string> installed;   // user-data entries copied from the template
    std::vector<std::string> movedAside;  // "old -> new" for each forced re-install
    std::vector<std::string> problems;    // what failed, with the path
};

// Runs the set-up after the directory manager's own table is registered. stamp names the
// moved-aside copies ("Neighborhoods.old-<stamp>").
sKPUserDataResult KPSetUpUserData(cINQDirectoryManager* directories, const sKPUserDataSwitches& switches,
                                  const sKPUserDataDefaults& defaults, const std::string& stamp);
