/*
 * Tests how package checksums are mapped to file paths in a set of registries, the user's at index
 * 0 and the products' after it. The fixture builds a folder tree in a temporary place and tells
 * the application object where the data folders and registry files lie, which has to happen before
 * a metadata service is started. Tests then register, look up and delete through the service, and
 * often shut it down and start another to see what reached the disk. The path rules are tested
 * apart, without the service.
 */
#include "content/NQContentRegistry.h"
#include "content/NQGameDirectories.h"
#include "content/NQPackageMetadata.h"
#include "framework/com/KRApp.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "platform/tests/TempFolder.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/tests/FoldersApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using tWords = std::array<uint32_t, 4>;
constexpr tWords kFirst{0x11111111, 0x22222222, 0x33333333, 0x44444444};
constexpr tWords kSecond{0xaaaaaaaa, 0xbbbbbbbb, 0xcccccccc, 0xdddddddd};

// Sets up one user folder and two product folders, Game as product 1 and Pack as product 2. That
// makes three registries in a started service, even when none of their files exists yet.
class ContentRegistryTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // HostPath gives the form std::filesystem takes, and Program the drive-style form with
        // backslashes that the tested code is given. Both name the same place, so a file written
        // through one can be checked through the other.
        std::filesystem::create_directories(mFolder.HostPath("User/Downloads"));
        std::filesystem::create_directories(mFolder.HostPath("Game/Res"));
        std::filesystem::create_directories(mFolder.HostPath("Pack/Res"));
        mApp = new FoldersApp;
        mApp->RegisterDirectory(kNQDirIdUserData, 0, (mFolder.Program("User") + "\\").c_str(), false, kNQAllProducts);
        mApp->RegisterDirectory(kNQDirIdGameData, 0, (mFolder.Program("Game") + "\\").c_str(), false, 1);
        mApp->RegisterDirectory(kNQDirIdUserRegistry, 0, UserRegistry().c_str(), false, kNQAllProducts);
        mApp->RegisterDirectory(kNQDirIdProductRegistry, 0, mFolder.Program("Game\\Res\\ContentRegistry").c_str(),
                                false, 1);
        // The same directory id is registered a second time with another product number, so the
        // two registry files stay apart.
        mApp->RegisterDirectory(kNQDirIdProductRegistry, 0, mFolder.Program("Pack\\Res\\ContentRegistry").c_str(),
                                false, 2);
        // The application must be set before Start, since the service finds its registries through
        // the directories registered above.
        KRSetApp(mApp);
    }
    void TearDown() override {
        // The service is released while the framework still stands; the base class takes that down
        // next.
        mMetadata.Reset();
        FrameWorkFixture::TearDown();
    }

    std::string UserRegistry() const { return mFolder.Program("User\\ContentRegistry"); }

    // Each call makes a new service, so a call after Shutdown sees what was saved and nothing left
    // in memory. The reference taken through QueryInterface is the one the caller keeps.
    cKRAutoRef<cINQPackageMetadata> Start() {
        cKRAutoRef<cINQPackageMetadata> metadata;
        cNQPackageMetadata::Create()->QueryInterface(cINQPackageMetadata::kIID, metadata.ReceiveVoid());
        metadata->Init();
        return metadata;
    }

    // A product registry file holding the given checksum -> stored path items.
    void WriteProductRegistry(const std::string& path, const std::vector<std::pair<tWords, std::string>>& items) {
        // The registry file is written without a service, so a test can have it in place before
        // Start loads it. The version 2, 3, 4 is what the loading test expects to read back.
        cNQContentRegistries registries;
        const uint16_t index = registries.Add(cKRString(path.c_str()), {2, 3, 4});
        for (const auto& [words, stored] : items) registries.Register(index, words, stored);
        ASSERT_TRUE(registries.Save(index));
    }

    TempFolder mFolder;
    FoldersApp* mApp = nullptr;
    // Kept in the fixture so that TearDown releases the service even when a failed ASSERT leaves
    // the test early.
    cKRAutoRef<cINQPackageMetadata> mMetadata;
};

TEST(RegistryPaths, TokenisesAndExpandsLinuxDrivePaths) {
    // The two folders are spelled differently on purpose, one with backslashes and one with
    // slashes and capitals. Both must match, because folder and path are brought to lower case and
    // forward slashes before they are compared.
    sNQRegistryFolders folders;
    folders.userData = "Z:\\home\\me\\Game\\";
    folders.gameData[0] = "Z:/opt/Game/NQData/";
    struct Case {
        const char* path;
        const char* stored;
        const char* expanded;
    } cases[] = {
        {"Z:\\home\\me\\Game\\Downloads\\Item.package", "%UserDataDir%/downloads/item.package",
         "z:/home/me/game/downloads/item.package"},
        {"Z:\\opt\\Game\\NQData\\Res\\Objects\\A.package", "%GameDataDir000%/res/objects/a.package",
         "z:/opt/game/nqdata/res/objects/a.package"},
        // A sibling whose name starts with the folder's name is tokenised and comes back the same.
        {"Z:\\home\\me\\GameX\\b.package", "%UserDataDir%x/b.package", "z:/home/me/gamex/b.package"},
        {"Z:\\elsewhere\\C.package\\", "z:/elsewhere/c.package", "z:/elsewhere/c.package"},
    };
    // The folder is matched as a plain prefix without its closing slash. For GameX the prefix
    // z:/home/me/game becomes the token and the rest, x/b.package, stays glued to it, so expanding
    // restores the path. Expansion gives the normalised form and not the spelling that came in.
    for (const Case& c : cases) {
        const std::string stored = NQTokenisePath(c.path, folders);
        EXPECT_EQ(stored, c.stored) << c.path;
        EXPECT_EQ(NQExpandPath(stored, folders), c.expanded) << c.path;
    }
    // A token of a folder the directory manager does not know stays as stored.
    EXPECT_EQ(NQExpandPath("%GameDataDir001%/x.package", folders), "%GameDataDir001%/x.package");
}

TEST_F(ContentRegistryTest, RegistersSavesAndLoadsInRegistryOrder) {
    const std::string product = mFolder.Program("Game\\Res\\ContentRegistry");
    // One path is stored with a folder token and one in full, so the lookups below cover both
    // kinds.
    WriteProductRegistry(product, {{kFirst, "%GameDataDir000%/res/objects/a.package"},
                                   {kSecond, "z:/elsewhere/b.package"}});
    mMetadata = Start();
    ASSERT_EQ(mMetadata->GetRegistryCount(), 3u);  // the user's, then one per product
    uint32_t version[3];
    ASSERT_TRUE(mMetadata->GetRegistryVersion(1, version));
    EXPECT_EQ((std::vector<uint32_t>{version[0], version[1], version[2]}), (std::vector<uint32_t>{2, 3, 4}));
    // With three registries the last index is 2, so 3 is the first one out of range.
    EXPECT_FALSE(mMetadata->GetRegistryVersion(3, version));

    cKRString path;
    // Starts as the opposite of the first expected answer, so the check fails if the call leaves
    // it alone.
    bool literal = true;
    ASSERT_TRUE(mMetadata->GetPathForChecksum(kFirst.data(), path, literal));
    // The flag tells whether the stored path had no folder token: false for a.package, true for
    // b.package.
    EXPECT_FALSE(literal);
    EXPECT_EQ(path.View(), NQNormaliseRegistryPath(mFolder.Program("Game")) + "/res/objects/a.package");
    ASSERT_TRUE(mMetadata->GetPathForChecksum(kSecond.data(), path, literal));
    EXPECT_TRUE(literal);

    // The same checksum in the user registry: registry 0 answers first.
    const cKRString item(mFolder.Program("User\\Downloads\\Item.package").c_str());
    ASSERT_TRUE(mMetadata->RegisterPath(item, kFirst.data()));
    // No registry has index 9 here, so reading 0 afterwards proves that the call wrote it.
    uint16_t index = 9;
    ASSERT_TRUE(mMetadata->FindRegistryForChecksum(kFirst.data(), index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(mMetadata->FindRegistryForPath(item, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(mMetadata->IsUserContent(item));
    // A path registered in a product registry is not user content, wherever it lies.
    EXPECT_FALSE(mMetadata->IsUserContent(cKRString("Z:\\elsewhere\\b.package")));
    // This path is in no registry at all; lying under the user's folder is enough.
    EXPECT_TRUE(mMetadata->IsUserContent(cKRString(mFolder.Program("User\\Other.package").c_str())));

    // Saved at shutdown, loaded again by a fresh service.
    mMetadata->Shutdown();
    mMetadata = Start();
    ASSERT_TRUE(mMetadata->GetPathForChecksum(kFirst.data(), path, literal));
    // The checksum now exists in registries 0 and 1, and the user's path is still the one returned
    // after loading.
    EXPECT_EQ(path.View(), NQNormaliseRegistryPath(mFolder.Program("User")) + "/downloads/item.package");

    // Unregistering the user's copy leaves the product's.
    EXPECT_TRUE(mMetadata->UnregisterUserChecksum(kFirst.data()));
    ASSERT_TRUE(mMetadata->FindRegistryForChecksum(kFirst.data(), index));
    EXPECT_EQ(index, 1);
    // The user's entry is already gone, yet the call returns true while a product registry still
    // holds the checksum. A checksum that is in no registry gives false, as checked below.
    EXPECT_TRUE(mMetadata->UnregisterUserChecksum(kFirst.data()));
    EXPECT_TRUE(mMetadata->IsChecksumRegistered(kFirst.data()));
    const tWords unknown{1, 2, 3, 4};
    EXPECT_FALSE(mMetadata->UnregisterUserChecksum(unknown.data()));
}

TEST_F(ContentRegistryTest, RegisteringAPathTwiceKeepsTheFirstChecksumForThePath) {
    mMetadata = Start();
    const cKRString item(mFolder.Program("User\\Downloads\\Item.package").c_str());
    mMetadata->RegisterPath(item, kFirst.data());
    // A second checksum for the same path does not push out the first; both remain registered.
    mMetadata->RegisterPath(item, kSecond.data());
    EXPECT_TRUE(mMetadata->IsChecksumRegistered(kFirst.data()));
    EXPECT_TRUE(mMetadata->IsChecksumRegistered(kSecond.data()));
    uint16_t index = 9;
    // The folder and file names differ in case from those registered, and the path is still found
    // because lookups use the normalised form.
    ASSERT_TRUE(mMetadata->FindRegistryForPath(cKRString(mFolder.Program("USER\\downloads\\item.package").c_str()), index));
    EXPECT_EQ(index, 0);
}

TEST_F(ContentRegistryTest, AnUnchangedRegistryIsNotWrittenAndAFailedSaveKeepsTheOldData) {
    mMetadata = Start();
    // Nothing was registered, so saving succeeds without creating a file.
    EXPECT_TRUE(mMetadata->SaveUserRegistry());
    EXPECT_FALSE(std::filesystem::exists(mFolder.HostPath("User/ContentRegistry")));
    EXPECT_FALSE(mMetadata->SaveRegistry(3));

    // The registry's place holds something the new file cannot replace: the save reports
    // failure and what was there stays, with no temporary file left beside it.
    std::filesystem::create_directories(mFolder.HostPath("User/ContentRegistry"));
    // A file inside keeps the folder from being empty, so it cannot simply be replaced by the
    // registry file.
    std::ofstream(mFolder.HostPath("User/ContentRegistry/keep")) << "old";
    // The registry has to be changed first, since an unchanged one reports success without trying
    // to write.
    mMetadata->RegisterPath(cKRString("Z:\\x.package"), kFirst.data());
    EXPECT_FALSE(mMetadata->SaveRegistry(0));
    EXPECT_TRUE(std::filesystem::exists(mFolder.HostPath("User/ContentRegistry/keep")));
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder.HostPath("User"))) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // Downloads and ContentRegistry
}

// A packed file with one record, open for reading and writing, added to the manager.
cKRDBSegmentPackedFile* AddPackage(cKRPersistResourceManager* manager, const std::string& path, uint8_t content) {
    cKRDBSegmentPackedFile* segment = KRDBSegmentPackedFileOpen(cKRString(path.c_str()), true, true);
    EXPECT_TRUE(segment);
    if (!segment) return nullptr;
    const uint8_t bytes[3] = {content, 1, 2};
    EXPECT_TRUE(segment->WriteRecord(cKRResKey{0x4F424A44, 0x7F000001, content, 0}, bytes, 3));
    EXPECT_TRUE(manager->AddSegment(segment));
    return segment;
}

TEST_F(ContentRegistryTest, RebuildRegistersTheManagersProductPackagesOnly) {
    cKRAutoRef<cKRPersistResourceManager> manager(new cKRPersistResourceManager);
    // The manager is added as a system service before Start, so the metadata service can reach its
    // segments.
    ASSERT_TRUE(mFrameWork->AddSystemService(manager.Get()));
    std::filesystem::create_directories(mFolder.HostPath("Game/Res/Objects"));
    cKRDBSegmentPackedFile* game = AddPackage(manager.Get(), mFolder.Program("Game\\Res\\Objects\\A.package"), 1);
    cKRDBSegmentPackedFile* user = AddPackage(manager.Get(), mFolder.Program("User\\Downloads\\B.package"), 2);
    ASSERT_TRUE(game && user);
    mMetadata = Start();
    uint32_t gameWords[4], userWords[4];
    ASSERT_TRUE(mMetadata->GetContentChecksum(game, gameWords));
    ASSERT_TRUE(mMetadata->GetContentChecksum(user, userWords));

    const uint32_t version[3] = {1, 2, 3};
    ASSERT_TRUE(mMetadata->RebuildProductRegistry(version));
    // Pack has no package in the manager, so after the rebuild just the user's registry and Game's
    // remain, down from three.
    ASSERT_EQ(mMetadata->GetRegistryCount(), 2u);
    uint16_t index = 9;
    ASSERT_TRUE(mMetadata->FindRegistryForChecksum(gameWords, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(mMetadata->IsChecksumRegistered(userWords));
    // A resource is traced through the package that holds it: key 1 lies in the registered Game
    // package, while key 2 lies in a package that no registry lists yet.
    ASSERT_TRUE(mMetadata->FindRegistryForResource(cKRResKey{0x4F424A44, 0x7F000001, 1, 0}, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(mMetadata->FindRegistryForResource(cKRResKey{0x4F424A44, 0x7F000001, 2, 0}, index));
    EXPECT_FALSE(mMetadata->IsUserContent(cKRString(mFolder.Program("Game\\Res\\Objects\\A.package").c_str())));
    EXPECT_TRUE(std::filesystem::exists(mFolder.HostPath("Game/Res/ContentRegistry")));

    // The saved product registry loads again with its version; the user's is written empty.
    mMetadata->Shutdown();
    mMetadata = Start();
    uint32_t loaded[3];
    ASSERT_TRUE(mMetadata->GetRegistryVersion(1, loaded));
    EXPECT_EQ(loaded[2], 3u);
    ASSERT_TRUE(mMetadata->FindRegistryForChecksum(gameWords, index));
    EXPECT_EQ(index, 1);

    // A package the user registers is found by its path; deleting it unregisters it and
    // removes its file and its segment.
    ASSERT_TRUE(mMetadata->RegisterPackage(user));
    ASSERT_TRUE(mMetadata->FindRegistryForChecksum(userWords, index));
    EXPECT_EQ(index, 0);
    // One call has to undo three things, checked in turn: the registry entry, the file on disk and
    // the manager's segment.
    ASSERT_TRUE(mMetadata->DeletePackage(user));
    EXPECT_FALSE(mMetadata->IsChecksumRegistered(userWords));
    EXPECT_FALSE(std::filesystem::exists(mFolder.HostPath("User/Downloads/B.package")));
    EXPECT_EQ(manager->GetSegmentCount(), 1u);
    mMetadata->Shutdown();
    KRDBSegmentPackedFileClose(game);
    // Deleting the package did not use up the test's own reference, so it is given back here.
    user->Release();
}

TEST_F(ContentRegistryTest, ADamagedRegistryFileLoadsEmpty) {
    std::ofstream(mFolder.HostPath("User/ContentRegistry")) << "not a packed file";
    mMetadata = Start();
    // A file that cannot be read still counts as a registry, empty, and does not stop the service
    // from starting.
    EXPECT_EQ(mMetadata->GetRegistryCount(), 3u);
    EXPECT_FALSE(mMetadata->IsChecksumRegistered(kFirst.data()));
}

}  // namespace
