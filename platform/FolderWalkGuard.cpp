/*
 * Decides, for a recursive walk, whether the next folder may be entered. Both entry points reduce
 * a path to device and node and pass it to Decide, which compares it with the folders entered so
 * far and records it only when the walk may go on. The record and the depth-report flag are never
 * reset, so each walk needs its own guard.
 */
#include "platform/FolderWalkGuard.h"

#include "platform/FileIO.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Stops at one character, so the root "/" survives.
std::string_view WithoutTrailingSeparators(std::string_view path) {
    while (path.size() > 1 && IsSeparator(path.back())) path.remove_suffix(1);
    return path;
}

// True when path names a folder below folder: folder's components, then at least one more.
// Walkers differ in their separators, so both count as one.
bool IsBelow(std::string_view path, std::string_view folder) {
    path = WithoutTrailingSeparators(path);
    folder = WithoutTrailingSeparators(folder);
    // This also guarantees that path[folder.size()] below exists.
    if (path.size() <= folder.size()) return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        const bool same = path[i] == folder[i] || (IsSeparator(path[i]) && IsSeparator(folder[i]));
        if (!same) return false;
    }
    // "/a/bc" is not below "/a/b", as 'c' follows the match. A root such as "/" already ends in
    // its separator, so "/x" passes by the second test.
    return IsSeparator(path[folder.size()]) || (!folder.empty() && IsSeparator(folder.back()));
}

}  // namespace

FolderWalkGuard::FolderWalkGuard(tReport report, uint32_t maxDepth) : report_(std::move(report)), maxDepth_(maxDepth) {}

FolderWalkStep FolderWalkGuard::Enter(std::string_view programPath, uint32_t depth) {
    FolderIdentity identity;
    if (!QueryFolderIdentity(programPath, identity, &lastError_)) return FolderWalkStep::Unreadable;
    return Decide(identity, programPath, depth);
}

FolderWalkStep FolderWalkGuard::EnterHost(std::string_view hostPath, uint32_t depth) {
    struct stat st{};
    if (stat(std::string(hostPath).c_str(), &st) != 0) {
        lastError_ = errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno);
        return FolderWalkStep::Unreadable;
    }
    if (!S_ISDIR(st.st_mode)) {
        lastError_ = kErrorPathNotFound;
        return FolderWalkStep::Unreadable;
    }
    return Decide({uint64_t(st.st_dev), uint64_t(st.st_ino)}, hostPath, depth);
}

FolderWalkStep FolderWalkGuard::Decide(const FolderIdentity& identity, std::string_view path, uint32_t depth) {
    // Checked before the depth, so a known folder is never reported as too deep. After entering
    // /a, a link /a/b/up to it is a Loop, while /c leading there is only Visited.
    if (auto seen = entered_.find(identity); seen != entered_.end()) {
        if (!IsBelow(path, seen->second)) return FolderWalkStep::Visited;
        if (report_) report_(std::string(path), "a link loop back to " + seen->second + "; not followed");
        return FolderWalkStep::Loop;
    }
    // The bound itself is still entered: with 64, depth 64 passes and 65 is refused.
    if (depth > maxDepth_) {
        if (report_ && !reportedDepth_)
            report_(std::string(path), "deeper than " + std::to_string(maxDepth_) +
                                           " folders below the start; this and deeper folders skipped");
        reportedDepth_ = true;
        return FolderWalkStep::TooDeep;
    }
    entered_.emplace(identity, std::string(path));
    return FolderWalkStep::Enter;
}

}  // namespace platform
