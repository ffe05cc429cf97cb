#pragma once
#include "platform/FileSystemInfo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

// The one rule every recursive folder walk follows: each real folder (its volume and node)
// is entered once, however many paths lead to it; a path that leads back to a folder the
// walk is inside (a link to a parent, to the folder itself) is a loop, reported once and
// skipped; and no walk goes deeper than kMaxFolderWalkDepth folders below its start.
// Without it a link loop in a content folder makes a walk go on without end.
namespace platform {

// Folders below a walk's start (the start has depth 0). Far deeper than any real content
// tree, and small enough that a chain of links or mounts costs little before it ends.
constexpr uint32_t kMaxFolderWalkDepth = 64;

enum class FolderWalkStep {
    Enter,       // a folder not entered before: walk it
    Visited,     // entered before through another path (two links to one folder): skipped quietly
    Loop,        // leads back to a folder the walk is inside: reported and skipped
    TooDeep,     // past the depth bound: reported (the first one of a walk) and skipped
    Unreadable,  // not a folder, or its status cannot be read (LastError() says why)
};

class FolderWalkGuard {
public:
    using tReport = std::function<void(const std::string& path, const std::string& why)>;

    explicit FolderWalkGuard(tReport report = {}, uint32_t maxDepth = kMaxFolderWalkDepth);

    // Asks to enter the folder at programPath (drive form or with '/'), depth folders below
    // the walk's start. Paths of one walk are built by appending names to its start, so a
    // path below the one a folder was entered by and leading to that folder is a loop.
    FolderWalkStep Enter(std::string_view programPath, uint32_t depth);
    // The same for a host path (the platform's own walkers).
    FolderWalkStep EnterHost(std::string_view hostPath, uint32_t depth);

    // The error of the last Unreadable step (kError...).
    uint32_t LastError() const { return lastError_; }
    // Folders entered so far.
    size_t EnteredCount() const { return entered_.size(); }

private:
    FolderWalkStep Decide(const FolderIdentity& identity, std::string_view path, uint32_t depth);

    tReport report_;
    uint32_t maxDepth_;
    bool reportedDepth_ = false;
    uint32_t lastError_ = 0;
    std::map<FolderIdentity, std::string> entered_;  // each folder with the path it was entered by
};

}  // namespace platform
