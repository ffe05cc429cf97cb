#include "properties/KPPropertyService.h"
#include "console/NQConfigPropertyHelper.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/text/KRAnyValueText.h"
#include "platform/Drives.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const char* const kUint = "type=\"0xeb61e4f7\"";

std::string Props(const std::string& body) { return "<cKRPropertySetString>" + body + "</cKRPropertySetString>\n"; }
std::string Uint(const char* key, uint32_t value) {
    return std::string("<AnyUint32 key=\"") + key + "\" " + kUint + ">" + std::to_string(value) + "</AnyUint32>";
}

// A property service registered with a fresh framework and a configuration folder of the
// test's own (the override folder stands for all three folders).
class ConfigProperties : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // The serializer reads through the XML reader component.
        LinkDirectors({KRGetXMLReaderCOMDirector()});
        mService = new cKPPropertyService;
        mFrameWork->AddSystemService(mService);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(folder.HostPath(name), std::ios::binary) << text;
    }
    void Run(const char* commandLine, bool persistent = true) {
        mFrameWork->SetCommandLineText(commandLine);
        cNQConfigPropertyHelper helper(persistent);
        helper.SetOverrideFolder((folder.Program() + "\\").c_str());
        helper.ComputePaths();
        helper.Load();
        helper.LoadLocalizedGlobals();
    }
    // The uint value, or -1 when absent or of another type.
    int64_t Value(const char* name) {
        AnyUint32 value(0);
        return mService->GetPropertyValue(name, value) ? int64_t(value.Get()) : -1;
    }
    TempFolder folder;
    cKPPropertyService* mService = nullptr;
};

TEST_F(ConfigProperties, SavedFileIsTakenOnlyAtTheSameRevisionAndOnlyForListedNames) {
    struct sCase {
        const char* name;
        std::string global;
        int64_t expected;
    };
    const sCase cases[] = {
        {"same revision", Props(Uint("propertyRevision", 3) + Uint("size", 1)), 2},
        {"other revision", Props(Uint("propertyRevision", 4) + Uint("size", 1)), 1},
        {"no revision accepts any", Props(Uint("size", 1)), 2},
    };
    Write("savedProps.txt", "# names\n\n  SIZE\t\n");
    Write("userProps.xml", Props(Uint("propertyRevision", 3) + Uint("size", 2) + Uint("unlisted", 9)));
    for (const sCase& c : cases) {
        mService->Clear();
        Write("globalProps.xml", c.global);
        Run("program");
        EXPECT_EQ(Value("size"), c.expected) << c.name;
        EXPECT_EQ(Value("unlisted"), -1) << c.name;
    }
}

TEST_F(ConfigProperties, CardConfigDisablesBothSavedFiles) {
    Write("savedProps.txt", "size\n");
    Write("globalProps.xml", Props(Uint("size", 1)));
    Write("userProps.xml", Props(Uint("size", 2)));
    Run("program -cardConfig");
    EXPECT_EQ(Value("size"), 1);
    mFrameWork->SetCommandLineText("program -cardConfig");
    cNQConfigPropertyHelper helper(true);
    helper.Load();
    EXPECT_FALSE(helper.IsSaveEnabled());
    EXPECT_FALSE(helper.IsLoadSavedEnabled());
}

// Names from a UTF-16 list (with a byte-order mark) match without case.
TEST_F(ConfigProperties, UserSavedNamesFromUTF16ListMatchWithoutCase) {
    std::string utf16 = "\xff\xfe";
    for (char c : std::string("# comment\r\n\r\nRenderQuality\r\n")) utf16 += std::string{c, '\0'};
    Write("userSavedProps.txt", utf16);
    Write("globalProps.xml", Props(Uint("renderquality", 1)));
    Write("userProps.xml", Props(Uint("renderQUALITY", 5)));
    Run("program");
    EXPECT_EQ(Value("renderquality"), 5);
}

// Relative fields come from the configuration folder, a host absolute path stands as it is,
// empty fields are skipped; later files win.
TEST_F(ConfigProperties, PropertyListLoadsInOrder) {
    TempFolder other;
    Write("a.xml", Props(Uint("first", 1) + Uint("both", 1)));
    std::ofstream(other.HostPath("b.xml")) << Props(Uint("second", 2) + Uint("both", 2));
    Write("globalProps.xml", Props(Uint("global", 7)));
    Run(("program -propertyList:a.xml;;" + other.HostPath("b.xml")).c_str());
    EXPECT_EQ(Value("first"), 1);
    EXPECT_EQ(Value("second"), 2);
    EXPECT_EQ(Value("both"), 2);
    EXPECT_EQ(Value("global"), -1);
}

TEST_F(ConfigProperties, LocalizedGlobalsOverrideButKeepTheRevision) {
    Write("globalProps.xml", Props(Uint("propertyRevision", 3) + Uint("size", 1)));
    std::filesystem::create_directory(folder.HostPath("Config"));
    Write("Config/globalProps.xml", Props(Uint("propertyRevision", 9) + Uint("size", 4)));
    Run("program");
    EXPECT_EQ(Value("size"), 4);
    EXPECT_EQ(Value("propertyRevision"), 3);
}

}  // namespace

namespace {

// The shipped configuration is well-formed and loads as the program loads it.
TEST_F(ConfigProperties, ShippedGlobalPropertiesLoad) {
    const std::string global = std::string(KR_DATA_DIR) + "/Config/globalProps.xml";
    ASSERT_EQ(std::system((std::string(KR_XMLLINT) + " --noout '" + global + "'").c_str()), 0);
    mFrameWork->SetCommandLineText("program");
    cNQConfigPropertyHelper helper(false);
    helper.SetOverrideFolder((platform::ProgramPathFromHostPath(KR_DATA_DIR) + "\\Config\\").c_str());
    helper.ComputePaths();
    helper.Load();
    EXPECT_EQ(Value("propertyRevision"), 1);
    EXPECT_EQ(Value("dynamicRenderStrategy"), 0);
    AnyBoolean cheats(true);
    EXPECT_TRUE(mService->GetPropertyValue("testingCheatsEnabled", cheats));
    EXPECT_FALSE(cheats.Get());
}

}  // namespace
