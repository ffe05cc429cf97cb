// The walk guard: each real folder entered once, a link back into the walk reported once
// and skipped, the depth bound, a plain tree walked as it is.
#include "platform/FileSystemInfo.h"
#include "platform/FolderWalkGuard.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Walked {
    std::vector<std::string> entered;  // relative to the start, '/' after each folder
    std::vector<std::string> reports;  // "relative: why"
};

// The smallest depth-first walker: names sorted, every folder (links included) offered to
// the guard, only entered ones listed.
void Walk(platform::FolderWalkGuard& guard, const std::string& start, const std::string& relative, uint32_t depth,
          Walked& walked) {
    if (guard.Enter(start + relative, depth) != platform::FolderWalkStep::Enter) return;
    walked.entered.push_back(relative);
    std::vector<platform::FolderName> entries;
    ASSERT_TRUE(platform::ListFolderKinds(start + relative, entries));
    std::sort(entries.begin(), entries.end(),
              [](const platform::FolderName& a, const platform::FolderName& b) { return a.name < b.name; });
    for (const platform::FolderName& entry : entries)
        if (entry.isDirectory) Walk(guard, start, relative + entry.name + "/", depth + 1, walked);
}

Walked WalkTree(const std::string& hostRoot, uint32_t maxDepth) {
    const std::string start = platform::ProgramPathFromHostPath(hostRoot) + "/";
    Walked walked;
    platform::FolderWalkGuard guard(
        [&](const std::string& path, const std::string& why) {
            // The loop's target and the bound, relative to the start.
            const std::string loop = "a link loop back to " + start;
            const std::string said = why.rfind(loop, 0) == 0
                                         ? "loop to " + why.substr(loop.size(), why.find(';') - loop.size())
                                         : why.substr(0, why.find(" folders"));
            walked.reports.push_back(path.substr(start.size()) + ": " + said);
        },
        maxDepth);
    Walk(guard, start, "", 0, walked);
    return walked;
}

struct Link {
    const char* at;      // relative to the root
    const char* target;  // as the link holds it
};

struct Case {
    const char* name;
    std::vector<const char*> folders;
    std::vector<Link> links;
    uint32_t maxDepth;
    std::vector<std::string> entered;
    std::vector<std::string> reports;
};

}  // namespace

TEST(FolderWalkGuard, EntersEachFolderOnceAndReportsLoopsOnce) {
    const Case cases[] = {
        {"plain tree", {"a/b", "c"}, {}, platform::kMaxFolderWalkDepth, {"", "a/", "a/b/", "c/"}, {}},
        {"loop to the parent", {"a/dirloop"}, {{"a/dirloop/up", ".."}}, platform::kMaxFolderWalkDepth,
         {"", "a/", "a/dirloop/"}, {"a/dirloop/up/: loop to a/"}},
        {"link to itself", {"a"}, {{"a/self", "."}}, platform::kMaxFolderWalkDepth, {"", "a/"},
         {"a/self/: loop to a/"}},
        {"link to the start", {"a"}, {{"selfdir", "ROOT"}}, platform::kMaxFolderWalkDepth, {"", "a/"},
         {"selfdir/: loop to "}},
        // Reached twice, once through a link: entered once, no loop to report.
        {"link to a sibling", {"a/x", "b"}, {{"b/to-a", "../a"}}, platform::kMaxFolderWalkDepth,
         {"", "a/", "a/x/", "b/"}, {}},
        // Folders at depth 1 to 3 entered, the one past the bound reported once.
        {"deep chain", {"d/d/d/d/d"}, {}, 3, {"", "d/", "d/d/", "d/d/d/"}, {"d/d/d/d/: deeper than 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::string root = temp.Host() + "/root";
        fs::create_directories(root);
        for (const char* folder : c.folders) fs::create_directories(root + "/" + folder);
        for (const Link& link : c.links) {
            const std::string target = std::string(link.target) == "ROOT" ? root : link.target;
            fs::create_directory_symlink(target, root + "/" + link.at);
        }
        const Walked walked = WalkTree(root, c.maxDepth);
        EXPECT_EQ(walked.entered, c.entered);
        EXPECT_EQ(walked.reports, c.reports);
    }
}

TEST(FolderWalkGuard, TellsWhyAFolderCannotBeEntered) {
    TempFolder temp;
    platform::FolderWalkGuard guard;
    EXPECT_EQ(guard.Enter(temp.Program("missing"), 0), platform::FolderWalkStep::Unreadable);
    EXPECT_NE(guard.LastError(), 0u);
    EXPECT_EQ(guard.EnterHost(temp.Host(), 0), platform::FolderWalkStep::Enter);
    // The same folder by its program path: already entered, not below the first path.
    EXPECT_EQ(guard.Enter(temp.Program(), 1), platform::FolderWalkStep::Visited);
    EXPECT_EQ(guard.EnteredCount(), 1u);
}
