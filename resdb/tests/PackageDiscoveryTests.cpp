/*
 * Builds small folder trees on disk, lets a manager scan them, and checks which segments it
 * registers, which set ids and local groups they get, and what it keeps between runs. A test first
 * hands the folder paths to mApp and writes its packages, then calls StartManager and
 * OpenResources, and only then looks up keys, paths or names. StopManager followed by another
 * StartManager plays the next run, which sees the earlier one only through the disk, above all
 * through Groups.cache and the name maps saved in packages. Program() gives the backslash path the
 * manager is asked with, while Host() gives the path that the standard file functions take.
 */
#include "resdb/persist/KRStringRefResource.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRResKeyFilters.h"
#include "framework/files/KRFileSystem.h"
#include "platform/AsciiCase.h"
#include "resdb/packagesets/INQPersistDBSegment.h"
#include "resdb/segments/KRDBSegmentPackedFileInterface.h"
#include "resdb/managers/KRPersistDBSegment.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/tests/GameManagerSupport.h"
#include "resdb/tests/MemorySegment.h"
#include "resdb/tests/PackedTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

constexpr uint32_t kOBJD = 0x4f424a44;
// Group the test records are stored under. Lookups after a scan do not use it: they ask for
// GetSetId of the package's name, so a record {kOBJD, kLocal, 1} in Chair.package is looked up as
// {kOBJD, GetSetId("chair"), 1}.
constexpr uint32_t kLocal = 0xffffffff;
constexpr uint32_t kNREF = 0x4e524546;
constexpr uint32_t kGLOB = 0x474c4f42;
// Directory ids, not resource types: they are the keys under which mApp holds a list of folders,
// and a category opened later finds its folders through them.
constexpr uint32_t kObjectsFolder = 0x2bd0234d;
constexpr uint32_t kTextFolder = 0xcc9f6e91;

// Reads the whole file without any text conversion, so two results can be compared byte for byte.
// The extra parentheses around the first iterator keep the line from being parsed as a function
// declaration. A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> HostBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes carry no terminating NUL. The first letter often matters, because ValueOf() reports
// only that one.
std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Adds to the manager fixture a ready user-data tree and two ways to look at a scan's result: the
// names of what was registered, and the first byte of the record that a key leads to. The helpers
// use mApp and mManager from the base, so RegisteredNames() and ValueOf() need a started manager,
// while MakeUserData() is called before the start.
class DiscoveryTest : public GameManagerTest {
protected:
    // A user-data folder with packages in it and below it.
    void MakeUserData() {
        // The folder list is set before the manager starts, in the form the other tests use as
        // well: the path with a closing backslash.
        mApp->Set(kNQDirUserData, {Folder("User") + "\\"});
        Folder("User\\Downloads\\deep");
        Folder("User\\Lots");
        // The three packages differ in depth, in instance number and in the case of the extension,
        // so a scan that stays at the top level or compares ".package" exactly would miss one.
        // ASSERT_TRUE can be used here because the helper returns void; when it fails it leaves
        // only the helper, and the calling test goes on.
        ASSERT_TRUE(WritePackage(Program("User\\Downloads\\Chair.package"), {{{kOBJD, kLocal, 1}, Text("chair")}}));
        ASSERT_TRUE(WritePackage(Program("User\\Downloads\\deep\\Lamp.PACKAGE"), {{{kOBJD, kLocal, 2}, Text("lamp")}}));
        ASSERT_TRUE(WritePackage(Program("User\\Lots\\Lot1.package"), {{{kOBJD, kLocal, 3}, Text("lot")}}));
        // A neighbour that is not a package: the counts of three that the tests expect hold only
        // if the scan passes over it.
        std::ofstream(Host("User/Downloads/readme.txt")) << "not a package";
    }
    // Cuts each path behind its last slash of either kind. Without a slash find_last_of gives
    // npos, and npos + 1 wraps to 0, so the whole path is kept; a path that ends in a slash gives
    // an empty name. The result is a set, so two packages with the same file name in different
    // folders show up once, and tests that care about doubles must count segments as well.
    std::set<std::string> RegisteredNames() {
        std::set<std::string> names;
        for (cIKRDBSegment* segment : mManager->GetRegisteredSegments()) {
            cKRString path;
            segment->GetPath(path);
            names.insert(path.View().substr(path.View().find_last_of("/\\") + 1).data());
        }
        return names;
    }
    // Tells which segment answers a key by the first byte of its record. 0 stands both for a key
    // that is not found and for an empty record, so test records need a first byte other than 0.
    uint32_t ValueOf(const cKRResKey& key) {
        cKRAutoRef<cIKRDBSegment> segment;
        if (!mManager->FindSegmentForKey(key, segment.Receive())) return 0;
        std::vector<uint8_t> bytes = ReadWhole(segment, key);
        return bytes.empty() ? 0 : bytes[0];
    }
};

// The order of these calls is part of the test. New names are numbered as they are first asked
// for: "Objects.package" gets 0x6f000001, and "objects_extra.package", whose first dot comes
// later, is another name and gets 0x6f000002. Asking for "objects" last shows that a name keeps
// its number. "global" has a fixed id and uses up none of these numbers.
TEST_F(DiscoveryTest, SetIdsByNameWithoutCaseUpToTheFirstDot) {
    StartManager();
    EXPECT_EQ(mManager->GetSetId("global"), 0x7fd46cd0u);
    EXPECT_EQ(mManager->GetSetId("GLOBAL.package"), 0x7fd46cd0u);
    EXPECT_EQ(mManager->GetSetId("Objects.package"), 0x6f000001u);
    EXPECT_EQ(mManager->GetSetId("OBJECTS.files"), 0x6f000001u);
    EXPECT_EQ(mManager->GetSetId("objects_extra.package"), 0x6f000002u);
    EXPECT_EQ(mManager->GetSetId("objects"), 0x6f000001u);
}

TEST_F(DiscoveryTest, UserDataScanFindsEveryPackageAndSkipsFilteredFolders) {
    MakeUserData();
    StartManager();
    // The filter has to be in place before the scan it should affect. It is given in capitals
    // while the folder is "Lots", so the match must ignore case; Lot1.package is then the one
    // package missing from the names.
    mManager->AddFolderFilter(kNQCategoryUserData, "LOTS");
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    EXPECT_EQ(RegisteredNames(), (std::set<std::string>{"Chair.package", "Lamp.PACKAGE"}));
    EXPECT_EQ(mManager->GetEntryCount(1), 2u);
    const uint32_t chairSet = mManager->GetSetId("chair");
    // Chair.package holds "chair", so 'c' shows that the key led to that package's record.
    EXPECT_EQ(ValueOf({kOBJD, chairSet, 1}), 'c') << "stored local groups read as the set's id";
    cKRAutoRef<cIKRResKeyMapper> mapper;
    cKRAutoRef<cIKRDBSegment> segment;
    ASSERT_TRUE(mManager->FindSegmentForKey({kOBJD, chairSet, 1}, segment.Receive()));
    // The mapper is asked of the segment itself: it carries the origin and the group that the scan
    // gave this package.
    ASSERT_TRUE(segment->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid()));
    EXPECT_EQ(mapper->GetMode(), kNQOriginUserData);
    EXPECT_EQ(mapper->GetGroup(), chairSet);
    // The folder is replaced by its macro, and the rest is lowered in case and given forward
    // slashes, so spellings of one path that differ only in these ways become the same text.
    EXPECT_EQ(mManager->MacroPath(cKRString(Program("User\\Downloads\\Chair.package"))),
              "%UserDataDir%/downloads/chair.package");
}

// A link back into the tree is not followed: each package is found once, by its real path.
TEST_F(DiscoveryTest, LinkLoopsAreNotFollowed) {
    // Both links lead back to User/Downloads: ".." is resolved from the folder "deep", and "."
    // from Downloads itself. A scan that followed either would meet the same packages again below
    // the link, and then the link again.
    const struct {
        const char* link;
        const char* target;  // relative to the link's folder
    } cases[] = {{"User/Downloads/deep/up", ".."}, {"User/Downloads/selfdir", "."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        MakeUserData();
        std::filesystem::create_directory_symlink(c.target, Host(c.link));
        StartManager();
        ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
        // The segments are counted besides comparing names, because RegisteredNames() returns a
        // set and would hide a package registered twice under two paths.
        EXPECT_EQ(mManager->GetRegisteredSegments().size(), 3u);
        EXPECT_EQ(mManager->GetEntryCount(1), 3u);
        EXPECT_EQ(RegisteredNames(), (std::set<std::string>{"Chair.package", "Lamp.PACKAGE", "Lot1.package"}));
        StopManager();
        // Removes the link itself, not the folder it points to, so the next case starts with its
        // own link as the only one. The manager is stopped first, so that no run spans the change.
        std::filesystem::remove(Host(c.link));
    }
}

// Compares all files of the tree before and after a complete run, by content and by time. The
// snapshot is taken before the manager starts, so files the run itself creates, such as
// Groups.cache, are not in it and may appear.
TEST_F(DiscoveryTest, AScanLeavesEveryPackageUnchanged) {
    MakeUserData();
    // Someone's damaged and empty content is neither reset nor given a header.
    std::ofstream(Host("User/Downloads/Empty.package"));
    // Starts with the letters of a package header but goes on with 200 equal filler bytes, so it
    // gets past a check of the first four bytes alone. Binary mode keeps the bytes as given.
    std::ofstream(Host("User/Downloads/Broken.package"), std::ios::binary) << "DBPF" << std::string(200, '\x7f');
    namespace fs = std::filesystem;
    // All files are dated two days back. A file rewritten with the very same bytes would pass the
    // content check, but its time would jump to the present and give it away.
    const fs::file_time_type past = fs::file_time_type::clock::now() - std::chrono::hours(48);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> before;
    for (const auto& entry : fs::recursive_directory_iterator(mRoot.Host())) {
        if (!entry.is_regular_file()) continue;
        fs::last_write_time(entry.path(), past);
        before.emplace_back(entry.path().string(), HostBytes(entry.path().string()));
    }
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    // Shows that the scan really opened and read packages; without it the comparison below would
    // also pass for a scan that did nothing.
    ASSERT_TRUE(mManager->HasRecord({kOBJD, mManager->GetSetId("lamp"), 2}));
    // Stopping comes before the comparison, so that anything written at shutdown is seen too.
    StopManager();
    for (const auto& [path, bytes] : before) {
        EXPECT_EQ(HostBytes(path), bytes) << path;
        EXPECT_EQ(fs::last_write_time(path), past) << path;
    }
    // Looks for new files as well, which the snapshot cannot show: no file may have been set aside
    // under the extension ".damaged".
    for (const auto& entry : fs::recursive_directory_iterator(mRoot.Host()))
        EXPECT_NE(entry.path().extension(), ".damaged") << entry.path();
}

// Every way a package comes into the manager opens it only for reading, though the disk
// would let it be written: a fault while browsing must not be able to damage someone's
// content. A save reopens it for writing.
TEST_F(DiscoveryTest, RegisteredPackagesAreOpenedOnlyForReading) {
    MakeUserData();
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    // Lies outside the user folder and is written only after the scan, so AddPackageFile is the
    // only way it can have come in.
    const cKRString lone(Program("Lone.package"));
    ASSERT_TRUE(WritePackage(lone.CStr(), {{{kOBJD, kLocal, 4}, Text("lone")}}));
    ASSERT_TRUE(mManager->AddPackageFile(lone));
    struct sCase {
        const char* how;
        std::string path;
        bool addAgainAtFront;
    };
    // One case for each way into the manager. The third takes a package the scan has already
    // registered, closes it and adds it again at the front, so that adding it has to open it anew.
    const sCase cases[] = {{"found by the scan", Program("User\\Lots\\Lot1.package"), false},
                           {"added as a file", lone.CStr(), false},
                           {"added at the front again", Program("User\\Downloads\\Chair.package"), true}};
    for (const sCase& c : cases) {
        // A precondition: the disk allows writing, so a segment that is not open for writing
        // reflects how it was opened and not the file's attributes.
        ASSERT_TRUE(KRCheckFileAttributes(cKRString(c.path.c_str()), kKRFileAttrWritable)) << c.how;
        cKRAutoRef<cIKRDBSegment> segment;
        ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(c.path.c_str()), segment.Receive())) << c.how;
        if (c.addAgainAtFront) {
            segment->Close();
            ASSERT_TRUE(mManager->AddSegmentFront(segment)) << c.how;
        }
        // Listing the keys makes the segment read its package. IsOpen is checked along with
        // IsOpenForWrite because a closed segment would also report that it is not open for
        // writing.
        cKRResKeyList keys;
        segment->GetRecordKeys(&keys, nullptr);
        EXPECT_FALSE(keys.empty()) << c.how;
        EXPECT_TRUE(segment->IsOpen()) << c.how;
        EXPECT_FALSE(segment->IsOpenForWrite()) << c.how;
        EXPECT_TRUE(mManager->CanWriteSegment(segment)) << c.how << ": still offered for saving";
    }
    cKRAutoRef<cIKRDBSegment> chair;
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program("User\\Downloads\\Chair.package")), chair.Receive()));
    // Instance 8 is not a record of Chair.package, which holds only instance 1. The test needs
    // nothing but a change to save, and a name can be set without the resource being there.
    const cKRResKey key{kOBJD, mManager->GetSetId("chair"), 8};
    ASSERT_TRUE(mManager->SetResourceName(chair, key, cKRString("Green chair")));
    ASSERT_TRUE(mManager->SaveResourceNames(chair));
    EXPECT_TRUE(chair->IsOpenForWrite()) << "saving reopens the package for writing";
}

// Follows the group lists through four runs over the same three packages. The first computes 3
// lists, the second reuses 3 and computes none, the third computes 1 because one package has a new
// time, and the fourth again computes none. Each run is stopped before the cache file is examined
// or the next run starts, so that the file on disk is what the next run gets.
TEST_F(DiscoveryTest, WarmScanReusesGroupListsUntilAPackageChanges) {
    MakeUserData();
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    EXPECT_EQ(mManager->GetGroupListsComputed(), 3u);
    StopManager();
    ASSERT_TRUE(std::filesystem::exists(Host("User/Groups.cache")));
    {
        cKRAutoRef<cKRDBSegmentPackedFile> cache(OpenSegment(cKRString(Program("User\\Groups.cache")), false));
        ASSERT_TRUE(cache);
        // The same key is used by the tests that overwrite the cache: it is the one record in
        // which the lists are kept.
        EXPECT_FALSE(cache->IsCompressed({0x54535053, 1, 1, 0})) << "the cache is stored as it is";
        cache->Close();
        cache->Release();
    }
    // Dated back, so that a rewrite shows in its time.
    const auto dated = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(Host("User/Groups.cache"), dated);
    const std::vector<uint8_t> written = HostBytes(Host("User/Groups.cache"));

    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    EXPECT_EQ(mManager->GetGroupListsComputed(), 0u) << "nothing is listed for unchanged packages";
    EXPECT_EQ(mManager->GetGroupListsReused(), 3u);
    EXPECT_TRUE(mManager->HasRecord({kOBJD, mManager->GetSetId("chair"), 1}));
    StopManager();
    EXPECT_EQ(std::filesystem::last_write_time(Host("User/Groups.cache")), dated)
        << "a scan that changed no list leaves the file alone";
    EXPECT_EQ(HostBytes(Host("User/Groups.cache")), written);

    // Only the time changes and the content stays, so the new time alone must be enough to have
    // the package listed again. An hour ahead differs from the recorded time however coarse the
    // file system's clock is.
    std::filesystem::last_write_time(Host("User/Downloads/Chair.package"),
                                      std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    EXPECT_EQ(mManager->GetGroupListsComputed(), 1u) << "the touched package is listed again";
    StopManager();
    EXPECT_NE(std::filesystem::last_write_time(Host("User/Groups.cache")), dated) << "the new list is written";

    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    EXPECT_EQ(mManager->GetGroupListsComputed(), 0u) << "the next scan finds the touched package's new list";
}

// A package that cannot be read is read again when its file changes, not for every group
// whose index is built; once it reads, its keys are found.
TEST_F(DiscoveryTest, UnreadablePackageIsReadAgainOnlyOnceItChanges) {
    MakeUserData();
    const std::string broken = Host("User/Downloads/Broken.package");
    std::ofstream(broken) << "not a package at all";
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    EXPECT_EQ(mManager->GetGroupListsFailed(), 1u);
    // Each group is new to the manager, so each lookup has to build an index. The failure count
    // must still be 1 afterwards: a package remembered as unreadable is not tried again while its
    // file stays the same.
    for (uint32_t group : {0x7f000101u, 0x7f000102u, 0x7f000103u}) EXPECT_FALSE(mManager->HasRecord({kOBJD, group, 1}));
    EXPECT_EQ(mManager->GetGroupListsFailed(), 1u) << "each group's index asked the damaged package again";

    const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
    std::filesystem::last_write_time(broken, later);
    // Uses a fourth group, because the three above have been looked up already and might be
    // answered without building an index. The file is still no package, so the new attempt fails
    // and raises the count from 1 to 2.
    EXPECT_FALSE(mManager->HasRecord({kOBJD, 0x7f000104u, 1}));
    EXPECT_EQ(mManager->GetGroupListsFailed(), 2u) << "the changed file is read again";

    ASSERT_TRUE(WritePackage(Program("User\\Downloads\\Broken.package"), {{{kOBJD, kLocal, 5}, Text("mended")}}));
    // Writing the package set its time to the present, which is before the time the manager last
    // saw. It is moved to one hour past that one, so the file is plainly newer and is read once
    // more.
    std::filesystem::last_write_time(broken, later + std::chrono::hours(1));
    EXPECT_TRUE(mManager->HasRecord({kOBJD, mManager->GetSetId("broken"), 5}));
    EXPECT_EQ(mManager->GetGroupListsFailed(), 2u);
}

// A start scans twice: the second scan takes the cache as it is then, rewritten by another
// run in between or not.
TEST_F(DiscoveryTest, EachScanOfAStartReadsTheGroupsCacheAsItIsThen) {
    MakeUserData();
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    StopManager();
    const std::vector<uint8_t> written = HostBytes(Host("User/Groups.cache"));
    // The order matters. The unchanged case comes first, while the file still equals the bytes
    // saved above; the rewritten case comes last, so that the final start can check what that run
    // left on disk.
    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "rewritten between the scans" : "unchanged");
        StartManager();
        ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
        EXPECT_EQ(mManager->GetGroupListsReused(), 3u);
        if (rewritten) {
            // Another run's file: the same entries with every list emptied.
            cKRAutoRef<cKRDBSegmentPackedFile> cache(OpenSegment(cKRString(Program("User\\Groups.cache")), true));
            ASSERT_TRUE(cache);
            // Two words, 8 bytes in all. The second is the number of entries, here 0, so the next
            // scan finds no list that it could take from the cache.
            const uint32_t none[] = {5, 0};
            ASSERT_TRUE(cache->WriteRecord({0x54535053, 1, 1, 0}, none, sizeof none));
            // Closed before the second scan, so that the scan reads a finished file.
            ASSERT_TRUE(cache->Close());
            cache->Release();
        }
        ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
        // The counters add up over both scans of a start. With the cache unchanged each scan
        // reuses 3 lists, which makes 6 reused and 0 computed. With the emptied cache the second
        // scan reuses nothing: the count stays at 3 and 3 lists are computed.
        EXPECT_EQ(mManager->GetGroupListsReused(), rewritten ? 3u : 6u);
        EXPECT_EQ(mManager->GetGroupListsComputed(), rewritten ? 3u : 0u);
        EXPECT_TRUE(mManager->HasRecord({kOBJD, mManager->GetSetId("lamp"), 2}));
        StopManager();
        if (!rewritten) {
            EXPECT_EQ(HostBytes(Host("User/Groups.cache")), written) << "left as it was";
        }
    }
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    EXPECT_EQ(mManager->GetGroupListsReused(), 3u) << "the lists computed again were written";
}

TEST_F(DiscoveryTest, DamagedGroupsCacheIsRebuilt) {
    MakeUserData();
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    StopManager();
    // Rewrite the record with an entry count far beyond its bytes.
    {
        cKRAutoRef<cKRDBSegmentPackedFile> cache(OpenSegment(cKRString(Program("User\\Groups.cache")), true));
        ASSERT_TRUE(cache);
        // The second word claims 0x7fffffff entries although the record ends right after it. A
        // reader has to check the count against the record's size before using it; here it must
        // drop the cache and compute all three lists again, as if there were none.
        const uint32_t bogus[] = {5, 0x7fffffff};
        ASSERT_TRUE(cache->WriteRecord({0x54535053, 1, 1, 0}, bogus, sizeof bogus));
        ASSERT_TRUE(cache->Close());
        cache->Release();
    }
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    EXPECT_EQ(mManager->GetGroupListsComputed(), 3u);
    EXPECT_TRUE(mManager->HasRecord({kOBJD, mManager->GetSetId("lamp"), 2}));
}

// Shows how a package can name sets other than by its file name. The text of an NREF record names
// the group the record is stored in, so "shelf" becomes 0x12345678, whatever the case it is asked
// in. A GLOB record carries its name behind the first 64 bytes, so one of exactly 64 bytes has
// none.
TEST_F(DiscoveryTest, PackageNamesItsSetsInNameRecords) {
    mApp->Set(kObjectsFolder, {Folder("Game\\Objects") + "\\"});
    std::vector<uint8_t> glob64(64, 'g'), glob70 = NamedRecord("", Text("sweet"));
    glob70.push_back(0);  // 64 + "sweet" + NUL: 70 bytes whose last byte is 0
    ASSERT_EQ(glob70.size(), 70u);
    ASSERT_TRUE(WritePackage(Program("Game\\Objects\\objects.package"),
                             {{{kNREF, 0x12345678, 1}, Text("shelf")},
                              {{kGLOB, kLocal, 1}, glob64},
                              {{kGLOB, kLocal, 2}, glob70}}));
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryObjects));
    EXPECT_EQ(mManager->GetSetId("Shelf"), 0x12345678u);
    EXPECT_EQ(mManager->GetSetId("sweet") & 0xff000000u, 0x7f000000u);
    // No record here mentions this name, yet its id lies in the 0x7f range. The last name gets an
    // ordinary 0x6f id, which is how a set that nothing has declared looks.
    EXPECT_EQ(mManager->GetSetId("PersonGlobals") & 0xff000000u, 0x7f000000u);
    EXPECT_EQ(mManager->GetSetId("gggg") & 0xff000000u, 0x6f000000u) << "a 64-byte GLOB names nothing";
}

TEST_F(DiscoveryTest, FirstFolderOfAListAndLooseSegmentsAnswerFirst) {
    // Two folders under one id, in order of preference. Both hold a uitext.package and so share
    // the set id and the key, and only the first letter, 'p' or 'b', tells which one answered.
    mApp->Set(kTextFolder, {Folder("Pack\\Text") + "\\", Folder("Base\\Text") + "\\"});
    ASSERT_TRUE(WritePackage(Program("Pack\\Text\\uitext.package"), {{{kOBJD, kLocal, 7}, Text("pack")}}));
    ASSERT_TRUE(WritePackage(Program("Base\\Text\\uitext.package"), {{{kOBJD, kLocal, 7}, Text("base")}}));
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryText));
    const cKRResKey key{kOBJD, mManager->GetSetId("uitext"), 7};
    EXPECT_EQ(ValueOf(key), 'p') << "the first path of a list is registered last and wins";

    // A segment that is not a packed file (a folder of loose files) comes before packages.
    cKRAutoRef<MemorySegment> loose(new MemorySegment);
    const uint8_t value = 'l';
    ASSERT_TRUE(loose->WriteRecord(key, &value, 1));
    // Added at the back, behind both packages, and still expected to answer first: the kind of
    // segment decides here, not the place where it was added. RefreshSegment follows because the
    // record was written before the manager knew the segment.
    ASSERT_TRUE(mManager->AddSegmentBack(loose));
    ASSERT_TRUE(mManager->RefreshSegment(loose));
    cKRAutoRef<cIKRDBSegment> found;
    ASSERT_TRUE(mManager->FindSegmentForKey(key, found.Receive()));
    // The cast turns the loose segment into the interface type that the lookup returns, so that
    // both sides compare the same base pointer.
    EXPECT_EQ(found.Get(), static_cast<cIKRDBSegment*>(loose.Get()));
    mManager->RemoveSegment(loose);
}

// Both packages belong to the set "talk", since a name ends at its first dot. Instance 301 is
// stored in talk.package, which scores 4 against 3; instance 5 is in neither, and the scores are 1
// and 0. A key of another group scores 0 even on the normal package. OpenInBestGroupSegment must
// agree with these numbers and pick the normal package for 301.
TEST_F(DiscoveryTest, ScoresPreferTheSegmentThatHoldsTheKeyAndStringPackagesForSharedSets) {
    mApp->Set(kNQDirUserData, {Folder("User") + "\\"});
    constexpr uint32_t kSTRS = 0x53545223;
    ASSERT_TRUE(WritePackage(Program("User\\talk.package"), {{{kSTRS, kLocal, 301}, Text("x")}}));
    ASSERT_TRUE(WritePackage(Program("User\\talk.string.package"), {{{kSTRS, kLocal, 9}, Text("y")}}));
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    const uint32_t set = mManager->GetSetId("talk");
    cKRAutoRef<cIKRDBSegment> normal, strings;
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program("User\\talk.package")), normal.Receive()));
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program("User\\talk.string.package")), strings.Receive()));
    EXPECT_EQ(mManager->ScoreSegmentForKey(strings, {kSTRS, set, 301}), 3);
    EXPECT_EQ(mManager->ScoreSegmentForKey(normal, {kSTRS, set, 301}), 4);
    EXPECT_EQ(mManager->ScoreSegmentForKey(strings, {kSTRS, set, 5}), 0);
    EXPECT_EQ(mManager->ScoreSegmentForKey(normal, {kSTRS, set, 5}), 1);
    EXPECT_EQ(mManager->ScoreSegmentForKey(normal, {kSTRS, 0x1234, 5}), 0) << "another group";
    cKRAutoRef<cIKRDBSegment> best;
    ASSERT_TRUE(mManager->OpenInBestGroupSegment({kSTRS, set, 301}, cIKRDBSegment::kIID, best.ReceiveVoid()));
    EXPECT_EQ(best.Get(), normal.Get());
}

}  // namespace

namespace {

// Holding the segment lock makes the timing certain: the worker cannot get through its work, so
// the second request surely meets a running worker and the count of finished runs is surely still
// 0.
TEST_F(DiscoveryTest, BackgroundOpeningRunsOneWorkerAndFiltersTheUserFolders) {
    MakeUserData();
    Folder("User\\Characters");
    ASSERT_TRUE(WritePackage(Program("User\\Characters\\Sim.package"), {{{kOBJD, kLocal, 4}, Text("sim")}}));
    constexpr uint32_t kSoundFolder = 0xccbe1c05;
    mApp->Set(kSoundFolder, {Folder("Game\\Sound") + "\\"});
    ASSERT_TRUE(WritePackage(Program("Game\\Sound\\uitext.package"), {{{kOBJD, kLocal, 7}, Text("text")}}));
    StartManager();
    mManager->WaitForBackgroundOpen();  // never started: returns at once

    // While this thread holds the segment lock the worker cannot finish.
    ASSERT_TRUE(mManager->Lock());
    ASSERT_TRUE(mManager->OpenResourcesInBackground());
    EXPECT_TRUE(mManager->OpenResourcesInBackground()) << "the running worker answers";
    EXPECT_EQ(mManager->GetBackgroundRuns(), 0u);
    // The lock must be given back before waiting. The worker needs it to finish, so waiting while
    // still holding it would not end.
    ASSERT_TRUE(mManager->Unlock());
    mManager->WaitForBackgroundOpen();
    EXPECT_EQ(mManager->GetBackgroundRuns(), 1u) << "one worker ran the body once";
    EXPECT_TRUE(mManager->HasRecord({kOBJD, mManager->GetSetId("uitext"), 7}));
    EXPECT_FALSE(mManager->HasRecord({kOBJD, mManager->GetSetId("chair"), 1})) << "the user folder is not scanned";

    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    // uitext.package is still there from the background run; the user scan adds only the other
    // two. Sim.package lies directly in a filtered folder and Lot1.package in the other, and no
    // AddFolderFilter call was made here, so the background opening must have set the filters.
    EXPECT_EQ(RegisteredNames(), (std::set<std::string>{"Chair.package", "Lamp.PACKAGE", "uitext.package"}))
        << "Characters and Lots are skipped at any depth";
}

}  // namespace

namespace {

// The two packages called set.package hold three records but only two different keys, as instance
// 1 is in both. The listing must give 2, for the whole group as well as for its one type.
TEST_F(DiscoveryTest, GroupKeysAreListedOnceAndCopiesKeepCompression) {
    mApp->Set(kNQDirUserData, {Folder("User") + "\\"});
    Folder("User\\a");
    Folder("User\\b");
    // 4096 equal bytes, which a compressor can shrink, so the question whether the copy keeps the
    // source's form has a point.
    const std::vector<uint8_t> big(4096, 'z');
    ASSERT_TRUE(WritePackage(Program("User\\a\\set.package"), {{{kOBJD, kLocal, 1}, big}, {{kOBJD, kLocal, 2}, Text("a")}}));
    ASSERT_TRUE(WritePackage(Program("User\\b\\set.package"), {{{kOBJD, kLocal, 1}, Text("b")}}));
    ASSERT_TRUE(WritePackage(Program("User\\other.package"), {{{kOBJD, kLocal, 9}, Text("o")}}));
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    const uint32_t set = mManager->GetSetId("set");
    cKRResKeyList keys;
    EXPECT_EQ(mManager->ListGroupKeys(keys, set), 2u) << "a key held by two packages is listed once";
    keys.clear();
    EXPECT_EQ(mManager->ListGroupTypeKeys(keys, set, kOBJD), 2u);
    // The list is passed as the previous call left it; what is checked is the returned count,
    // which covers only the keys this call found.
    EXPECT_EQ(mManager->ListGroupKeys(keys, 0x12345678), 0u) << "a group without segments lists nothing";

    cKRAutoRef<cIKRDBSegment> from, to;
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program("User\\a\\set.package")), from.Receive()));
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program("User\\other.package")), to.Receive()));
    const cKRResKey source{kOBJD, set, 1}, target{kOBJD, mManager->GetSetId("other"), 5};
    ASSERT_TRUE(mManager->CopyRecord(source, from, target, to));
    cKRAutoRef<cIKRDBSegmentPackedFile> packedFrom, packedTo;
    ASSERT_TRUE(from->QueryInterface(cIKRDBSegmentPackedFile::kIID, packedFrom.ReceiveVoid()));
    ASSERT_TRUE(to->QueryInterface(cIKRDBSegmentPackedFile::kIID, packedTo.ReceiveVoid()));
    // Compares the two states with each other and not with a fixed answer, so the test holds
    // whether or not WritePackage compressed the record. The content is checked apart from that,
    // through a normal read.
    EXPECT_EQ(packedTo->IsCompressed(target), packedFrom->IsCompressed(source));
    EXPECT_EQ(ReadWhole(to, target), big);
}

}  // namespace

namespace {

// ".files" folders and "Thumbnails" become directory-of-files segments: the first in its
// set with the types its file extensions name, the second in the resource-folder group
// with the resource-folder extensions.
TEST_F(DiscoveryTest, FoldersOfFilesBecomeDirectorySegments) {
    mApp->Set(kNQDirUserData, {Folder("User") + "\\"});
    Folder("User\\Talk.files");
    Folder("User\\Lots\\Thumbnails");
    constexpr uint32_t kSTRS = 0x53545223, kShape = 0x25232b11, kHexType = 0x1234abcd;
    // The file's name gives the key: 00000081 is the instance in hex, and the extension is the
    // type, either a known one such as STR_ or, as in the next file, the type number written in
    // hex. The three contents begin with different letters, so ValueOf() can tell them apart.
    std::ofstream(Host("User/Talk.files/00000081.STR_")) << "hello";
    std::ofstream(Host("User/Talk.files/00000082.1234abcd")) << "typed by number";
    std::ofstream(Host("User/Lots/Thumbnails/00000005.5sc")) << "shape";
    ASSERT_TRUE(WritePackage(Program("User\\Lots\\Lot1.package"), {{{kOBJD, kLocal, 3}, Text("lot")}}));
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    // One entry of each kind: Lot1.package, the folder Talk.files and the folder Thumbnails. The
    // files inside the two folders are records and are not counted as entries.
    EXPECT_EQ(mManager->GetEntryCount(kNQKindPackage), 1u);
    EXPECT_EQ(mManager->GetEntryCount(kNQKindFilesFolder), 1u);
    EXPECT_EQ(mManager->GetEntryCount(kNQKindResourceFolder), 1u);
    const uint32_t talk = mManager->GetSetId("talk");
    EXPECT_EQ(ValueOf({kSTRS, talk, 0x81}), 'h');
    EXPECT_EQ(ValueOf({kHexType, talk, 0x82}), 't');
    EXPECT_EQ(ValueOf({kShape, kNQResourceFolderGroup, 5}), 's');
    cKRResKeyList keys;
    EXPECT_EQ(mManager->ListGroupTypeKeys(keys, kNQResourceFolderGroup, kShape), 1u)
        << "resource-folder keys are indexed by type too";

    EXPECT_TRUE(mManager->IsSetPresent(cKRString(), "talk", kNQKindFilesFolder));
    // Asked with the folder's path without a closing backslash, while FindSegmentByPath below is
    // given one.
    EXPECT_TRUE(mManager->IsSetPresent(cKRString(Program("User\\Talk.files")), "talk", kNQKindFilesFolder));
    EXPECT_FALSE(mManager->IsSetPresent(cKRString(), "talk", kNQKindPackage)) << "no package holds the set";
    EXPECT_TRUE(mManager->IsSetPresent(cKRString(), "", kNQKindResourceFolder));
    cKRAutoRef<cIKRDBSegment> folder;
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program("User\\Talk.files\\")), folder.Receive()));
    EXPECT_TRUE(mManager->CanWriteSegment(folder));

    // A warm scan carries the folders over without listing them again.
    StopManager();
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    EXPECT_EQ(mManager->GetGroupListsComputed(), 0u);
    // The folder's records must still be readable although nothing was listed in this run, so the
    // list taken from the cache has to lead to the right segment.
    EXPECT_EQ(ValueOf({kSTRS, mManager->GetSetId("talk"), 0x81}), 'h');
}

}  // namespace

namespace {

// Packages and folders are made where they are missing and handed out again once made.
TEST_F(DiscoveryTest, OpenPackageMakesAndReusesSegmentsOfEachKind) {
    const std::string user = Folder("User") + "\\";
    mApp->Set(kNQDirUserData, {user});
    StartManager();
    cKRAutoRef<cIKRDBSegment> made, again;
    // Asks for a package that is not on disk. The segment comes back ready for writing, as the
    // record written next shows, and the file exists as soon as the call returns.
    ASSERT_TRUE(mManager->OpenPackage(cIKRDBSegment::kIID, made.ReceiveVoid(), kNQOriginUserData, cKRString(user),
                                      cKRString("made"), kNQKindPackage, true));
    EXPECT_TRUE(std::filesystem::exists(Host("User/made.package")));
    const cKRResKey key{kOBJD, mManager->GetSetId("made"), 1};
    ASSERT_TRUE(made->WriteRecord(key, "m", 1));
    ASSERT_TRUE(made->Flush());
    // The kind is 0 this time, so the call does not say what it wants, and the package registered
    // under that name is found. Comparing pointers shows that it is the same segment and not a
    // second one on the same file.
    ASSERT_TRUE(mManager->OpenPackage(cIKRDBSegment::kIID, again.ReceiveVoid(), kNQOriginUserData, cKRString(user),
                                      cKRString("made"), 0, true));
    EXPECT_EQ(again.Get(), made.Get()) << "a registered package is handed out again";
    EXPECT_TRUE(mManager->HasRecord(key));

    cKRAutoRef<cIKRPersistDBSegment> folder;
    ASSERT_TRUE(mManager->OpenPackage(cIKRPersistDBSegment::kIID, folder.ReceiveVoid(), kNQOriginUserData,
                                      cKRString(user), cKRString("loose"), kNQKindFilesFolder, true));
    EXPECT_TRUE(std::filesystem::is_directory(Host("User/loose.files")));
    cKRAutoRef<cIKRDBSegmentPackedFile> packed;
    // The one call here with false as its last argument. A resource folder is asked for, but the
    // segment that comes back answers the packed-file interface, which the test demands by asking
    // for that interface id.
    ASSERT_TRUE(mManager->OpenPackage(cIKRDBSegmentPackedFile::kIID, packed.ReceiveVoid(), kNQOriginUserData,
                                      cKRString(user), cKRString("res"), kNQKindResourceFolder, false))
        << "with the default kind 1 a resource folder is made a package";
    cKRAutoRef<cIKRDBSegment> none;
    // 4 is not one of the kinds that can be made, so the call must fail even though its last
    // argument would allow making something.
    EXPECT_FALSE(mManager->OpenPackage(cIKRDBSegment::kIID, none.ReceiveVoid(), kNQOriginUserData, cKRString(user),
                                       cKRString("odd"), 4, true));
}

}  // namespace

namespace {

// Names set on a package's resources are saved into it and read back by the next run; a
// folder names a resource by its file; a damaged name map is not read.
TEST_F(DiscoveryTest, ResourceNamesAreStoredInThePackage) {
    mApp->Set(kNQDirUserData, {Folder("User") + "\\"});
    Folder("User\\Talk.files");
    std::ofstream(Host("User/Talk.files/00000081.STR_")) << "hello";
    ASSERT_TRUE(WritePackage(Program("User\\named.package"), {{{kOBJD, kLocal, 1}, Text("x")}}));
    // A name map whose first four bytes read, in little-endian order, as 0x7fffffff while only two
    // more bytes follow. Its instance is kOBJD, the type for which the test later tries to set a
    // name.
    ASSERT_TRUE(WritePackage(Program("User\\damaged.package"),
                             {{{0x4e6d6150, 0x52737256, kOBJD}, std::vector<uint8_t>{0xff, 0xff, 0xff, 0x7f, 0, 0}}}));
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    const cKRResKey key{kOBJD, mManager->GetSetId("named"), 1};
    cKRAutoRef<cIKRDBSegment> named;
    ASSERT_TRUE(mManager->FindSegmentForKey(key, named.Receive()));
    cKRString name;
    EXPECT_FALSE(mManager->GetResourceName(named, key, name)) << "no name yet";
    ASSERT_TRUE(mManager->SetResourceName(named, key, cKRString("Blue chair")));
    // A name for another type in the same group. It is saved along with the first and must survive
    // the second save, which changes only the chair's name.
    ASSERT_TRUE(mManager->SetResourceName(named, {0x53545223, key.mGroup, 7}, cKRString("Labels")));
    ASSERT_TRUE(mManager->SaveResourceNames(named));
    ASSERT_TRUE(mManager->SetResourceName(named, key, cKRString("Red chair")));
    ASSERT_TRUE(mManager->SaveResourceNames(named)) << "saved names are replaced";
    // Ends the run, so that the names read below can come only from the package on disk and not
    // from memory.
    StopManager();

    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    ASSERT_TRUE(mManager->FindSegmentForKey(key, named.Receive()));
    ASSERT_TRUE(mManager->GetResourceName(named, key, name));
    EXPECT_EQ(name.ToStdString(), "Red chair");
    ASSERT_TRUE(mManager->GetResourceName(named, {0x53545223, key.mGroup, 7}, name));
    EXPECT_EQ(name.ToStdString(), "Labels");
    // Instance 2 was given no name. The lookup must fail for it although the map for its type
    // exists and holds a name for instance 1.
    EXPECT_FALSE(mManager->GetResourceName(named, {kOBJD, key.mGroup, 2}, name));

    const cKRResKey text{0x53545223, mManager->GetSetId("talk"), 0x81};
    cKRAutoRef<cIKRDBSegment> folder, damaged;
    ASSERT_TRUE(mManager->FindSegmentForKey(text, folder.Receive()));
    ASSERT_TRUE(mManager->GetResourceName(folder, text, name));
    EXPECT_EQ(name.ToStdString(), "00000081.STR_");
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program("User\\damaged.package")), damaged.Receive()));
    // Must be refused: the map for this type could not be read, so there are no old names to which
    // the new one could be added.
    EXPECT_FALSE(mManager->SetResourceName(damaged, key, cKRString("x")));
}

// A string reference is made once, through its registered class, and then served from
// the caches.
TEST_F(DiscoveryTest, StringReferencesAreMadeOnceThenServedFromTheCaches) {
    ASSERT_TRUE(LinkStringRefClass());
    StartManager();
    const cKRResKey key{cKRStringRefResource::kCLSID, 0x7f001234, 0x81};
    cKRAutoRef<cIKRPersistResource> first, second;
    // No folder has been opened, so no segment can hold the key. The call has to make the resource
    // and give it the group and instance it was asked for.
    ASSERT_TRUE(mManager->LoadOrCreateStringRef(key, cIKRPersistResource::kIID, first.ReceiveVoid()));
    EXPECT_EQ(first->GetGroup(), key.mGroup);
    EXPECT_EQ(first->GetInstance(), key.mInstance);
    EXPECT_TRUE(mManager->IsCached(key));
    ASSERT_TRUE(mManager->LoadOrCreateStringRef(key, cIKRPersistResource::kIID, second.ReceiveVoid()));
    // The same pointer, not just an equal resource: a second object for one key would not share
    // changes with the first.
    EXPECT_EQ(second.Get(), first.Get());
}

}  // namespace

namespace {

// A segment in a batch whose commit fails, to make a save fail after others succeeded.
class FailingBatch final : public cINQPersistDBSegment {
public:
    // Answers two interface ids and refuses all others, so code that asks this object for a
    // segment interface must go through GetSegment().
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cINQPersistDBSegment::kIID) return false;
        return KRAnswerInterface<cINQPersistDBSegment>(this, out);
    }
    uint32_t AddRef() override { return ++mRefs; }
    // Counts down but deletes nothing, and the count starts at 1 for the stack variable itself.
    // The object must therefore outlive every reference handed out, which it does by being
    // declared in the loop body around the save.
    uint32_t Release() override { return --mRefs; }  // lives on the test's stack
    cIKRDBSegment* GetSegment() override { return mSegment; }
    bool BeginBatch() override { return true; }
    bool IsInBatch() override { return mInBatch; }
    // Reports unsaved changes and, through mInBatch, an open batch from the start, so a save has a
    // reason to commit it and runs into the failing CommitBatch.
    bool IsClean() override { return false; }
    bool CommitBatch() override { return false; }
    // Counts the calls, so the test can see that a failed save also cleans up the segment that
    // failed.
    bool DiscardBatch(bool) override {
        mInBatch = false;
        ++discards;
        return true;
    }
    void SetDeleteWhenEmpty(bool) override {}
    int discards = 0;

private:
    uint32_t mRefs = 1;
    bool mInBatch = true;
    // A real segment in memory, so that GetSegment() has something to return.
    cKRAutoRef<MemorySegment> mSegment{new MemorySegment};
};

// When one segment of a save fails, a package already committed is put back as it was,
// byte for byte, and reads its old records again; without a backup the commit stays.
TEST_F(DiscoveryTest, SaveSegmentsPutsBackTheBackupWhenASaveFails) {
    mApp->Set(kNQDirUserData, {Folder("User") + "\\"});
    ASSERT_TRUE(WritePackage(Program("User\\kept.package"), {{{kOBJD, kLocal, 1}, Text("old")}}));
    const std::vector<uint8_t> original = HostBytes(Host("User/kept.package"));
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    cKRAutoRef<cIKRDBSegment> segment;
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program("User\\kept.package")), segment.Receive()));
    cKRAutoRef<cINQPersistDBSegment> kept;
    ASSERT_TRUE(segment->QueryInterface(cINQPersistDBSegment::kIID, kept.ReceiveVoid()));
    const cKRResKey key{kOBJD, mManager->GetSetId("kept"), 1};
    // The case with a backup must come first. It puts the old file back, so the second case starts
    // from the same content; the second leaves the new records in place, and after it the
    // comparison with the original would no longer fit.
    for (bool backup : {true, false}) {
        FailingBatch failing;
        // The scan opened the package only for reading, so it is closed and opened again for
        // writing before records are written.
        segment->Close();
        ASSERT_TRUE(segment->Open(true, true));
        ASSERT_TRUE(mManager->CheckSegments({kept.Get()}));
        ASSERT_TRUE(segment->WriteRecord(key, "new", 3));
        ASSERT_TRUE(segment->WriteRecord({kOBJD, key.mGroup, 2}, "added", 5));
        // The package stands before the failing segment, so it has been committed by the time the
        // failure comes. In the other order nothing would need to be put back.
        EXPECT_FALSE(mManager->SaveSegments({kept.Get(), &failing}, backup));
        if (backup) {
            EXPECT_EQ(failing.discards, 1);
            EXPECT_EQ(HostBytes(Host("User/kept.package")), original) << "the backup is written back";
            EXPECT_EQ(ReadWhole(segment, key), Text("old"));
            // Record 2 did not exist before the save. It must be gone as well, which shows that
            // the segment reads its index again and does not keep the one from the commit.
            EXPECT_FALSE(segment->HasRecord({kOBJD, key.mGroup, 2}));
            EXPECT_TRUE(segment->IsOpenForWrite()) << "the package is opened again for writing";
        } else {
            EXPECT_NE(HostBytes(Host("User/kept.package")), original) << "without a backup the commit stays";
            EXPECT_EQ(ReadWhole(segment, key), Text("new"));
        }
    }
}

}  // namespace

namespace {

constexpr uint32_t k3DFolder = 0xcc4368f3;
constexpr uint32_t kMaterialsFolder = 0xcdd17ed5;

// Gives an empty reference both for a null segment and for one that does not answer the mapper
// interface, so callers must check the result before using it.
cKRAutoRef<cIKRResKeyMapper> MapperOf(cIKRDBSegment* segment) {
    cKRAutoRef<cIKRResKeyMapper> mapper;
    if (segment) segment->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid());
    return mapper;
}

// Folders found in the user's folder keep their origin and set in their key mapper, like
// packages: a string folder its string type modes, and deleting the user's copy of a set
// removes the folder.
TEST_F(DiscoveryTest, FolderSegmentsKeepTheirModeAndGroup) {
    mApp->Set(kNQDirUserData, {Folder("User") + "\\"});
    Folder("User\\Talk.files");
    Folder("User\\Words.string.files");
    Folder("User\\Lots\\Thumbnails");
    std::ofstream(Host("User/Talk.files/00000081.STR_")) << "hello";
    std::ofstream(Host("User/Words.string.files/00000082.STR_")) << "words";
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryUserData));
    struct Case {
        const char* path;
        uint32_t group;
    };
    // The expected groups come from the sets' names: "Words.string.files" ends at its first dot
    // and belongs to "words". Thumbnails has no set of its own and gets the shared resource-folder
    // group.
    const Case cases[] = {{"User\\Talk.files\\", mManager->GetSetId("talk")},
                          {"User\\Words.string.files\\", mManager->GetSetId("words")},
                          {"User\\Lots\\Thumbnails\\", kNQResourceFolderGroup}};
    for (const Case& c : cases) {
        cKRAutoRef<cIKRDBSegment> folder;
        ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program(c.path)), folder.Receive())) << c.path;
        cKRAutoRef<cINQPersistDBSegment> batches;
        // Folders must answer this interface too, because SaveSegments takes its segments through
        // it.
        EXPECT_TRUE(folder->QueryInterface(cINQPersistDBSegment::kIID, batches.ReceiveVoid())) << c.path;
        cKRAutoRef<cIKRResKeyMapper> mapper = MapperOf(folder);
        ASSERT_TRUE(mapper) << c.path;
        EXPECT_EQ(mapper->GetMode(), kNQOriginUserData) << c.path;
        EXPECT_EQ(mapper->GetGroup(), c.group) << c.path;
    }
    cKRAutoRef<cIKRDBSegment> words;
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program("User\\Words.string.files\\")), words.Receive()));
    cKRAutoRef<cIKRResKeyMapper> wordsMapper = MapperOf(words);
    ASSERT_TRUE(wordsMapper);
    // The folder has ".string" in its name, which is what gives these two types modes of their
    // own.
    EXPECT_EQ(wordsMapper->GetTypeMode(0x53545223), 2);
    EXPECT_EQ(wordsMapper->GetTypeMode(0x43545353), 3);

    // The set is named by its folder, extension included. Both the folder on disk and the
    // manager's index have to forget it, so the record is looked up again after the deletion.
    EXPECT_TRUE(mManager->DeleteSet(cKRString("Talk.files"), true));
    EXPECT_FALSE(std::filesystem::exists(Host("User/Talk.files"))) << "the user's folder is deleted";
    EXPECT_FALSE(mManager->HasRecord({0x53545223, mManager->GetSetId("talk"), 0x81}));
}

// The local group a package gives dependent resources stored without one: 0 under a 3D
// folder, -1 (the reading resource's group) for the objects set under an "Objects/" folder
// and for bundles, else the package's own set.
TEST_F(DiscoveryTest, LocalGroupsFollowTheFolderAndName) {
    mApp->Set(kObjectsFolder, {Folder("Game\\Objects") + "\\"});
    mApp->Set(k3DFolder, {Folder("Game\\3D") + "\\"});
    Folder("Elsewhere");
    const std::string packages[] = {"Game\\Objects\\objects.package", "Game\\Objects\\chairs.package",
                                    "Elsewhere\\objects.package",     "Elsewhere\\gift.Bundle.package",
                                    "Game\\3D\\objects.package",      "Game\\3D\\shapes.bundle.package"};
    for (const std::string& package : packages)
        ASSERT_TRUE(WritePackage(Program(package), {{{kOBJD, kLocal, 1}, Text("x")}})) << package;
    StartManager();
    // Each package is added by its path and not found by a scan. This is why the mode expected
    // below is kNQOriginRegistered even for the packages that lie in the game's folders.
    for (const std::string& package : packages) ASSERT_TRUE(mManager->AddPackageFile(cKRString(Program(package))));
    const uint32_t objects = mManager->GetSetId("objects");
    // objects.package appears three times with three answers: 0xffffffff (that is -1) under
    // Game\Objects, its own set in Elsewhere, and 0 under Game\3D. The last two rows show that the
    // 3D folder outweighs both the name "objects" and the bundle ending. "gift.Bundle" is written
    // with a capital, so the ending is matched without regard to case.
    const std::pair<std::string, uint32_t> expected[] = {
        {packages[0], 0xffffffff}, {packages[1], mManager->GetSetId("chairs")},
        {packages[2], objects},    {packages[3], 0xffffffff},
        {packages[4], 0},          {packages[5], 0}};
    for (const auto& [package, group] : expected) {
        cKRAutoRef<cIKRDBSegment> segment;
        ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program(package)), segment.Receive())) << package;
        cKRAutoRef<cIKRResKeyConverter> converter;
        ASSERT_TRUE(segment->QueryInterface(cIKRResKeyConverter::kIID, converter.ReceiveVoid())) << package;
        EXPECT_EQ(converter->GetGroupValue(), group) << package;
        cKRAutoRef<cIKRResKeyMapper> mapper = MapperOf(segment);
        ASSERT_TRUE(mapper) << package;
        EXPECT_EQ(mapper->GetMode(), kNQOriginRegistered) << package;
    }
}

// Paths under the game data folder of the first product and of the second are remembered
// under their own macros; others stay as they are.
TEST_F(DiscoveryTest, MacroPathsNameEachGameDataFolder) {
    // The last argument tells the products apart. Both folders are set under the same id, and the
    // macro shows which one matched: no number for the first, a 1 for the second.
    mApp->Set(kNQDirGameData, {Folder("Base") + "\\"}, 1);
    mApp->Set(kNQDirGameData, {Folder("Pack") + "\\"}, 2);
    mApp->Set(kNQDirUserData, {Folder("User") + "\\"});
    StartManager();
    EXPECT_EQ(mManager->MacroPath(cKRString(Program("Base\\Objects\\A.package"))), "%GameDataDir%/objects/a.package");
    EXPECT_EQ(mManager->MacroPath(cKRString(Program("Pack\\Objects\\B.package"))), "%GameDataDir1%/objects/b.package");
    // The closing backslash is dropped, so a folder is remembered alike with or without it.
    EXPECT_EQ(mManager->MacroPath(cKRString(Program("User\\Talk.files\\"))), "%UserDataDir%/talk.files");
    const std::string other = Program("Other\\C.package");
    // Builds the expected text by hand: outside the known folders the path is only lowered in case
    // and given forward slashes, with no macro in front.
    std::string folded = platform::FoldedAscii(other);
    std::replace(folded.begin(), folded.end(), '\\', '/');
    EXPECT_EQ(mManager->MacroPath(cKRString(other)), folded);
}

// A folder named "Objects" is a resource folder only where a scan does not descend: in the
// materials folders; the user-data scan looks inside it for packages instead.
TEST_F(DiscoveryTest, AnObjectsFolderIsAResourceFolderOnlyInAFlatScan) {
    mApp->Set(kMaterialsFolder, {Folder("Game\\Materials") + "\\"});
    mApp->Set(kNQDirUserData, {Folder("User") + "\\"});
    Folder("Game\\Materials\\Objects");
    Folder("User\\Objects");
    std::ofstream(Host("Game/Materials/Objects/00000005.5sc")) << "shape";
    ASSERT_TRUE(WritePackage(Program("User\\Objects\\Chair.package"), {{{kOBJD, kLocal, 1}, Text("chair")}}));
    StartManager();
    // Both categories are opened in one call, so the same folder name is judged by two kinds of
    // scan in the same run. One resource folder and one package are the result: Objects under
    // Materials, and Chair.package inside Objects under User.
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryMaterials | kNQCategoryUserData));
    EXPECT_EQ(mManager->GetEntryCount(kNQKindResourceFolder), 1u);
    EXPECT_EQ(mManager->GetEntryCount(kNQKindPackage), 1u);
    EXPECT_EQ(RegisteredNames(), (std::set<std::string>{"", "Chair.package"})) << "a folder's path ends with '/'";
    cKRAutoRef<cIKRDBSegment> folder;
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(Program("Game\\Materials\\Objects\\")), folder.Receive()));
    cKRAutoRef<cIKRResKeyMapper> mapper = MapperOf(folder);
    ASSERT_TRUE(mapper);
    // The origin follows the folder the scan came from: this one lies in the game's materials, so
    // it is not marked as user data.
    EXPECT_EQ(mapper->GetMode(), kNQOriginGame);
    EXPECT_EQ(ValueOf({0x25232b11, kNQResourceFolderGroup, 5}), 's');
}

// The game mask 0xffff00ff selects every category whose nibble is set: all but the user's
// folder and the text folders (nibble 0x0000f000 is clear too).
TEST_F(DiscoveryTest, OpeningTheGameMaskLeavesOutTheUserAndTextFolders) {
    const std::pair<uint32_t, std::string> folders[] = {
        {kObjectsFolder, "Objects"}, {kMaterialsFolder, "Materials"}, {kTextFolder, "Text"},
        {0xccbe1c05, "Sound"},       {0x4e36c5a3, "Downloads"},       {kNQDirUserData, "User"}};
    std::set<std::string> game;
    for (const auto& [id, name] : folders) {
        mApp->Set(id, {Folder(name) + "\\"});
        const std::string file = name + ".package";
        ASSERT_TRUE(WritePackage(Program(name + "\\" + file), {{{kOBJD, kLocal, 1}, Text(name)}}));
        // Each folder holds one package named after it, so the registered names say directly which
        // folders were opened. Of the six, User and Text are left out, and Objects, Materials,
        // Sound and Downloads remain.
        if (id != kNQDirUserData && id != kTextFolder) game.insert(file);
    }
    StartManager();
    ASSERT_TRUE(mManager->OpenResources(kNQCategoryGame));
    EXPECT_EQ(RegisteredNames(), game);
}

}  // namespace
