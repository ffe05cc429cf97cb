/*
 * Tests the service that works out where a program, its data and its plug-ins live. Each test
 * points a new service object at a temporary module directory, may write an INI beside it, and
 * then asks the getters. A directory is settled on first use, from a value set by the program,
 * else the INI, else the module directory, and then kept, so the INI has to be written before the
 * first question.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRAppDirectories.h"
#include "framework/files/KRFileSystem.h"
#include "framework/text/KRSystemShims.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A directories service whose module directory is a fresh temporary folder.
class AppDirectoriesTest : public testing::Test {
protected:
    // The folder is created before the service is pointed at it, and the path carries a trailing
    // separator, which the tests rely on when they append names to it.
    void SetUp() override {
        mService = new cKRDirectories;
        mModuleDir = mFolder.Program() + "\\bin\\";
        fs::create_directories(mFolder.HostPath("bin"));
        ASSERT_TRUE(mService->SetModuleDirectory(cKRString(mModuleDir.c_str())));
    }
    // <module directory><module name>.ini
    void WriteIni(const std::string& text) {
        // The name is asked from the service, so that the INI is called what the service will look
        // for, whatever the test program is named.
        std::string name = mService->GetModuleName();
        std::ofstream(mFolder.HostPath("bin/" + name + ".ini"), std::ios::binary) << text;
    }

    // Declared first and therefore destroyed last: the folder is still there while the service
    // goes away.
    TempFolder mFolder;
    std::string mModuleDir;
    cKRAutoRef<cKRDirectories> mService;
};

TEST_F(AppDirectoriesTest, ModulePathsComeFromTheProgramFile) {
    cKRString program;
    ASSERT_GT(KRGetModuleFileName(program), 0u);
    cKRDirectories* fresh = new cKRDirectories;
    cKRAutoRef<cKRDirectories> hold(fresh);
    std::string directory = fresh->GetModuleDirectory();
    std::string name = fresh->GetModuleName();
    // The three parts join without anything added, so the directory keeps its final separator and
    // the extension its dot.
    EXPECT_EQ(directory + name + fresh->GetModuleExtension(), program.ToStdString());
    // The drive root is the letter and colon of the program path plus a backslash, such as "Z:\".
    EXPECT_EQ(std::string(fresh->GetModuleDriveRoot()), program.ToStdString().substr(0, 2) + "\\");
    EXPECT_EQ(name, "framework_files_tests");
}

TEST_F(AppDirectoriesTest, WithoutAnIniTheModuleDirectoryServes) {
    EXPECT_EQ(std::string(mService->GetModuleDirectory()), mModuleDir);
    EXPECT_EQ(std::string(mService->GetDataDirectory()), mModuleDir);
    EXPECT_EQ(std::string(mService->GetPlugInDirectory()), mModuleDir + "Plugins\\");
}

TEST_F(AppDirectoriesTest, TheIniMovesDataAndPlugIns) {
    // The relative value is resolved against the module directory: from "bin", "..\Data" leads to
    // "Data" beside it. No separator is added at the end, blanks around the equals sign are
    // dropped, and the Data folder is not created here, so an INI value need not exist.
    WriteIni("[Directories]\r\nData=..\\Data\r\nPlugIn = Z:\\opt\\plugins\\\r\n");
    EXPECT_EQ(std::string(mService->GetDataDirectory()), mFolder.Program() + "\\Data");
    EXPECT_EQ(std::string(mService->GetPlugInDirectory()), "Z:\\opt\\plugins\\");
    // Values are kept: a changed file is not read again.
    WriteIni("[Directories]\r\nData=Other\r\n");
    EXPECT_EQ(std::string(mService->GetDataDirectory()), mFolder.Program() + "\\Data");
}

TEST_F(AppDirectoriesTest, AnEmptyValueAndAnotherFolderName) {
    WriteIni("[Directories]\r\nData=\r\n");
    // With no PlugIn entry in the INI, the folder name set here replaces "Plugins" under the
    // module directory.
    cKRString folder("Mods");
    mService->SetPlugInFolderName(folder);
    cKRString got;
    mService->GetPlugInFolderName(got);
    EXPECT_EQ(got.ToStdString(), "Mods");
    // An entry without a value counts as no entry, so the module directory serves.
    EXPECT_EQ(std::string(mService->GetDataDirectory()), mModuleDir);
    EXPECT_EQ(std::string(mService->GetPlugInDirectory()), mModuleDir + "Mods\\");
}

TEST_F(AppDirectoriesTest, SettersTakeExistingDirectoriesOnly) {
    // This value would show up in the answer if the INI were still consulted after the setter.
    WriteIni("[Directories]\r\nData=FromIni\r\n");
    std::string data = mFolder.Program() + "\\data\\";
    fs::create_directories(mFolder.HostPath("data"));
    EXPECT_TRUE(mService->SetDataDirectory(cKRString(data.c_str())));
    EXPECT_EQ(std::string(mService->GetDataDirectory()), data) << "the INI is not read";
    std::string missing = mFolder.Program() + "\\none\\";
    EXPECT_FALSE(mService->SetPlugInDirectory(cKRString(missing.c_str())));
    EXPECT_EQ(std::string(mService->GetPlugInDirectory()), mModuleDir + "Plugins\\")
        << "a refused value stays stored but is not known, so it is worked out";
}

TEST_F(AppDirectoriesTest, NoMediaOnTheHost) {
    mService->SetSearchMedia(true);
    mService->SetUseMediaIni(true);
    // With both switches on, the search finds nothing and every media getter falls back to its
    // counterpart: the root to the module's drive, the application directory to the module
    // directory, and data and plug-ins to their ordinary directories.
    EXPECT_FALSE(mService->FindMedia());
    EXPECT_EQ(std::string(mService->GetMediaRoot()), std::string(mService->GetModuleDriveRoot()));
    EXPECT_EQ(std::string(mService->GetMediaAppDirectory()), mModuleDir);
    EXPECT_EQ(std::string(mService->GetMediaDataDirectory()), std::string(mService->GetDataDirectory()));
    EXPECT_EQ(std::string(mService->GetMediaPlugInDirectory()), std::string(mService->GetPlugInDirectory()));
}

TEST_F(AppDirectoriesTest, AnswersItsInterfaces) {
    cKRAutoRef<cIKRDirectories> directories;
    ASSERT_TRUE(mService->QueryInterface(cIKRDirectories::kIID, directories.ReceiveVoid()));
    // Asked through the interface, the same object gives the directory that was set on the
    // concrete class.
    EXPECT_STREQ(directories->GetModuleDirectory(), mModuleDir.c_str());
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(mService->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()));
    // The id and the priority are fixed values by which the service is known to others, so a
    // change to either must be deliberate.
    EXPECT_EQ(service->GetServiceID(), 0x2073215du);
    EXPECT_EQ(service->GetServicePriority(), 2000000);
    EXPECT_TRUE(service->Init());
    EXPECT_TRUE(service->Shutdown());
    EXPECT_EQ(KRGetDirectories(), nullptr) << "no framework in this test";
}

}  // namespace
