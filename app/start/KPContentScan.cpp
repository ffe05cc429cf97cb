#include "app/start/KPContentScan.h"

#include "framework/files/KRPath.h"
#include "platform/FileSystemInfo.h"
#include "platform/FolderWalkGuard.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct sScan {
    platform::FolderWalkGuard guard;
    const tKPScanProblem& problem;
    std::vector<std::string> files;

    void Walk(const std::string& folder, uint32_t depth) {
        // Links may lead back into the tree: each folder once, a loop reported and skipped.
        switch (guard.Enter(folder, depth)) {
        case platform::FolderWalkStep::Enter: break;
        case platform::FolderWalkStep::Unreadable:
            if (problem)
                problem(folder, "not a readable folder (error " + std::to_string(guard.LastError()) + ")");
            return;
        default: return;
        }
        std::vector<platform::FolderName> entries;
        uint32_t error = 0;
        if (!platform::ListFolderKinds(folder, entries, &error)) {
            if (problem) problem(folder, "cannot be listed (error " + std::to_string(error) + ")");
            return;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const platform::FolderName& a, const platform::FolderName& b) { return a.name < b.name; });
        for (const platform::FolderName& entry : entries)
            if (!entry.isDirectory) files.push_back(folder + entry.name);
        for (const platform::FolderName& entry : entries)
            if (entry.isDirectory) Walk(folder + entry.name + "/", depth + 1);
    }
};

}  // namespace

std::vector<std::string> KPListFolderRecursive(const std::string& folder, const tKPScanProblem& problem) {
    sScan scan{platform::FolderWalkGuard(problem), problem, {}};
    std::string start = folder;
    std::replace(start.begin(), start.end(), '\\', '/');
    if (!start.empty() && start.back() != '/' && start.back() != '\\') start += '/';
    // Missing folders are simply empty.
    platform::FolderIdentity identity;
    if (start.empty() || !platform::QueryFolderIdentity(start, identity)) return {};
    scan.Walk(start, 0);
    return std::move(scan.files);
}

bool KPIsContentItemPath(const std::string& path, const std::vector<std::string>& contentFolders) {
    if (!path.ends_with(".package")) return false;
    return std::any_of(contentFolders.begin(), contentFolders.end(),
                       [&](const std::string& folder) { return KRPathHasPrefix(folder.c_str(), path.c_str()); });
}

void KPMergeFileList(std::vector<std::string>& files, const std::vector<std::string>& folderFiles) {
    // The merge step into a new list: each path is moved once, where inserting in front of
    // the cursor would move every path behind it for each path merged. A folder path goes
    // in front of the path at the cursor when it compares less (std::string compares bytes
    // as unsigned characters, a prefix first); an equal path keeps the listed one first.
    std::vector<std::string> merged;
    merged.reserve(files.size() + folderFiles.size());
    size_t cursor = 0;
    size_t next = 0;
    while (cursor < files.size() && next < folderFiles.size()) {
        if (folderFiles[next] < files[cursor])
            merged.push_back(folderFiles[next++]);
        else
            merged.push_back(std::move(files[cursor++]));
    }
    std::move(files.begin() + std::ptrdiff_t(cursor), files.end(), std::back_inserter(merged));
    merged.insert(merged.end(), folderFiles.begin() + std::ptrdiff_t(next), folderFiles.end());
    files = std::move(merged);
}

int32_t KPProgressWidth(uint32_t done, uint32_t count, int32_t range) {
    if (count == 0 || range <= 0) return std::max(range, 0);
    return int32_t(int64_t(std::min(done, count)) * range / int64_t(count));
}
