/*
 * Checks snapshots of a folder's entries, which can be kept as a record in the cache segment of a
 * resource manager. A record begins with the folder's change stamp, followed by the folder's path
 * and the entries. A matching stamp and path let the next snapshot skip the listing; otherwise the
 * folder is read again. The tests control the folder's modification time, so they decide when a
 * record counts as current.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRByteOrder.h"
#include "framework/files/KRDirectory.h"
#include "platform/Drives.h"
#include "platform/tests/TempFolder.h"
#include "resdb/segments/KRDirectoryChangeStamp.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/packagesets/NQDirectorySnapshot.h"
#include "resdb/tests/MemorySegment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Cuts the folder's path off each entry and marks sub-folders with "/". A set is used because the
// order of entries is not being tested.
std::set<std::string> Names(cNQDirectorySnapshot& snapshot) {
    std::set<std::string> names;
    const std::string folder = snapshot.GetDirectory().ToStdString();
    for (bool more = snapshot.First(); more; more = snapshot.Next()) {
        cKRString path;
        snapshot.GetEntryPath(path);
        names.insert(path.ToStdString().substr(folder.size()) +
                     (snapshot.GetEntryKind() == kKRDirEntryDirectory ? "/" : ""));
    }
    return names;
}

// A folder with one file and one sub-folder, a manager whose cache segment the
// snapshots use, and a way to change files without changing the folder's stamp.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(mFolder.HostPath("a.package")) << "x";
        fs::create_directory(mFolder.HostPath("Sub"));
        mManager = new cKRPersistResourceManager;
        mCache = new MemorySegment;
        mManager->SetCacheSegment(mCache);
    }
    void TearDown() override { mManager->Shutdown(); }
    // The folder's modification time set to a fixed moment, so the stamp is known.
    // Folder times from one fixed base, so two calls with the same offset give the same
    // stamp even when a second passes between them.
    void SetFolderTime(int seconds) {
        // Must follow the creation of a file, as adding an entry moves the folder's time by
        // itself.
        fs::last_write_time(mFolder.Host(), mTimeBase + std::chrono::seconds(seconds));
    }
    cKRString Program() const { return cKRString(mFolder.Program().c_str()); }

    TempFolder mFolder;
    // Whole seconds, one hour back: a real change to the folder sets the present time and so
    // cannot fall on the base by chance.
    const fs::file_time_type mTimeBase =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(1));
    cKRAutoRef<cKRPersistResourceManager> mManager;
    cKRAutoRef<MemorySegment> mCache;
};

TEST_F(SnapshotTest, WithoutAnOwnerTheFolderIsListed) {
    cNQDirectorySnapshot snapshot(Program(), nullptr);
    EXPECT_FALSE(snapshot.IsFromCache());
    EXPECT_EQ(Names(snapshot), (std::set<std::string>{"a.package", "Sub/"}));
    // The folder was given without a closing backslash; the snapshot adds it, and Names relies on
    // that when it cuts the prefix.
    EXPECT_EQ(snapshot.GetDirectory().ToStdString(), mFolder.Program() + "\\");

    fs::create_directory(mFolder.HostPath("empty"));
    cNQDirectorySnapshot empty(cKRString((mFolder.Program() + "\\empty\\").c_str()), nullptr);
    EXPECT_FALSE(empty.First());
    // Next must also be callable on an empty folder, after First has already failed.
    EXPECT_FALSE(empty.Next());
}

TEST_F(SnapshotTest, MatchingStampReusesTheListingAndAChangeRefreshesIt) {
    SetFolderTime(0);
    const cKRString folder = Program();
    // The key is made from the path with its closing backslash, the form GetDirectory returns,
    // though the snapshots are given the path without one.
    const cKRResKey key = cNQDirectorySnapshot::KeyFor(cKRString((mFolder.Program() + "\\").c_str()));
    cNQDirectorySnapshot first(folder, mManager);
    EXPECT_FALSE(first.IsFromCache());
    ASSERT_TRUE(mCache->Holds(key));
    const std::vector<uint8_t> stored = mCache->Get(key);
    // Stops here if the record is too short for the four stamp bytes read next.
    ASSERT_GE(stored.size(), 4u);
    EXPECT_EQ(KRReadLE32(stored.data()), KRGetDirectoryChangeStamp(folder));

    // A new file with the folder's time put back: the cached listing still answers,
    // also for the path written in other letter case.
    std::ofstream(mFolder.HostPath("b.package")) << "y";
    SetFolderTime(0);
    std::string upper = mFolder.Program();
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    cNQDirectorySnapshot again(cKRString(upper.c_str()), mManager);
    EXPECT_TRUE(again.IsFromCache());
    // b.package exists on disk but is missing here, which proves that the old listing was used.
    EXPECT_EQ(Names(again), (std::set<std::string>{"a.package", "Sub/"}));

    // Five seconds later gives another stamp, so the record no longer matches and b.package
    // appears.
    SetFolderTime(5);
    cNQDirectorySnapshot changed(folder, mManager);
    EXPECT_FALSE(changed.IsFromCache());
    EXPECT_EQ(Names(changed), (std::set<std::string>{"a.package", "b.package", "Sub/"}));
    EXPECT_EQ(KRReadLE32(mCache->Get(key).data()), KRGetDirectoryChangeStamp(folder)) << "the record was rewritten";
}

TEST_F(SnapshotTest, DamagedOrForeignRecordsAreListedAgain) {
    SetFolderTime(0);
    const cKRString folder = Program();
    const std::string path = mFolder.Program() + "\\";
    const cKRResKey key = cNQDirectorySnapshot::KeyFor(cKRString(path.c_str()));
    uint8_t stamp[4];
    // The correct stamp goes into the records, so apart from the one cut short they can be refused
    // for their contents alone.
    KRWriteLE32(stamp, KRGetDirectoryChangeStamp(folder));
    auto body = [&](const std::string& listing) {
        std::vector<uint8_t> bytes(stamp, stamp + 4);
        bytes.insert(bytes.end(), listing.begin(), listing.end());
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        bool fromCache;
        std::set<std::string> names;
    };
    // The s suffix keeps zero bytes inside the literals. The path is followed by a zero, then each
    // entry is one byte and a zero-ended name. "zz" and "ok" are not on disk, so seeing them
    // proves the record was read; "../up" is skipped while its neighbour is kept.
    const Case cases[] = {
        {"shorter than the stamp", {stamp[0], stamp[1]}, false, {"a.package", "Sub/"}},
        {"only the stamp", body(""), false, {"a.package", "Sub/"}},
        {"another folder's path", body("Z:\\elsewhere\\\0\x88x\0\0"s), false, {"a.package", "Sub/"}},
        // No terminators at all: the texts still end inside the buffer.
        {"unterminated", body(path + "\0\x88zz"s), true, {"zz"}},
        {"names leaving the folder", body(path + "\0\x88../up\0\x88ok\0\0"s), true, {"ok"}},
    };
    for (const Case& c : cases) {
        // Replaces the record for each case, since a fresh listing writes its own.
        mCache->Put(key, c.record);
        cNQDirectorySnapshot snapshot(folder, mManager);
        EXPECT_EQ(snapshot.IsFromCache(), c.fromCache) << c.what;
        EXPECT_EQ(Names(snapshot), c.names) << c.what;
    }
}

}  // namespace
