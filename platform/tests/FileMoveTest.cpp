// Moves that never replace or lose a file, on every path a move can take (the failures
// a file system or a full disk would give are injected), and removing one path.
#include "platform/FileMove.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using platform::FileMoveStep;

// The fault of the running case: an error at one step, from its nth time on.
struct Fault {
    FileMoveStep step = FileMoveStep::kRename;
    int error = 0;
    // Counted from 1 among the calls at this step: 2 lets the first call through and fails the
    // second and each later one.
    int fromCall = 1;
};
Fault gFault;
// Advanced only by calls at the fault's own step while an error is set, so other steps do not use
// up fromCall.
int gCalls = 0;
int gRenameError = 0;  // the error of the rename step, when it is not the fault's step

// Runs inside the move as its fault hook and answers the errno to fake, or 0 for no fault. The
// rename error is checked first and is not counted, so one case can both force the copy path and
// break it: with EXDEV and {kCopyWrite, ENOSPC, 2} the rename answers EXDEV, the first write 0,
// the second ENOSPC.
int Inject(FileMoveStep step) {
    if (step == FileMoveStep::kRename && gRenameError) return gRenameError;
    if (step != gFault.step || !gFault.error) return 0;
    return ++gCalls >= gFault.fromCall ? gFault.error : 0;
}

class FileMoveTest : public testing::Test {
protected:
    // The globals outlive a test, so they are cleared before the hook that reads them is
    // installed.
    void SetUp() override {
        gFault = {};
        gCalls = 0;
        gRenameError = 0;
        platform::SetFileMoveFault(&Inject);
    }
    // Without this, later tests in the same process would still run through Inject.
    void TearDown() override { platform::SetFileMoveFault(nullptr); }

    void Write(const std::string& name, const std::string& content) {
        // The stream is a temporary, so it is flushed and closed at the end of the statement and
        // the file is complete before the move starts.
        std::ofstream(mFolder.HostPath(name), std::ios::binary) << content;
    }
    std::string Read(const std::string& name) { return testsupport::ReadHostFile(mFolder.HostPath(name)); }
    // A set, because directory order is unspecified. Links are listed under their own names, and a
    // leftover temporary file would show up here too.
    std::set<std::string> Names() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder.Host()))
            names.insert(entry.path().filename().string());
        return names;
    }

    TempFolder mFolder;
};

// Larger than one copy chunk, so a write can fail half-way.
std::string Contents() {
    // 3 << 19 is 1572864 bytes, or 1.5 MiB.
    std::string text(3 << 19, '\0');
    // i * 7 alone repeats every 256 bytes. Adding i / 4099 shifts the pattern by one every 4099
    // bytes, so neighbouring 4096-byte blocks differ and a repeated or swapped one fails the
    // comparison.
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7 + i / 4099);
    return text;
}

TEST_F(FileMoveTest, MovesOrRefusesOnEveryPath) {
    struct Case {
        const char* what;
        int renameError;  // what the rename answers: 0 works, EINVAL lacks no-replace, EXDEV
        // An empty fault has error 0, which Inject treats as no fault at all.
        Fault fault;
        bool targetExists;
        int error;  // 0: moved
    };
    const Case cases[] = {
        {"rename", 0, {}, false, 0},
        {"rename onto an existing name", 0, {}, true, EEXIST},
        {"link and unlink", EINVAL, {}, false, 0},
        {"link onto an existing name", EINVAL, {}, true, EEXIST},
        {"copy across devices", EXDEV, {}, false, 0},
        {"copy onto an existing name", EXDEV, {}, true, EEXIST},
        {"disk full half-way through the copy", EXDEV, {FileMoveStep::kCopyWrite, ENOSPC, 2}, false, ENOSPC},
        {"copy that does not reach the disk", EXDEV, {FileMoveStep::kSync, EIO, 1}, false, EIO},
        {"rename refused in a read-only folder", EACCES, {}, false, EACCES},
        {"read-only file system", EROFS, {}, false, EROFS},
    };
    const std::string contents = Contents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fault's call number is counted per case; a count left from the previous case would
        // make the fault strike too early.
        gCalls = 0;
        // Names() returns its own set, so removing files does not disturb the loop.
        for (const std::string& name : Names()) std::filesystem::remove(mFolder.HostPath(name));
        Write("a.package", contents);
        // A mode that a newly created file would not get under the usual umask of 022 (0644), so
        // the check after the move shows that the mode was carried over.
        chmod(mFolder.HostPath("a.package").c_str(), 0640);
        if (c.targetExists) Write("a.packagedisabled", "the other copy");
        gRenameError = c.renameError;
        gFault = c.fault;
        int error = 0;
        const bool moved = platform::MoveFileNoReplace(mFolder.Program("a.package"),
                                                       mFolder.Program("a.packagedisabled"), &error);
        EXPECT_EQ(moved, c.error == 0);
        EXPECT_EQ(error, c.error);
        if (moved) {
            // One comparison proves two things: the old name is gone and no temporary file
            // remains.
            EXPECT_EQ(Names(), std::set<std::string>{"a.packagedisabled"});
            EXPECT_EQ(Read("a.packagedisabled"), contents);
            struct stat info{};
            ASSERT_EQ(stat(mFolder.HostPath("a.packagedisabled").c_str(), &info), 0);
            // The mask drops the file type bits that st_mode also holds.
            EXPECT_EQ(info.st_mode & 0777, 0640u);
        } else {
            EXPECT_EQ(Read("a.package"), contents) << "the original stays byte for byte";
            std::set<std::string> expected{"a.package"};
            if (c.targetExists) {
                EXPECT_EQ(Read("a.packagedisabled"), "the other copy");
                expected.insert("a.packagedisabled");
            }
            EXPECT_EQ(Names(), expected) << "no partial copy is left";
        }
    }
}

// No fault is set here, so ENOENT comes from the real file system.
TEST_F(FileMoveTest, MissingFileIsReported) {
    int error = 0;
    EXPECT_FALSE(platform::MoveFileNoReplace(mFolder.Program("none.package"), mFolder.Program("b.package"), &error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(FileMoveTest, LinkMovesAsALinkAcrossDevices) {
    Write("target.bin", "kept");
    std::filesystem::create_symlink(mFolder.HostPath("target.bin"), mFolder.HostPath("a.package"));
    // Rules out the rename, so the link has to be recreated at the new name instead of its
    // target's content being copied.
    gRenameError = EXDEV;
    int error = 0;
    ASSERT_TRUE(platform::MoveFileNoReplace(mFolder.Program("a.package"), mFolder.Program("a.packagedisabled"), &error))
            << error;
    EXPECT_TRUE(std::filesystem::is_symlink(mFolder.HostPath("a.packagedisabled")));
    EXPECT_EQ(std::filesystem::read_symlink(mFolder.HostPath("a.packagedisabled")).string(),
              mFolder.HostPath("target.bin"));
    // The target keeps its name: only the link itself moved.
    EXPECT_EQ(Names(), (std::set<std::string>{"a.packagedisabled", "target.bin"}));
}

// The folder is empty, so a plain rmdir would have succeeded; EISDIR shows that folders are
// refused as such. Removing the link must leave the file it points to.
TEST_F(FileMoveTest, RemovesOnlyTheOnePath) {
    Write("target.bin", "kept");
    std::filesystem::create_symlink(mFolder.HostPath("target.bin"), mFolder.HostPath("link.package"));
    std::filesystem::create_directory(mFolder.HostPath("folder.package"));
    Write("plain.package", "gone");
    struct Case {
        const char* name;
        int error;
    };
    for (const Case& c : {Case{"link.package", 0}, Case{"plain.package", 0}, Case{"folder.package", EISDIR},
                          Case{"missing.package", ENOENT}}) {
        int error = 0;
        EXPECT_EQ(platform::RemoveOnePath(mFolder.Program(c.name), &error), c.error == 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"folder.package", "target.bin"}));
    EXPECT_EQ(Read("target.bin"), "kept") << "a link's target stays";
}

}  // namespace
