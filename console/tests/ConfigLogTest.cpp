#include "properties/KPPropertyService.h"
#include "console/NQConfigDeviceRecord.h"
#include "console/NQConfigLog.h"
#include "console/NQPropertySetCommands.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/script/KRCommandParser.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two adapters' records as a configuration run leaves them.
class ConfigLog : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        for (int32_t i = 0; i < 2; ++i) {
            records.push_back(std::make_unique<cNQConfigDeviceRecord>());
            records.back()->adapterNumber = i;
            records.back()->logLines = {"adapter " + std::to_string(i) + " line 1", "adapter " + std::to_string(i) + " line 2"};
        }
        cNQConfigDeviceRecord& first = *records[0];
        first.options.push_back({"AntiAliasing", 1, 0, std::vector<sNQConfigSetting>(2)});
        first.optionProperties->SetProperty("antialiasingSupport", AnyUint32(0));
        first.optionProperties->SetProperty("optionAntiAliasing", AnyUint32(0));
        first.deviceProperties->SetProperty("queriesOK", AnyBoolean(true));
        first.deviceProperties->SetProperty("bias", AnySint32(-3));
        first.deviceProperties->SetProperty("scale", AnyFloat32(1.25f));
        first.deviceProperties->SetProperty("name", AnyString("soft"));
        first.deviceProperties->SetProperty("set", AnyStringSet());
        first.deviceProperties->SetProperty("configParserErrorCode", AnyUint32(0));
        globals = NQNewPropertySet();
        globals->SetProperty("deviceVsynch", AnyBoolean(false));
    }
    std::vector<cNQConfigDeviceRecord*> Records() {
        std::vector<cNQConfigDeviceRecord*> out;
        for (auto& record : records) out.push_back(record.get());
        return out;
    }
    std::string WriteLog() {
        cNQConfigLogWriter writer;
        const cKRString path(folder.Program("host-config-log.txt").c_str());
        EXPECT_TRUE(writer.Write(path, Records(), globals.Get(), {7, 4, 2026, 9, 5}));
        return ReadFile(folder.HostPath("host-config-log.txt"));
    }
    TempFolder folder;
    std::vector<std::unique_ptr<cNQConfigDeviceRecord>> records;
    cKRAutoRef<cIKRPropertySet> globals;
};

TEST_F(ConfigLog, ReportListsLogLinesThenGlobalsThenEachAdapter) {
    std::ifstream golden(std::string(KR_CONSOLE_TEST_DATA) + "/config-log-golden.txt", std::ios::binary);
    std::string expected;
    for (std::string line; std::getline(golden, line);) expected += line + "\r\n";
    EXPECT_EQ(WriteLog(), expected);
}

// The property lines of the report are property commands: run again, they give back the
// device properties they list.
TEST_F(ConfigLog, PropertyLinesRunAsAScriptReproduceTheProperties) {
    std::istringstream report(WriteLog());
    std::string line;
    while (std::getline(report, line) && line != "Device 0\r") {}
    while (std::getline(report, line) && line != "Device properties\r") {}
    std::getline(report, line);  // the underline
    cKRAutoRef<cKRCommandParser> parser;
    parser.Adopt(static_cast<cKRCommandParser*>(cKRCommandParser::Create()));
    parser->AddRef();
    parser->Init(true);
    cKRAutoRef<cIKRPropertySet> rerun = NQNewPropertySet();
    NQRegisterPropertySetCommands(parser.Get(), rerun.Get());
    while (std::getline(report, line) && line != "\r") parser->ParseLine(line.substr(0, line.size() - 1).c_str());
    parser->Shutdown();

    cIKRPropertySet& original = *records[0]->deviceProperties;
    EXPECT_EQ(rerun->Count(), original.Count() - 1);  // the string set has no line
    cKRString name;
    AnyValue* value = nullptr;
    for (bool more = rerun->First(&name, &value); more; more = rerun->Next(&name, &value)) {
        const AnyValue* stored = original.GetProperty(name.View());
        ASSERT_NE(stored, nullptr) << name.CStr();
        EXPECT_EQ(stored->Compare(*value), 0) << name.CStr();
    }
}

TEST_F(ConfigLog, SwitchesDecideWhetherTheLogIsWritten) {
    struct sCase {
        const char* commandLine;
        bool written;
    };
    const sCase cases[] = {{"program", true},
                           {"program -writeLog:OFF", false},
                           {"program -writeLog:off", false},
                           {"program -writeLog:on", true},
                           {"program -writeLog:no", true},
                           {"program -cardConfig:2", false}};
    for (const sCase& c : cases) {
        mFrameWork->SetCommandLineText(c.commandLine);
        EXPECT_EQ(NQConfigLogEnabled(), c.written) << c.commandLine;
    }
}

TEST_F(ConfigLog, PathIsTheComputerNameInTheLogsFolder) {
    EXPECT_EQ(NQConfigLogPath(cKRString("Z:\\logs\\"), "desk").ToStdString(), "Z:\\logs\\desk-config-log.txt");
    EXPECT_EQ(NQConfigLogPath(cKRString("Z:\\logs\\"), "../a\\b:c").ToStdString(),
              "Z:\\logs\\.._a_b_c-config-log.txt");
}

TEST_F(ConfigLog, AnUnwritableLogLeavesTheOldOneAndAnswersFalse) {
    cNQConfigLogWriter writer;
    EXPECT_FALSE(writer.Write(cKRString(folder.Program("missing\\log.txt").c_str()), Records(), globals.Get(), {}));
}

TEST_F(ConfigLog, UploadIsWantedOnlyWhenAskedForAndOnlyToTheConfiguredHost) {
    struct sCase {
        const char* commandLine;
        bool wanted;
        const char* server;
        const char* folder;
    };
    const std::string host = kNQConfigReportHost;
    const std::string own = "https://" + host + "/reports";
    const sCase cases[] = {
        {"program", false, "", ""},
        {"program -uploadLog:off", false, "", ""},
        {"program -uploadLog:yes", false, "", ""},
        {"program -uploadLog:ON", true, kNQConfigReportServer, kNQConfigReportFolder},
        {"program -uploadLog:on -configLog:on", true, kNQConfigReportServer, kNQConfigReportFolder},
        {"program -uploadLog:on -configLog:Off", false, "", ""},
        {"program -uploadLog:on -configLog:https://elsewhere.example/x", false, "", ""},
        {"program -uploadLog:on -configLog:https://user:secret@configs.zebgames.example/x", false, "", ""},
    };
    // The property that once turned uploads on alone turns nothing on.
    auto* service = new cKPPropertyService;
    mFrameWork->AddSystemService(service);
    service->SetProperty("testingCheatsEnabled", AnyBoolean(true));
    const cKRString log("Z:\\logs\\host-config-log.txt");
    for (const sCase& c : cases) {
        mFrameWork->SetCommandLineText(c.commandLine);
        cKRString server("old"), folderOut("old"), file("old");
        EXPECT_EQ(NQGetLogUploadSettings(log, server, folderOut, file), c.wanted) << c.commandLine;
        EXPECT_EQ(server.ToStdString(), c.server) << c.commandLine;
        EXPECT_EQ(folderOut.ToStdString(), c.folder) << c.commandLine;
        EXPECT_EQ(file.ToStdString(), c.wanted ? log.ToStdString() : "") << c.commandLine;
    }
    mFrameWork->SetCommandLineText(("program -uploadLog:on -configLog:" + own).c_str());
    cKRString server, folderOut, file;
    EXPECT_TRUE(NQGetLogUploadSettings(log, server, folderOut, file));
    EXPECT_EQ(server.ToStdString(), own + "/");
    EXPECT_EQ(folderOut.ToStdString(), own);
    EXPECT_FALSE(NQGetLogUploadSettings(cKRString(), server, folderOut, file));
}

}  // namespace
