// The start checks' refusal labels and the content scan: the sorted, loop-safe listing of
// a folder, the merge of the folders' lists, the progress bar's width and the loading frames' pace.
#include "app/start/KPContentScan.h"
#include "app/start/KPFramePacer.h"
#include "app/start/KPStartChecks.h"
#include "platform/Drives.h"
#include "platform/FolderWalkGuard.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

TEST(StartChecks, TheLaterReasonWins) {
    const struct {
        sKPStartState state;
        std::optional<sKPLabel> label;
    } cases[] = {
        {{false, false, false, true}, std::nullopt},
        {{false, false, true, true}, sKPLabel{0xdeadbeef, 23, 6}},
        {{true, false, false, true}, sKPLabel{0xdeadbeef, 32, 44}},
        {{true, false, true, true}, sKPLabel{0xdeadbeef, 23, 6}},
        {{true, true, false, true}, sKPLabel{0x7f8760bb, 8, 17}},  // a second copy holds the sibling's lock too
        {{false, false, false, false}, sKPLabel{0xdeadbeef, 23, 15}},
        {{true, true, true, false}, sKPLabel{0xdeadbeef, 23, 15}},
    };
    for (const auto& c : cases) {
        const std::optional<sKPLabel> label = KPChooseRefusal(c.state);
        ASSERT_EQ(label.has_value(), c.label.has_value());
        if (label) {
            EXPECT_EQ(*label, *c.label) << label->table << "/" << label->index;
        }
    }
}

TEST(StartChecks, DropsZeroWidthSpaces) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"\xE2\x80\x8B", ""},
        {"The\xE2\x80\x8BZums\xE2\x80\x8B\xE2\x80\x8B 2", "TheZums 2"},
        {"\xE2\x80\x8C kept", "\xE2\x80\x8C kept"},
    };
    for (auto [text, expected] : cases) {
        KPDropZeroWidthSpaces(text);
        EXPECT_EQ(text, expected);
    }
}

TEST(ContentScan, MergingNeverMovesAPathBehindTheCursor) {
    const struct {
        std::vector<std::string> files, folder, merged;
    } cases[] = {
        {{"c"}, {"b", "a"}, {"b", "a", "c"}},
        {{}, {"b", "a"}, {"b", "a"}},
        {{"a", "c"}, {"b", "d"}, {"a", "b", "c", "d"}},
        {{"a"}, {"a", "ab"}, {"a", "a", "ab"}},
        {{"x/b"}, {"x/B", "x/\xC3\xA9"}, {"x/B", "x/b", "x/\xC3\xA9"}},
        {{"b", "d", "f"}, {"a", "c", "e", "g"}, {"a", "b", "c", "d", "e", "f", "g"}},
        {{"m"}, {"z", "a"}, {"m", "z", "a"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> files = c.files;
        KPMergeFileList(files, c.folder);
        EXPECT_EQ(files, c.merged);
    }
}

// The packages the item reader reads: exactly ".package", below a content folder (the
// manager's paths use '/', the folders may use either separator and any case).
TEST(ContentScan, KnowsThePackagesTheItemReaderReads) {
    const std::vector<std::string> folders = {"C:/Data/Teleport/", "C:\\Data\\Downloads\\"};
    const struct {
        const char* path;
        bool read;
    } cases[] = {{"C:/Data/Downloads/Chair.package", true},   {"C:/Data/Teleport/Deep/er/Sofa.package", true},
                 {"c:/data/downloads/Chair.package", true},   {"C:/Data/Downloads/Chair.PACKAGE", false},
                 {"C:/Data/Downloads/Chair.packagedisabled", false}, {"C:/Data/Projects/First.package", false},
                 {"C:/Data/DownloadsOld/Chair.package", false}, {"C:/Data/Thumbnails/", false}};
    for (const auto& c : cases) EXPECT_EQ(KPIsContentItemPath(c.path, folders), c.read) << c.path;
}

TEST(ContentScan, ProgressWidthIsTheTruncatedShareOfTheRange) {
    const struct {
        uint32_t done, count;
        int32_t range, width;
    } cases[] = {{0, 3, 400, 0},   {1, 3, 400, 133}, {2, 3, 400, 266}, {3, 3, 400, 400},
                 {1, 7, 400, 57},  {5, 7, 400, 285}, {0, 0, 400, 400}, {9, 3, 400, 400}};
    for (const auto& c : cases) EXPECT_EQ(KPProgressWidth(c.done, c.count, c.range), c.width) << c.done << "/" << c.count;
}

TEST(ContentScan, ListsFilesFirstSortedAndEntersEachFolderOnce) {
    TempFolder temp;
    const std::string root = temp.Host() + "/Downloads";
    for (const char* folder : {"b", "a/deep", "Z"}) std::filesystem::create_directories(root + "/" + folder);
    for (const char* file : {"z.package", "B.package", "a.package", "b/one", "a/deep/two", "a/three", "Z/four"})
        std::ofstream(root + "/" + file) << "x";
    // A link back to the top and a link to a folder already listed.
    std::filesystem::create_directory_symlink(root, root + "/b/loop");
    std::filesystem::create_directory_symlink(root + "/a", root + "/link-to-a");
    std::vector<std::string> problems;
    std::string programRoot = platform::ProgramPathFromHostPath(root) + "/";
    std::replace(programRoot.begin(), programRoot.end(), '\\', '/');
    const std::vector<std::string> listed =
        KPListFolderRecursive(programRoot, [&](const std::string& folder, const std::string& why) {
            problems.push_back(folder + ": " + why);
        });
    const std::vector<std::string> expected = {"B.package", "a.package", "z.package", "Z/four",
                                               "a/three",   "a/deep/two", "b/one"};
    std::vector<std::string> relative;
    for (const std::string& path : listed) relative.push_back(path.substr(programRoot.size()));
    EXPECT_EQ(relative, expected);
    // The loop is said once, with its path; the second way into "a" is no problem.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind(programRoot + "b/loop/: a link loop back to " + programRoot, 0), 0u) << problems[0];
    EXPECT_TRUE(KPListFolderRecursive(programRoot + "missing/", nullptr).empty());
}

TEST(ContentScan, StopsAtTheDepthBoundAndSaysSo) {
    TempFolder temp;
    std::string folder = temp.Host() + "/Downloads";
    const std::string programRoot = platform::ProgramPathFromHostPath(folder) + "/";
    // One file at every depth down to two past the bound.
    for (uint32_t depth = 0; depth <= platform::kMaxFolderWalkDepth + 2; ++depth) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/f.package") << "x";
        folder += "/d";
    }
    std::vector<std::string> problems;
    const std::vector<std::string> listed = KPListFolderRecursive(
        programRoot, [&](const std::string& path, const std::string& why) { problems.push_back(path + ": " + why); });
    EXPECT_EQ(listed.size(), size_t(platform::kMaxFolderWalkDepth) + 1);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("deeper than 64 folders"), std::string::npos) << problems[0];
}

TEST(ContentScan, FramePacerPaintsTheFirstFrameThenOneFrameEachInterval) {
    using namespace std::chrono_literals;
    const cKPFramePacer::tClock::time_point start{1s};
    // (milliseconds after the start, due, painted then)
    const struct {
        int ms;
        bool due, paint;
    } steps[] = {{0, true, true},  {1, false, false}, {15, false, false}, {16, true, true},
                 {20, false, false}, {40, true, false}, {41, true, true},  {10, true, true}};
    cKPFramePacer pacer(16ms);
    for (const auto& s : steps) {
        const auto now = start + std::chrono::milliseconds(s.ms);
        EXPECT_EQ(pacer.Due(now), s.due) << s.ms << " ms";
        if (s.paint) pacer.Painted(now);
    }
    pacer.Reset();
    EXPECT_TRUE(pacer.Due(start + 11ms));
}

// With a share of 10, a frame that took t is followed by at least 9 t of work (never less
// than the interval), so a slow frame cannot make painting set the pace.
TEST(ContentScan, FramePacerLeavesTheWorkNineTimesAFramesCost) {
    using namespace std::chrono_literals;
    const cKPFramePacer::tClock::time_point start{1s};
    // (milliseconds after the start, due, painted then for that many milliseconds or -1)
    const struct {
        int ms;
        bool due;
        int paintFor;
    } steps[] = {{0, true, 5},    {21, false, -1},  {49, false, -1}, {50, true, 1},    {66, false, -1},
                 {67, true, 40},  {466, false, -1}, {467, true, 0},  {482, false, -1}, {483, true, -1}};
    cKPFramePacer pacer(16ms, 10);
    for (const auto& s : steps) {
        const auto now = start + std::chrono::milliseconds(s.ms);
        EXPECT_EQ(pacer.Due(now), s.due) << s.ms << " ms";
        if (s.paintFor >= 0) pacer.Painted(now, now + std::chrono::milliseconds(s.paintFor));
    }
}
