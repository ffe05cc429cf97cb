/*
 * Runs the Windows-style file calls against real files in a temporary folder and checks results,
 * error codes and what is left on disk. Calls go through program paths, while set-up and most
 * checks of the contents use host paths, so a fault in the path translation can't hide itself.
 * Each test has its own folder, and handles are closed before another opener or a look at the disk
 * depends on it.
 */
#include "platform/FileIO.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace platform;

// One row of the table: how the file is opened, whether it was there before, and what must follow.
// The error is meaningful on success too: kCreateAlways and kOpenAlways open an existing file and
// still report kErrorAlreadyExists.
struct DispositionCase {
    uint32_t creation;
    bool exists;
    bool opens;
    uint32_t error;
    const char* contentAfter;  // null: file absent
};

TEST(FileIO, CreationDispositionsOnExistingAndMissingFiles) {
    const DispositionCase cases[] = {
        {kCreateNew, false, true, 0, ""},
        {kCreateNew, true, false, kErrorFileExists, "old"},
        {kCreateAlways, false, true, 0, ""},
        {kCreateAlways, true, true, kErrorAlreadyExists, ""},
        {kOpenExisting, false, false, kErrorFileNotFound, nullptr},
        {kOpenExisting, true, true, 0, "old"},
        {kOpenAlways, false, true, 0, ""},
        {kOpenAlways, true, true, kErrorAlreadyExists, "old"},
        {kTruncateExisting, false, false, kErrorFileNotFound, nullptr},
        {kTruncateExisting, true, true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "creation " << c.creation << " exists " << c.exists);
        TempFolder dir;
        if (c.exists) std::ofstream(dir.HostPath("f.bin")) << "old";
        FileHandle file;
        // A value no row expects, so a successful open that leaves the error untouched is caught;
        // success must store 0 or kErrorAlreadyExists.
        uint32_t error = 12345;
        EXPECT_EQ(file.Open(dir.Program("f.bin"), kAccessRead | kAccessWrite, kShareRead, c.creation, error), c.opens);
        EXPECT_EQ(error, c.error);
        file.Close();
        // An empty string and null differ: the first expects no content, the second that a failed
        // open left no file behind.
        if (c.contentAfter)
            EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("f.bin")), c.contentAfter);
        else
            EXPECT_FALSE(std::filesystem::exists(dir.HostPath("f.bin")));
    }
}

// A missing parent folder gives a different error than a missing file in an existing folder, even
// for kCreateAlways, which doesn't create folders.
TEST(FileIO, MissingFolderIsPathNotFound) {
    TempFolder dir;
    FileHandle file;
    uint32_t error = 0;
    EXPECT_FALSE(file.Open(dir.Program("nope\\f.bin"), kAccessRead, kShareRead, kOpenExisting, error));
    EXPECT_EQ(error, kErrorPathNotFound);
    EXPECT_FALSE(file.Open(dir.Program("nope\\f.bin"), kAccessWrite, 0, kCreateAlways, error));
    EXPECT_EQ(error, kErrorPathNotFound);
}

TEST(FileIO, ReadWriteSeekSizeAndTruncate) {
    TempFolder dir;
    FileHandle file;
    uint32_t error = 0;
    ASSERT_TRUE(file.Open(dir.Program("data.bin"), kAccessRead | kAccessWrite, 0, kCreateAlways, error));
    EXPECT_EQ(file.Write("hello world", 11), 11);
    EXPECT_EQ(file.Size(), 11);
    // Position 6 is just after "hello ", so a read asking for 16 bytes gets only the 5 left. The
    // zeroed buffer ends the string, and the next read, at the end of the file, returns 0, not an
    // error.
    EXPECT_EQ(file.Seek(6, SeekFrom::Begin), 6);
    char buf[16] = {};
    EXPECT_EQ(file.Read(buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(file.Read(buf, 4), 0);
    // Six back from the end of 11 bytes is position 5. SetEndOfFile cuts the file at the current
    // position, which leaves "hello".
    EXPECT_EQ(file.Seek(-6, SeekFrom::End), 5);
    EXPECT_TRUE(file.SetEndOfFile());
    EXPECT_EQ(file.Size(), 5);
    EXPECT_TRUE(file.Flush());
    uint64_t before = FileSystemCallCount();
    file.Seek(0, SeekFrom::Begin);
    file.Read(buf, 5);
    // The seek and the read must each be counted. The bound is a minimum, so further counted calls
    // don't break the test.
    EXPECT_GE(FileSystemCallCount() - before, 2u);
}

TEST(FileIO, ShareModesRefuseConflictingOpeners) {
    TempFolder dir;
    std::ofstream(dir.HostPath("s.ini")) << "x";
    FileHandle writer;
    uint32_t error = 0;
    // Share mode 0 lets nobody else in, so the reader is refused although it only wants to read.
    // Closing the writer lifts this, and two readers that both share reading can then coexist.
    ASSERT_TRUE(writer.Open(dir.Program("s.ini"), kAccessWrite, 0, kOpenExisting, error));
    FileHandle reader;
    EXPECT_FALSE(reader.Open(dir.Program("s.ini"), kAccessRead, kShareRead, kOpenExisting, error));
    EXPECT_EQ(error, kErrorSharingViolation);
    writer.Close();
    EXPECT_TRUE(reader.Open(dir.Program("s.ini"), kAccessRead, kShareRead, kOpenExisting, error));
    FileHandle second;
    EXPECT_TRUE(second.Open(dir.Program("s.ini"), kAccessRead, kShareRead, kOpenExisting, error));
}

TEST(FileIO, RenameNeverReplacesButReplaceFileDoes) {
    TempFolder dir;
    std::ofstream(dir.HostPath("a.package")) << "A";
    std::ofstream(dir.HostPath("b.package")) << "B";
    uint32_t error = 0;
    // The refused rename must leave the target's content alone, hence the check for "B"
    // afterwards.
    EXPECT_FALSE(RenamePath(dir.Program("a.package"), dir.Program("b.package"), &error));
    EXPECT_EQ(error, kErrorAlreadyExists);
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("b.package")), "B");
    EXPECT_TRUE(RenamePath(dir.Program("a.package"), dir.Program("a.packagedisabled"), &error));
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("a.packagedisabled")), "A");
    // The first path is the source and the second the file replaced: "A" ends up in b.package.
    EXPECT_TRUE(ReplaceFile(dir.Program("a.packagedisabled"), dir.Program("b.package"), &error));
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("b.package")), "A");
    EXPECT_FALSE(RenamePath(dir.Program("gone"), dir.Program("x"), &error));
    EXPECT_EQ(error, kErrorFileNotFound);
}

TEST(FileIO, AttributesDeleteAndFolders) {
    TempFolder dir;
    uint32_t error = 0;
    EXPECT_TRUE(CreateFolder(dir.Program("Sub"), &error));
    EXPECT_FALSE(CreateFolder(dir.Program("sub"), &error));  // found without case: exists
    EXPECT_EQ(error, kErrorAlreadyExists);
    std::ofstream(dir.HostPath("Sub/.hidden")) << "12345";
    FileInfo info;
    ASSERT_TRUE(QueryFileInfo(dir.Program("SUB"), info));
    EXPECT_TRUE(info.isDirectory);
    EXPECT_TRUE(info.attributes & kAttributeDirectory);
    ASSERT_TRUE(QueryFileInfo(dir.Program("sub\\.hidden"), info));
    EXPECT_EQ(info.size, 5u);
    // Nothing set this attribute; it follows from the leading dot in the name.
    EXPECT_TRUE(info.attributes & kAttributeHidden);
    EXPECT_TRUE(SetFileAttributes(dir.Program("sub\\.hidden"), kAttributeReadOnly));
    ASSERT_TRUE(QueryFileInfo(dir.Program("sub\\.hidden"), info));
    EXPECT_TRUE(info.attributes & kAttributeReadOnly);
    EXPECT_FALSE(QueryFileInfo(dir.Program("missing"), info, &error));
    // The struct still holds the previous query's answer, so a failed query must clear the flag.
    EXPECT_FALSE(info.exists);
    EXPECT_EQ(error, kErrorFileNotFound);

    std::vector<FolderEntry> entries;
    ASSERT_TRUE(ListFolder(dir.Program("sub"), entries));
    // The hidden file is listed, but the "." and ".." entries are not.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, ".hidden");
    EXPECT_FALSE(RemoveFolder(dir.Program("Sub"), &error));
    EXPECT_EQ(error, kErrorDirNotEmpty);
    // The file is still marked read-only, and deleting it is expected to work all the same. It has
    // to go before the folder can be removed.
    EXPECT_TRUE(DeleteFile(dir.Program("sub\\.HIDDEN")));
    EXPECT_TRUE(RemoveFolder(dir.Program("Sub")));
}

}  // namespace

// What a query tells of a path, whether the path exists as spelled (answered from the
// translation's own look-up) or only without case, through links and with a trailing
// separator.
TEST(FileIO, QueryFileInfoThroughLinksCaseAndSeparators) {
    TempFolder dir;
    std::filesystem::create_directories(dir.HostPath("Folder"));
    std::ofstream(dir.HostPath("Folder/data.bin")) << "123456";
    std::filesystem::create_symlink(dir.HostPath("Folder/data.bin"), dir.HostPath("link.bin"));
    // The target is never created, so this link leads nowhere.
    std::filesystem::create_symlink(dir.HostPath("gone.bin"), dir.HostPath("dangling.bin"));
    std::filesystem::create_directory_symlink(dir.HostPath("Folder"), dir.HostPath("FolderLink"));
    struct Case {
        const char* path;
        bool exists, isSymlink, isDirectory;
        // isSymlink speaks of the last component only, so a file reached through FolderLink is no
        // link. Size and isDirectory follow the link: link.bin reports its target's 6 bytes. A
        // dangling link still exists, with size 0, and folders report 0 as well.
        uint64_t size;
    } const cases[] = {
        {"Folder\\data.bin", true, false, false, 6}, {"FOLDER\\DATA.BIN", true, false, false, 6},
        {"Folder", true, false, true, 0},            {"Folder\\", true, false, true, 0},
        {"link.bin", true, true, false, 6},          {"LINK.BIN", true, true, false, 6},
        {"dangling.bin", true, true, false, 0},      {"FolderLink\\data.bin", true, false, false, 6},
        {"FolderLink", true, true, true, 0},         {"Folder\\missing.bin", false, false, false, 0},
    };
    for (const Case& c : cases) {
        // A fresh struct for each case, so no field can carry over from the one before.
        FileInfo info;
        EXPECT_EQ(QueryFileInfo(dir.Program(c.path), info), c.exists) << c.path;
        EXPECT_EQ(info.exists, c.exists) << c.path;
        EXPECT_EQ(info.isSymlink, c.isSymlink) << c.path;
        EXPECT_EQ(info.isDirectory, c.isDirectory) << c.path;
        EXPECT_EQ(info.size, c.size) << c.path;
    }
}
