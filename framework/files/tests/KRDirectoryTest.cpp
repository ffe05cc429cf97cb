/*
 * Exercises directory listings, wildcard searches, recursive creation, copying, attribute changes
 * and removal on real temporary folders, which are prepared through the host and then addressed by
 * program paths. The recursive operations get the closest look: they must not walk through links,
 * must stop at a depth bound, and must undo a creation that fails halfway. A last test covers the
 * drive list and the special folders.
 */
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "platform/Drives.h"
#include "platform/FolderWalkGuard.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The default content is a single byte; the temporary stream has closed the file by the end of the
// statement.
void Touch(const std::string& path, const std::string& bytes = "x") { std::ofstream(path, std::ios::binary) << bytes; }

cKRString Str(const std::string& s) { return cKRString(s.c_str()); }

std::vector<std::string> Names(const tKRNameList& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n.ToStdString());
    return out;
}

// Keeps the order of the list, so the comparisons check sorting as well as content.
std::vector<std::string> EntryNames(cKRDirectoryList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.GetEntryCount(); ++i) out.push_back(list.GetEntry(i)->name.ToStdString());
    return out;
}

TEST(KRDirectory, ListingsWithFiltersAndDots) {
    TempFolder dir;
    Touch(dir.HostPath("b.txt"));
    Touch(dir.HostPath("A.PACKAGE"));
    fs::create_directory(dir.HostPath("sub"));

    cKRDirectoryList plain(Str(dir.Program()), true);
    EXPECT_EQ(EntryNames(plain), (std::vector<std::string>{"A.PACKAGE", "b.txt", "sub"}));
    EXPECT_EQ(plain.GetEntry(2)->type, kKRDirEntryDirectory);
    EXPECT_EQ(plain.GetEntry(0)->type, kKRDirEntryFile);
    // Index 3 is one past the last entry and answers null, not an error.
    EXPECT_EQ(plain.GetEntry(3), nullptr);
    cKRString path;
    plain.GetEntryPath(plain.GetEntry(1), path);
    EXPECT_EQ(path.ToStdString(), dir.Program("b.txt"));
    EXPECT_TRUE(plain.Contains(cKRString("sub")));
    // Contains compares with case, unlike the filters and the searches by pattern below.
    EXPECT_FALSE(plain.Contains(cKRString("SUB")));

    cKRDirectoryList dotted(Str(dir.Program()), true, true, true);
    EXPECT_EQ(EntryNames(dotted), (std::vector<std::string>{".", "..", "A.PACKAGE", "b.txt", "sub"}));
    cKRDirectoryList dotDotOnly(Str(dir.Program()), true, true, false);
    // The three real entries and ".." make 4.
    EXPECT_EQ(dotDotOnly.GetEntryCount(), 4u);

    // A filter matches without case and brings no "..".
    cKRDirectoryList filtered(Str(dir.Program()), false, true, false);
    filtered.SetFilter(cKRString("*.package"), true);
    // No separate Refresh is needed here, because SetFilter was told to read the listing itself.
    EXPECT_EQ(EntryNames(filtered), (std::vector<std::string>{"A.PACKAGE"}));
    filtered.SetFilter(cKRString("*.none"), false);
    // Refresh answers false when nothing matches, and the entry of the earlier filter is gone.
    EXPECT_FALSE(filtered.Refresh());
    EXPECT_EQ(filtered.GetEntryCount(), 0u);

    tKRNameList names;
    ASSERT_TRUE(plain.GetFiles(names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"A.PACKAGE", "b.txt"}));
    // Emptied so that the next comparison sees directories alone.
    names.clear();
    ASSERT_TRUE(plain.GetDirectories(names, kKRListDot | kKRListDotDot));
    EXPECT_EQ(Names(names), (std::vector<std::string>{".", "..", "sub"}));

    // The root of a drive has no dot entries of its own; they are put in front.
    cKRDirectoryList root(cKRString("Z:\\"), true, true, true);
    // What a drive root holds differs between machines, so only the two dot entries and one real
    // entry after them are required.
    ASSERT_GE(root.GetEntryCount(), 3u);
    EXPECT_EQ(root.GetEntry(0)->name.ToStdString(), ".");
    EXPECT_EQ(root.GetEntry(1)->name.ToStdString(), "..");
    EXPECT_NE(root.GetEntry(2)->name.ToStdString(), ".");

    // The search record already holds the first match; KRFindNext moves on to a second one. False
    // from it means no more matches, but the record still has to be closed. Without any match
    // KRFindFirst gives null and there is nothing to close.
    sKRFindData* find = KRFindFirst(Str(dir.Program("*.TXT")));
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->name.ToStdString(), "b.txt");
    EXPECT_FALSE(KRFindNext(find));
    KRFindClose(find);
    EXPECT_EQ(KRFindFirst(Str(dir.Program("*.zip"))), nullptr);
    // A plain name works as a pattern too, and is found without regard to case.
    EXPECT_TRUE(KRFindAny(Str(dir.Program("SUB"))));
}

TEST(KRDirectory, ExistsCreateAndRemove) {
    TempFolder dir;
    EXPECT_TRUE(KRDirectoryExists(Str(dir.Program())));
    EXPECT_FALSE(KRDirectoryExists(Str(dir.Program("missing"))));
    EXPECT_TRUE(KRDirectoryExists(cKRString()));  // the root of the current drive

    fs::create_directory(dir.HostPath("a"));
    // "a" exists already; only "b" and "c" are made.
    EXPECT_TRUE(KRCreateDirectoryRecursive(Str(dir.Program("a\\b\\c"))));
    EXPECT_TRUE(fs::is_directory(dir.HostPath("a/b/c")));
    // The empty path counts as an existing directory above, but there is nothing in it to create.
    EXPECT_FALSE(KRCreateDirectoryRecursive(cKRString()));
    // Succeeds for a directory that is already there.
    EXPECT_TRUE(KREnsureDirectory(Str(dir.Program("a\\b"))));

    // A file in the way stops the creation.
    Touch(dir.HostPath("a/file"));
    EXPECT_FALSE(KRCreateDirectoryRecursive(Str(dir.Program("a\\file\\n1"))));

    EXPECT_FALSE(KRRemoveDirectory(Str(dir.Program("missing")), true));
    // A directory with contents is removed only when the recursive flag is set.
    EXPECT_FALSE(KRRemoveDirectory(Str(dir.Program("a")), false));
    EXPECT_TRUE(KRRemoveDirectory(Str(dir.Program("a")), true));
    EXPECT_FALSE(fs::exists(dir.HostPath("a")));
}

TEST(KRDirectory, FailedCreationRollsBackInnermostFirst) {
    TempFolder dir;
    // n1 and n2 are made, then a name longer than the host allows fails: both go again.
    std::string tooLong(300, 'x');
    // The order of undoing matters: n1 cannot be removed while n2 is still inside it.
    EXPECT_FALSE(KRCreateDirectoryRecursive(Str(dir.Program("n1\\n2\\" + tooLong + "\\z"))));
    EXPECT_FALSE(fs::exists(dir.HostPath("n1")));
    // Directories that existed before stay.
    fs::create_directory(dir.HostPath("kept"));
    // Only m1 was made by this call, so only m1 is taken back.
    EXPECT_FALSE(KRCreateDirectoryRecursive(Str(dir.Program("kept\\m1\\" + tooLong))));
    EXPECT_TRUE(fs::exists(dir.HostPath("kept")));
    EXPECT_FALSE(fs::exists(dir.HostPath("kept/m1")));
}

TEST(KRDirectory, CollectionCopyAndRemovalNeverFollowLinks) {
    TempFolder dir;
    TempFolder outside;
    Touch(outside.HostPath("precious.package"), "keep me");
    fs::create_directories(dir.HostPath("tree/Downloads/deep"));
    Touch(dir.HostPath("tree/top.package"));
    Touch(dir.HostPath("tree/Downloads/one.PACKAGE"));
    Touch(dir.HostPath("tree/Downloads/note.txt"));
    Touch(dir.HostPath("tree/Downloads/deep/two.package"));
    // Points back at its own ancestor; a walk that followed it would meet the same files again and
    // again.
    fs::create_directory_symlink(dir.HostPath("tree"), dir.HostPath("tree/Downloads/loop"));
    // Leads out of the tree altogether. If a removal or an attribute change followed it, the file
    // in the other folder would suffer.
    fs::create_directory_symlink(outside.Host(), dir.HostPath("tree/out"));
    fs::create_symlink(outside.HostPath("precious.package"), dir.HostPath("tree/link.package"));

    cKRDirectoryList list;
    list.SetFilter(cKRString("*.package"), false);
    tKRNameList paths;
    ASSERT_TRUE(list.CollectFiles(Str(dir.Program("tree")), paths, true));
    // Sorted on both sides, because the order in which the folders are walked is not part of what
    // is checked.
    std::vector<std::string> got = Names(paths);
    std::sort(got.begin(), got.end());
    // The filter holds for files only: "Downloads" does not match it and is still entered. The
    // link to a file is collected under its own name, while nothing reached through "loop" or
    // "out" appears.
    std::vector<std::string> want = {dir.Program("tree\\Downloads\\deep\\two.package"),
                                     dir.Program("tree\\Downloads\\one.PACKAGE"), dir.Program("tree\\link.package"),
                                     dir.Program("tree\\top.package")};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    paths.clear();
    ASSERT_TRUE(list.CollectFiles(Str(dir.Program("tree")), paths, false));
    // The two left are one.PACKAGE and two.package; top.package and link.package lie directly in
    // the tree.
    EXPECT_EQ(paths.size(), 2u) << "the top level is left out";

    // A copy does not descend into links to directories and says so.
    EXPECT_FALSE(KRCopyDirectory(Str(dir.Program("tree")), Str(dir.Program("copy")), false));
    // The false result does not mean that nothing happened: all that is not behind a directory
    // link has been copied.
    EXPECT_TRUE(fs::exists(dir.HostPath("copy/Downloads/deep/two.package")));
    EXPECT_FALSE(fs::exists(dir.HostPath("copy/out")));
    // A target inside the source would make the copy meet its own output, so it is refused before
    // the folder is made.
    EXPECT_FALSE(KRCopyDirectory(Str(dir.Program("tree")), Str(dir.Program("tree\\inside")), false));
    EXPECT_FALSE(fs::exists(dir.HostPath("tree/inside")));

    // The flag is set on every level below the tree, which the check on two.package, two folders
    // down, shows.
    EXPECT_TRUE(KRSetAttributesRecursive(Str(dir.Program("tree")), kKRFileAttrReadOnly, true));
    EXPECT_TRUE(KRCheckFileAttributes(Str(dir.Program("tree\\Downloads\\deep\\two.package")), kKRFileAttrReadOnly));
    EXPECT_FALSE(KRCheckFileAttributes(Str(outside.Program("precious.package")), kKRFileAttrReadOnly))
        << "a link's target is left alone";
    // The attribute is taken off again before the tree is removed.
    EXPECT_TRUE(KRSetAttributesRecursive(Str(dir.Program("tree")), kKRFileAttrReadOnly, false));

    // Removing the tree removes the links, never what they point at.
    EXPECT_TRUE(KRRemoveDirectory(Str(dir.Program("tree")), true));
    EXPECT_FALSE(fs::exists(dir.HostPath("tree")));
    EXPECT_TRUE(fs::exists(outside.HostPath("precious.package")));
    // A link given as the directory itself is refused.
    fs::create_directory_symlink(outside.Host(), dir.HostPath("alias"));
    // Only links found inside the tree are removed as links; a starting path that is itself a link
    // ends the call at once.
    EXPECT_FALSE(KRRemoveDirectory(Str(dir.Program("alias")), true));
    EXPECT_TRUE(fs::exists(outside.HostPath("precious.package")));
}

// However deep a tree goes (a folder mounted inside itself goes on without end), the
// collection stops at the walk bound.
TEST(KRDirectory, CollectionStopsAtTheWalkBound) {
    TempFolder dir;
    std::string folder = dir.HostPath("tree");
    // Runs from 0 to the bound plus 2, so three folders more than the bound are nested, each with
    // one file.
    for (uint32_t depth = 0; depth <= platform::kMaxFolderWalkDepth + 2; ++depth) {
        fs::create_directories(folder);
        Touch(folder + "/f.package");
        folder += "/d";
    }
    cKRDirectoryList list;
    tKRNameList paths;
    ASSERT_TRUE(list.CollectFiles(Str(dir.Program("tree")), paths, true));
    // The top folder is depth 0, which adds one to the bound. With a bound of 3, six folders would
    // be made and the files of the first four collected.
    EXPECT_EQ(paths.size(), size_t(platform::kMaxFolderWalkDepth) + 1);
}

TEST(KRDirectory, DrivesAndSpecialFolders) {
    tKRNameList names;
    std::vector<uint32_t> types;
    ASSERT_TRUE(KRGetDriveList(names, types));
    // The two lists run in parallel: the type at an index belongs to the name at the same index.
    ASSERT_EQ(names.size(), types.size());
    auto z = std::find_if(names.begin(), names.end(), [](const cKRString& n) { return n == "z:\\"; });
    ASSERT_NE(z, names.end());
    // The distance of the match from the start of the names is its index into the types.
    EXPECT_EQ(types[size_t(z - names.begin())], uint32_t(kKRDriveFixed));

    cKRString folder;
    ASSERT_TRUE(KRGetSpecialFolder(kKRFolderModule, folder, false));
    // The path ends with a separator, so a file name can be appended directly.
    EXPECT_TRUE(folder.EndsWith("\\"));
    EXPECT_TRUE(KRDirectoryExists(folder));
    // Numbers outside the known range, on either side, answer false.
    EXPECT_FALSE(KRGetSpecialFolder(14, folder, false));
    EXPECT_FALSE(KRGetSpecialFolder(-1, folder, false));
    ASSERT_TRUE(KRGetSpecialFolder(kKRFolderDocuments, folder, false));
    EXPECT_TRUE(folder.EndsWith("\\"));
}

}  // namespace
