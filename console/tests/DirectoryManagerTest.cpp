/*
 * These tests register folders under ids and check the paths the directory manager builds by
 * joining each folder to its parent's. A product mask and an override flag decide which of an id's
 * folders answer. A manager on the stack takes its roots from a function the test supplies, so
 * RegisterDefaultDirectories can run on fixed roots or on the real game roots. The later tests
 * find those roots through a generated registry, the program's folder, command line switches and
 * an ini file, and the last one goes through the application object.
 */
#include "resdb/packagesets/NQDirectoryIds.h"
#include "console/NQDirectoryManager.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRAppDirectories.h"
#include "platform/Registry.h"
#include "platform/tests/EnvironmentOverride.h"
#include "platform/tests/TempFolder.h"
#include "tools/fixtureprefix/FixturePrefix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// A manager on the stack: reference counting does nothing, the roots are the test's.
class Manager final : public cNQDirectoryManager {
public:
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    // With no function set, registration succeeds without adding a root.
    bool RegisterRoots() override { return roots ? roots(*this) : true; }
    std::function<bool(Manager&)> roots;

    std::string Path(uint32_t id, bool generalOnly = false, uint32_t mask = kNQAllProducts) {
        // The junk shows whether a failed lookup clears its output: "(none:)" means it did,
        // "(none:junk)" would mean it did not.
        cKRString out("junk");
        if (!GetDirectoryPath(id, &out, true, generalOnly, mask)) return "(none:" + out.ToStdString() + ")";
        return out.ToStdString();
    }
    std::vector<std::string> List(uint32_t id, bool generalOnly = false, uint32_t mask = kNQAllProducts) {
        tNQPathList list;
        // The result is ignored, so a failed lookup shows up as an empty list.
        GetDirectoryPathList(id, &list, true, generalOnly, mask);
        std::vector<std::string> out;
        for (const cKRString& s : list) out.push_back(s.ToStdString());
        return out;
    }
};

// Roots as the application registers them: two products' data roots, the user-data folder
// and the language folder.
bool StandardRoots(Manager& m) {
    // The last argument is a mask of products: 1 is the base game and 2 the first pack.
    m.RegisterDirectory(kNQDirGameData, 0, "C:/Game/NQData/", false, 1);
    m.RegisterDirectory(kNQDirGameData, 0, "C:/Pack/NQData/", false, 2);
    m.RegisterDirectory(kNQDirUserData, 0, "C:/Users/me/Zums/", false, kNQAllProducts);
    // Hangs from "Res/", so it resolves to "C:/Game/NQData/Res/Locale/English/" through the base
    // game's root.
    m.RegisterDirectory(kNQDirLocale, kNQDirRes, "Locale/English/", false, kNQAllProducts);
    return true;
}

class DirectoryManager : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // A command line without switches, so that the default folders apply unless a test sets
        // its own.
        mFrameWork->SetCommandLineText("program");
        manager.roots = StandardRoots;
    }
    Manager manager;
};

TEST_F(DirectoryManager, RegistrationsAppendOnceAndTheFirstWins) {
    manager.RegisterDirectory(0x100, 0, "A/", false, kNQAllProducts);
    manager.RegisterDirectory(0x100, 0, "A/", false, kNQAllProducts);
    manager.RegisterDirectory(0x100, 0, "a/", false, kNQAllProducts);
    manager.RegisterDirectory(0x100, 0, "A/", false, kNQBaseGameOnly);
    // Just the exact repeat is dropped. "a/" differs in case and the last "A/" in its product
    // mask, so both are kept, in the order they were registered.
    EXPECT_EQ(manager.List(0x100), (std::vector<std::string>{"A/", "a/", "A/"}));
    EXPECT_EQ(manager.Path(0x100), "A/");
    // A later registration never changes the record's parent.
    manager.RegisterDirectory(0x100, kNQDirUserData, "B/", false, kNQAllProducts);
    EXPECT_EQ(manager.Path(0x100, false, kNQAllProducts), "A/");
}

TEST_F(DirectoryManager, OverridesComeFirstAndProductsPickTheirSpelling) {
    ASSERT_TRUE(manager.RegisterDefaultDirectories());
    EXPECT_TRUE(manager.HasOverride(kNQDir3D));
    EXPECT_FALSE(manager.HasOverride(kNQDirRes));
    // The override is joined along its own chain of parents: the data root, "Res/",
    // "Locale/English/", then "Zums3D/".
    EXPECT_EQ(manager.Path(kNQDir3D), "C:/Game/NQData/Res/Locale/English/Zums3D/");
    // Asking for general folders alone skips the override, which leaves the plain folder under
    // "Res/".
    EXPECT_EQ(manager.Path(kNQDir3D, true), "C:/Game/NQData/Res/Zums3D/");
    // The first pack spells this folder "3D/" where the base game has "Zums3D/", and each spelling
    // goes with its own product's root.
    EXPECT_EQ(manager.Path(kNQDir3D, true, kNQFirstPackOnly), "C:/Pack/NQData/Res/3D/");
    EXPECT_EQ(manager.List(kNQDir3D, true),
              (std::vector<std::string>{"C:/Game/NQData/Res/Zums3D/", "C:/Pack/NQData/Res/3D/"}));
    EXPECT_EQ(manager.Path(kNQDirTeleport), "C:/Users/me/Zums/Teleport/");
    // The general "FaceInfo.package" hangs from "Skins/", whose override (the language
    // folder) is asked first.
    EXPECT_EQ(manager.Path(0x8ded6280), "C:/Game/NQData/Res/Locale/English/Skins/FaceInfo.package");
    EXPECT_EQ(manager.Path(0x8ded6280, true), "C:/Game/NQData/Res/Catalog/Skins/FaceInfo.package");
    EXPECT_EQ(manager.Path(0x2bd0234d), "C:/Pack/NQData/Res/Objects/");  // only the pack has it
    EXPECT_EQ(manager.Path(kNQDirLogs), "C:/Users/me/Zums/Logs/");
    // Lies beside "NQData/", not inside it.
    EXPECT_EQ(manager.Path(kNQDirDownloadsAbsolute), "C:/Game/NQ2Downloads/");
}

TEST_F(DirectoryManager, AProductWithoutItsRootNeverBorrowsAnotherSpelling) {
    manager.roots = [](Manager& m) {
        m.RegisterDirectory(kNQDirGameData, 0, "C:/Pack/NQData/", false, 2);
        return true;
    };
    ASSERT_TRUE(manager.RegisterDefaultDirectories());
    // With the pack's root alone, the base game's "Zums3D/" must not be joined to it, even though
    // the mask admits all products.
    EXPECT_EQ(manager.Path(kNQDir3D, true), "C:/Pack/NQData/Res/3D/");
}

TEST_F(DirectoryManager, UnregisteredParentsAndRemovedIdsDoNotResolve) {
    ASSERT_TRUE(manager.RegisterDefaultDirectories());
    // The parent of this id has no folder yet. Registering one below is enough to make it resolve,
    // so parents are looked up when a path is asked for.
    EXPECT_EQ(manager.Path(kNQDirCharacters), "(none:)");
    EXPECT_TRUE(manager.List(kNQDirCharacters).empty());
    manager.RegisterDirectory(kNQDirNeighborhoodRoot, 0, "C:/Hood/", false, kNQAllProducts);
    EXPECT_EQ(manager.Path(kNQDirCharacters), "C:/Hood/Characters/");

    // A null folder with an empty product mask removes the id, and whatever hangs from it stops
    // resolving.
    manager.RegisterDirectory(kNQDirRes, 0, nullptr, false, 0);
    EXPECT_EQ(manager.Path(kNQDirRes), "(none:)");
    EXPECT_EQ(manager.Path(0x2bd051f9), "(none:)");  // "Catalog/" under "Res/"
    // The override of "3D/" hangs from the language folder, itself under "Res/".
    EXPECT_EQ(manager.Path(kNQDir3D), "(none:)");
    // Hangs from the data root rather than from "Res/", so the removal does not touch it.
    EXPECT_EQ(manager.Path(kNQDirSys), "C:/Game/NQData/Sys/");
    tNQPathList untouched{cKRString("x")};
    EXPECT_FALSE(manager.GetDirectoryPathList(0x12345678, &untouched, true, false, kNQAllProducts));
    // A null output is refused with false.
    EXPECT_FALSE(manager.GetDirectoryPath(kNQDirSys, nullptr, true, false, kNQAllProducts));
}

TEST_F(DirectoryManager, PathsInsideOverridesAreTold) {
    ASSERT_TRUE(manager.RegisterDefaultDirectories());
    // A folder that holds an override folder does not count as outside: "Res/Locale" lies above
    // "Res/Locale/English/Zums3D/". Backslashes and a missing final slash make no difference.
    EXPECT_FALSE(manager.IsPathOutsideOverrides(cKRString("C:\\Game\\NQData\\Res\\Locale")));
    // Letter case does not matter either.
    EXPECT_FALSE(manager.IsPathOutsideOverrides(cKRString("c:/game/nqdata/res/locale/english/")));
    // Whole components are compared, so "Loc" and "Englishman" do not match "Locale" and
    // "English".
    EXPECT_TRUE(manager.IsPathOutsideOverrides(cKRString("C:/Game/NQData/Res/Loc")));
    EXPECT_TRUE(manager.IsPathOutsideOverrides(cKRString("C:/Game/NQData/Res/Locale/Englishman")));
    EXPECT_FALSE(manager.IsDirectoryOutsideOverrides(kNQDirRes));
    EXPECT_TRUE(manager.IsDirectoryOutsideOverrides(kNQDirSys));
    // An id that does not resolve, here for want of its root, counts as outside.
    EXPECT_TRUE(manager.IsDirectoryOutsideOverrides(kNQDirCharacters));
}

TEST_F(DirectoryManager, SwitchesPlaceDownloadsAndLogs) {
    mFrameWork->SetCommandLineText("program -NQ2DownloadsDir:D:\\Down -logDir:E:\\Logs");
    ASSERT_TRUE(manager.RegisterDefaultDirectories());
    // The folder from the switch comes back with forward slashes and a final slash.
    EXPECT_EQ(manager.Path(kNQDirDownloadsAbsolute), "D:/Down/");
    EXPECT_EQ(manager.Path(kNQDirLogs), "E:/Logs/");
    // The switch replaces the folder under the user data; it is not added to it.
    EXPECT_EQ(manager.List(kNQDirLogs), std::vector<std::string>{"E:/Logs/"});

    Manager refusing;
    // When the roots cannot be registered, the whole registration reports failure.
    refusing.roots = [](Manager&) { return false; };
    EXPECT_FALSE(refusing.RegisterDefaultDirectories());
    EXPECT_EQ(refusing.Path(kNQDirSys), "(none:)");
}

// The folder above the last component named exactly "out" is the answer, so "C:/out/a/out/b/"
// gives "C:/out/a". "layout", "Scout" and "outer" do not count. The answer keeps the separators it
// was given, and "out" may end the path without a slash.
TEST(BuildOutputFolder, OnlyAWholeComponentCounts) {
    struct Case {
        const char* folder;
        const char* above;  // null: not a build tree
    } cases[] = {
        {"C:/src/game/out/Release/", "C:/src/game"},
        {"C:\\src\\out\\", "C:\\src"},
        {"C:/out/a/out/b/", "C:/out/a"},
        {"C:/src/layout/bin/", nullptr},
        {"C:/Scout/outer/", nullptr},
        {"C:/src/out", "C:/src"},
    };
    for (const Case& c : cases) {
        cKRString above;
        EXPECT_EQ(NQFolderAboveBuildOutput(cKRString(c.folder), above), c.above != nullptr) << c.folder;
        if (c.above) {
            EXPECT_EQ(above.ToStdString(), c.above) << c.folder;
        }
    }
}

// The game roots from a generated prefix and a program folder of the test's.
class GameRoots : public DirectoryManager {
protected:
    void SetUp() override {
        DirectoryManager::SetUp();
        ASSERT_TRUE(MakeFixturePrefix(prefix_.Host()));
        env_.Set("WINEPREFIX", prefix_.Host().c_str());
        // The registry has to be read again after WINEPREFIX is set, or the game's folder would be
        // looked up in the registry loaded before.
        platform::ReloadRegistry();
        directories_ = new cKRDirectories;
        mFrameWork->AddSystemService(directories_);
        // Uses the manager's own search for the roots in place of the fixed ones from the base
        // fixture.
        manager.roots = [](Manager& m) { return m.RegisterGameRoots(); };
    }
    void TearDown() override {
        DirectoryManager::TearDown();
        platform::ReloadRegistry();
    }
    // Makes the host folder and answers it as the program's folder ("Z:/tmp/.../").
    std::string ProgramFolder(const std::string& relative) {
        fs::create_directories(programs_.HostPath(relative));
        std::string folder = programs_.Program(relative) + "\\";
        // The folder is handed over with backslashes, but the manager answers with forward
        // slashes, so the text returned for comparison is converted below.
        EXPECT_TRUE(directories_->SetModuleDirectory(cKRString(folder.c_str())));
        for (char& c : folder)
            if (c == '\\') c = '/';
        return folder;
    }

    // Members are destroyed in reverse order, so env_ goes before the prefix folder that its
    // variable names.
    TempFolder prefix_;
    TempFolder programs_;
    EnvironmentOverride env_;
    cKRDirectories* directories_ = nullptr;
};

TEST_F(GameRoots, TheBaseGameComesFromTheRegistryAndThePackFromTheProgramFolder) {
    mFrameWork->SetCommandLineText("program -ep:1");
    // "layout" contains "out" but is not a build folder, so the pack is looked for in the folder
    // directly above "Bin".
    std::string program = ProgramFolder("Packs/layout/Bin");
    fs::create_directories(programs_.HostPath("Packs/layout/NQData"));  // a data folder must exist
    ASSERT_TRUE(manager.RegisterDefaultDirectories());
    EXPECT_EQ(manager.Path(kNQDirApplication), program);
    std::string above = program.substr(0, program.size() - 4);  // without "Bin/"
    EXPECT_EQ(manager.List(kNQDirGameData),
              (std::vector<std::string>{"C:/Program Files (x86)/Zeb Games/The Zums 2/NQData/", above + "NQData/"}));
    // The directories service ends up with the pack's data folder, not the base game's.
    EXPECT_EQ(std::string(directories_->GetDataDirectory()), above + "NQData/");
    EXPECT_EQ(manager.Path(kNQDirDownloadsAbsolute), "C:/Program Files (x86)/Zeb Games/The Zums 2/NQ2Downloads/");
}

TEST_F(GameRoots, SwitchesChooseProductsAndFolders) {
    struct Case {
        // In the second case "-ep1dir" brings the pack in without "-ep". Both folders get
        // "NQData/" appended, whichever slashes they use and whether or not they end in one.
        std::string commandLine;
        std::vector<std::string> roots;
    } cases[] = {
        // "ep" names products 0 to 9; the base game is always in, unknown numbers are ignored.
        {"program -ep:,7,12,-1", {"C:/Program Files (x86)/Zeb Games/The Zums 2/NQData/"}},
        {"program -ep0dir:D:\\Base -ep1dir:E:/Pack/", {"D:/Base/NQData/", "E:/Pack/NQData/"}},
    };
    for (const Case& c : cases) {
        // Registrations add up within a manager, so each case needs a new one.
        Manager fresh;
        fresh.roots = manager.roots;
        mFrameWork->SetCommandLineText(c.commandLine.c_str());
        ProgramFolder("Bin");
        ASSERT_TRUE(fresh.RegisterDefaultDirectories());
        EXPECT_EQ(fresh.List(kNQDirGameData), c.roots) << c.commandLine;
    }
    // A build tree's program: the pack's folder is above its "out" folder.
    Manager built;
    built.roots = manager.roots;
    mFrameWork->SetCommandLineText("program -ep:1");
    std::string program = ProgramFolder("tree/out/Release");
    ASSERT_TRUE(built.RegisterDefaultDirectories());
    // Takes off "/out/Release/", which is 13 characters, and leaves the path ending in "/tree".
    EXPECT_EQ(built.List(kNQDirGameData, false, kNQFirstPackOnly),
              std::vector<std::string>{program.substr(0, program.size() - 13) + "/NQData/"});
}

// The folders ini is read in the contexts of "iniContext": a context's section beats the
// plain one, and a key only the plain section holds still comes from it.
TEST_F(GameRoots, TheFoldersIniIsReadInItsContexts) {
    ProgramFolder("Bin");
    // A context's section has the context's name and "-" before the plain name. The stream is a
    // temporary, so the file is closed and complete at the end of this statement.
    std::ofstream(programs_.HostPath("Folders.ini")) << "[Directories]\nep0dir=D:/Plain\nep1dir=D:/PlainPack\n"
                                                        "[dev-Directories]\nep1dir=E:/DevPack\n";
    const std::string ini = programs_.Program("Folders.ini");
    manager.roots = [ini](Manager& m) {
        // RegisterGameRoots finds the ini through this id, so the file has to be registered first.
        m.RegisterDirectory(kNQDirDirectoriesIni, 0, ini.c_str(), false, kNQAllProducts);
        return m.RegisterGameRoots();
    };
    // "ep0dir" stands in the plain section alone and gives "D:/Plain" in every case, while
    // "ep1dir" changes with the context. In "other;dev" the first context has no section, so "dev"
    // decides.
    struct Case {
        const char* commandLine;
        std::vector<std::string> roots;
    } cases[] = {
        {"program -iniContext:dev", {"D:/Plain/NQData/", "E:/DevPack/NQData/"}},
        {"program -iniContext:other;dev", {"D:/Plain/NQData/", "E:/DevPack/NQData/"}},
        {"program", {"D:/Plain/NQData/", "D:/PlainPack/NQData/"}},
    };
    for (const Case& c : cases) {
        Manager fresh;
        fresh.roots = manager.roots;
        mFrameWork->SetCommandLineText(c.commandLine);
        ASSERT_TRUE(fresh.RegisterDefaultDirectories());
        EXPECT_EQ(fresh.List(kNQDirGameData), c.roots) << c.commandLine;
    }
}

// The application answers the manager interface; the NQ... functions reach it.
class ManagerApp final : public cKRApp, public cNQDirectoryManager {
public:
    ManagerApp() : cKRApp(0x7e57a990, "test") {}
    bool QueryInterface(uint32_t iid, void** out) override {
        // Both bases answer QueryInterface, so the manager's id is sent to the manager and any
        // other to the application.
        if (iid == cINQDirectoryManager::kIID) return cNQDirectoryManager::QueryInterface(iid, out);
        return cKRApp::QueryInterface(iid, out);
    }
    // Both bases count references, but there is one object. Sending both calls to the application
    // keeps a single count, whichever interface is used.
    uint32_t AddRef() override { return cKRApp::AddRef(); }
    uint32_t Release() override { return cKRApp::Release(); }
    bool RegisterRoots() override { return true; }

private:
    // Being private, it rules out a ManagerApp on the stack or a delete from outside.
    ~ManagerApp() override = default;
};

TEST_F(DirectoryManager, FreeFunctionsReachTheApplication) {
    cKRString out("junk");
    // Without an application there is no manager to ask: the call fails and still clears the
    // output.
    EXPECT_FALSE(NQGetDirectoryPath(kNQDirUserData, &out));
    EXPECT_TRUE(out.IsEmpty());
    cKRAutoRef<ManagerApp> app(new ManagerApp);
    KRSetApp(app);
    NQRegisterDirectory(kNQDirUserData, 0, "C:/Me/", false, kNQAllProducts);
    NQRegisterDirectory(kNQDirLocale, 0, "C:/Locale/", true, kNQAllProducts);
    EXPECT_TRUE(NQGetDirectoryPath(kNQDirUserData, &out));
    EXPECT_EQ(out.ToStdString(), "C:/Me/");
    tNQPathList list;
    EXPECT_TRUE(NQGetDirectoryPathList(kNQDirUserData, &list));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(NQDirectoryExists(kNQDirLocale));
    // The user data folder resolves but was registered without the override flag. The language
    // folder was registered with it and is the one reported.
    EXPECT_FALSE(NQDirectoryExists(kNQDirUserData));
    // The local reference still holds the application, so the failure that follows comes from its
    // no longer being the current one.
    KRSetApp(nullptr);
    EXPECT_FALSE(NQGetDirectoryPath(kNQDirUserData, &out));
}

}  // namespace
