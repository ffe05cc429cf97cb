#include "app/ui/KPSilentConnectMarker.h"

#include "content/NQGameDirectories.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "platform/FileIO.h"
#include "platform/UserFolders.h"

#include <cstring>

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr int32_t kTraceLevel = 5;

bool FolderExists(const std::string& folder) {
    platform::FileInfo info;
    return !folder.empty() && platform::QueryFileInfo(folder, info) && info.exists && info.isDirectory;
}

std::string Join(std::string folder, const char* name) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + name;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string cKPSilentConnectMarker::ChoosePath(const std::string& userDataFolder,
                                               const std::string& configurationFolder, bool* usedFallback) {
    const bool fallback = !FolderExists(userDataFolder);
    if (usedFallback) *usedFallback = fallback;
    if (!fallback) return Join(userDataFolder, kKPSilentConnectMarkerName);
    return configurationFolder.empty() ? std::string() : Join(configurationFolder, kKPSilentConnectMarkerName);
}

cKPSilentConnectMarker cKPSilentConnectMarker::ForThisUser() {
    cKRString userData;
    NQContentDirectoryPath(kNQDirIdUserData, userData);
    std::string configuration;
    platform::ProgramConfigurationFolder(configuration);
    bool fallback = false;
    std::string path = ChoosePath(userData.ToStdString(), configuration, &fallback);
    if (fallback)
        cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogError,
                 "Couldn't get userdata dir to write don't show again preference, using '%s'\n",
                 configuration.c_str());
    return cKPSilentConnectMarker(std::move(path));
}

bool cKPSilentConnectMarker::IsSilent() {
    platform::FileInfo info;
    if (mPath.empty() || !platform::QueryFileInfo(mPath, info)) return false;
    platform::FileHandle file;
    uint32_t error = 0;
    char bytes[kReadLimit] = {};
    int64_t got = -1;
    if (!info.isDirectory &&
        file.Open(mPath, platform::kAccessRead, platform::kShareRead, platform::kOpenExisting, error))
        got = file.Read(bytes, sizeof bytes);
    if (got < 0) {
        cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogWarning, "the marker '%s' cannot be read (error %u); it is deleted\n",
                 mPath.c_str(), unsigned(file.IsOpen() ? file.LastError() : error));
        file.Close();
        if (!platform::DeleteFile(mPath)) platform::RemoveFolder(mPath);
        return false;
    }
    return got >= int64_t(sizeof kSilentBytes) && std::memcmp(bytes, kSilentBytes, sizeof kSilentBytes) == 0;
}

bool cKPSilentConnectMarker::Write() {
    if (mPath.empty()) return false;
    const std::string folder = FolderOf(mPath);
    if (!folder.empty() && !FolderExists(folder)) platform::CreateFolder(folder);
    platform::FileHandle file;
    uint32_t error = 0;
    const bool written = file.Open(mPath, platform::kAccessWrite, 0, platform::kCreateAlways, error) &&
                         file.Write(kSilentBytes, sizeof kSilentBytes) == int64_t(sizeof kSilentBytes);
    if (!written)
        cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogError, "cannot write the marker '%s' (error %u)\n", mPath.c_str(),
                 unsigned(error ? error : file.LastError()));
    return written;
}

bool cKPSilentConnectMarker::Remove() {
    platform::FileInfo info;
    if (mPath.empty() || !platform::QueryFileInfo(mPath, info)) return true;
    return platform::DeleteFile(mPath);
}

bool cKPSilentConnectMarker::ConfirmCheck(const std::function<sKPNoticeAnswer()>& ask) {
    if (IsSilent()) return true;
    const sKPNoticeAnswer answer = ask();
    if (answer.goOn && answer.dontShowAgain) Write();
    return answer.goOn;
}
