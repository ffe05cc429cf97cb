/*
 * Takes the configuration manager through whole runs over fake adapters and checks the records,
 * device options, stored properties and log that come out. The fixture registers the property
 * service and the graphics system before it creates the manager; a test then adds adapters, calls
 * Configure and inspects the results. What one run stores in the property service is input to the
 * next, which is how the last used adapter and the saved options are tested. The helpers for
 * matching, parsing and formatting adapter facts are tested directly, without the framework.
 */
#include "properties/KPPropertyService.h"
#include "console/NQConfigDeviceRecord.h"
#include "console/NQConfigurationManager.h"
#include "console/tests/ConfigTestSupport.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "platform/Drives.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using nKRGraphic4::testing::FakeDevice;

// A file that cannot be opened gives an empty string, because the iterator of a failed stream
// equals the end iterator at once.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A script that configures every adapter but the ones whose number it is told to skip.
const char* const kScript =
    "logSystemInfo \"device ${deviceNumber} ${cardNameText}\"\n"
    "vendor Soft 0x4b52\n card 0x0009 \"Soft Card\"\nend\n"
    "option Level\n setting 0\n  uintProp level 10\n setting 1\n  uintProp level 11\n setting 2\n  uintProp level 12\nend\n"
    "option Empty\nend\n"
    "setOption Level 1\n"
    "boolProp queriesOK 1\n"
    "boolProp activeDeviceUseSoftwareRasterizer 0\n"
    "floatProp ratio 0.5\n"
    "if ($deviceNumber != $skip)\n uintProp configParserErrorCode 0\nendif\n";

// Tests rely on the script's numbers: option Level has settings 0 to 2, which give level 10, 11
// and 12, and the script selects 1. Option Empty has no settings. An adapter counts as configured
// only if the script sets configParserErrorCode to 0, which the last condition withholds from the
// skipped one.
class ConfigurationManager : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        service = new cKPPropertyService;
        ASSERT_TRUE(mFrameWork->AddSystemService(service));
        system = new ConfigTestSystem;
        ASSERT_TRUE(mFrameWork->AddSystemService(system));
        manager.Adopt(static_cast<cNQConfigurationManager*>(
            static_cast<cINQConfigurationManager*>(cNQConfigurationManager::Create())));
        // Supplies the reference that the auto pointer gives back on Reset in TearDown.
        manager->AddRef();
        sNQMachineFacts facts;
        // The name becomes part of the log's file name, testhost-config-log.txt.
        facts.computerName = "testhost";
        // Bits 23 and 0 are the MMX and FPU flags of the processor's CPUID feature word; the first
        // test expects both capabilities.
        facts.processorFeatures = (1u << 23) | 1u;
        manager->SetMachineFacts(facts);
        // A fixed time keeps the log independent of the clock.
        manager->SetLogTime({1, 2, 2027, 3, 4});
        manager->SetLogsFolder((folder.Program() + "\\").c_str());
        // No test has an adapter 99, so by default none is skipped. The manager must exist by now,
        // since this also sets its script path.
        WriteScript(99);
    }
    void TearDown() override {
        // The manager goes first, while the framework and the services it works with still exist.
        manager.Reset();
        FrameWorkFixture::TearDown();
    }
    // The script with adapter `skip` left unconfigured (99: none).
    void WriteScript(int skip) {
        // The set line has to come first, because the script's last condition reads $skip.
        std::ofstream(folder.HostPath("rules.zgr"), std::ios::binary)
            << "set skip " << skip << "\n" << kScript;
        manager->SetScriptPath(folder.Program("rules.zgr").c_str());
    }
    int64_t ServiceUint(const char* name) {
        AnyUint32 value(0);
        // The wider signed type leaves room for -1 as "not stored" beside the full range of
        // uint32_t, 0 included.
        return service->GetPropertyValue(name, value) ? int64_t(value.Get()) : -1;
    }

    TempFolder folder;
    // Plain pointers to objects handed to the framework in SetUp; the fixture does not release
    // them itself.
    cKPPropertyService* service = nullptr;
    ConfigTestSystem* system = nullptr;
    cKRAutoRef<cNQConfigurationManager> manager;
};

TEST_F(ConfigurationManager, EachAdapterGetsItsRecordAndOnlyConfiguredOnesTheirOptions) {
    // The semicolon is also the separator of identity texts, so it has to be replaced, as the
    // expected identity shows.
    FakeDevice* first = system->AddAdapter("Soft;Card");
    // This ids text cannot be parsed, which gives 0000 for both ids in the identity.
    FakeDevice* second = system->AddAdapter("Other", "7.1.0.815", "short ids");
    WriteScript(1);
    ASSERT_TRUE(manager->Init());
    EXPECT_TRUE(manager->Configure());
    ASSERT_EQ(manager->GetDeviceRecordCount(), 2u);
    const cNQConfigDeviceRecord& record = *manager->GetDeviceRecord(0);
    EXPECT_EQ(record.tag, cNQConfigDeviceRecord::kTag);
    EXPECT_EQ(record.identity, "0;Soft Card;4b52;0009;1;4.0.0.1, GUID: {6B7A0C41}");
    EXPECT_EQ(manager->GetDeviceRecord(1)->identity, "1;Other;0000;0000;815;7.1.0.815");
    EXPECT_EQ(record.capabilityBits, uint32_t(kCapMMX | kCapFPU | kCapAppControlledAA));
    EXPECT_EQ(record.numbers[kNumberTextureMemory], 32.0f);
    EXPECT_EQ(record.texts[kTextMonitorAspect], "<<UNRECOGNIZED>>");
    EXPECT_TRUE(record.cardFound);

    EXPECT_TRUE(manager->IsDeviceConfigured(0));
    EXPECT_FALSE(manager->IsDeviceConfigured(1));
    // There are only adapters 0 and 1; an index past them answers false.
    EXPECT_FALSE(manager->IsDeviceConfigured(2));
    // Defaults take the script's choices; the configured adapter's options receive the
    // device properties that fit them.
    EXPECT_EQ(record.options[0].defaultValue, 1u);
    AnyUint32 level(0);
    EXPECT_TRUE(record.optionProperties->GetPropertyValue("level", level));
    // Setting 1 of Level, the script's choice, carries level 11.
    EXPECT_EQ(level.Get(), 11u);
    EXPECT_TRUE(first->caps->options.GetBool("queriesOK", false));
    EXPECT_FALSE(second->caps->options.Has("queriesOK"));
    // The Direct3D device goes once after the facts are read, once after the script.
    EXPECT_EQ(first->releaseResourcesCount, 2);
    EXPECT_EQ(second->releaseResourcesCount, 2);
}

TEST_F(ConfigurationManager, AScriptThatNeverReportsSuccessLeavesTheAdapterUnconfigured) {
    system->AddAdapter();
    // This script replaces the fixture's and lacks the line that sets configParserErrorCode to 0,
    // so the result code stays 1.
    std::ofstream(folder.HostPath("rules.zgr"), std::ios::binary) << "boolProp queriesOK 1\n";
    manager->SetScriptPath(folder.Program("rules.zgr").c_str());
    manager->Configure();
    EXPECT_EQ(manager->GetDeviceRecord(0)->resultCode, 1);
    EXPECT_FALSE(manager->IsDeviceConfigured(0));
    // A script file that does not exist must also end in an unconfigured adapter, with no
    // exception leaving Configure.
    manager->SetScriptPath(folder.Program("missing.zgr").c_str());
    manager->Configure();
    EXPECT_FALSE(manager->IsDeviceConfigured(0));
}

TEST_F(ConfigurationManager, TheActiveAdapterIsRememberedAcrossRuns) {
    system->AddAdapter("Soft Card");
    // Name, ids and driver equal the first adapter's, so only the leading number tells the two
    // identities apart.
    FakeDevice* second = system->AddAdapter("Soft Card", "4.0.0.1, GUID: {6B7A0C41}");
    manager->Configure();
    EXPECT_EQ(manager->GetLastDeviceIndex(), -1);
    second->caps->options.SetBool("activeDeviceUseSoftwareRasterizer", false);
    manager->SaveActiveDevice(second);
    AnySint32 number(-1);
    AnyString list;
    // Starts as true, so the false read below must come from the service.
    AnyBoolean software(true);
    EXPECT_TRUE(service->GetPropertyValue("activeDeviceNum", number));
    EXPECT_EQ(number.Get(), 1);
    ASSERT_TRUE(service->GetPropertyValue("activeDeviceList", list));
    // The count comes first, then each adapter's identity closed by a semicolon, with the active
    // adapter named separately by its number.
    EXPECT_EQ(list.Text().ToStdString(), "2;0;Soft Card;4b52;0009;1;4.0.0.1, GUID: {6B7A0C41};"
                                         "1;Soft Card;4b52;0009;1;4.0.0.1, GUID: {6B7A0C41};");
    EXPECT_TRUE(service->GetPropertyValue("activeDeviceUseSoftwareRasterizer", software));
    EXPECT_FALSE(software.Get());

    // The saved option value of the user's file is taken when it selects a setting and the
    // software-rasterizer choice is unchanged.
    service->SetProperty("optionLevel", AnyUint32(2));
    service->SetProperty("OPTIONEmpty", AnyUint32(0));
    manager->Configure();
    EXPECT_EQ(manager->GetLastDeviceIndex(), 1);
    // Only the last used adapter, 1, takes the saved 2; adapter 0 keeps the script's 1.
    EXPECT_EQ(manager->GetDeviceRecord(1)->FindOption("Level")->value, 2u);
    EXPECT_EQ(manager->GetDeviceRecord(1)->FindOption("Empty")->value, 0u);
    EXPECT_EQ(manager->GetDeviceRecord(0)->FindOption("Level")->value, 1u);
    // Level has three settings, so 3 is just out of range, and the script's choice of 1 applies
    // again in the next run.
    service->SetProperty("optionLevel", AnyUint32(3));
    manager->Configure();
    EXPECT_EQ(manager->GetDeviceRecord(1)->FindOption("Level")->value, 1u);
}

TEST_F(ConfigurationManager, ANumberWithoutItsListNamesNoAdapter) {
    system->AddAdapter();
    // Without the saved list the number cannot be matched to an adapter, so the result is -1 even
    // though adapter 0 exists.
    service->SetProperty("activeDeviceNum", AnySint32(0));
    manager->Configure();
    EXPECT_EQ(manager->GetLastDeviceIndex(), -1);
}

TEST(LastUsedAdapter, ListsAreMatchedByIdentityThenByCardName) {
    const std::vector<sNQAdapterFacts> one = {{"0;Soft;4b52;0009;2;4.0.0.2", "Soft"}};
    const std::vector<sNQAdapterFacts> two = {{"0;A;1;1;1;1", "A"}, {"1;Soft;4b52;0009;2;4.0.0.2", "Soft"}};
    // A count of 2, then two records of six fields each, where n picks the record to look for.
    const std::string saved = "2;0;Soft;4b52;0009;1;4.0.0.1;1;Other;10de;0001;5;6.1.2.5;";
    struct sCase {
        const char* name;
        int32_t n;
        std::string list;
        const std::vector<sNQAdapterFacts>* adapters;
        int32_t expected;
    };
    // With n = 0 the saved record has build 1 but the adapter has build 2, so the identities
    // differ and the name Soft decides: index 0 in the first list, 1 in the second. The result is
    // the position among today's adapters, not the recorded number. A count that is absent, zero,
    // negative or larger than the text can hold gives -1, as does an n outside the count or a
    // record that breaks off.
    const sCase cases[] = {
        {"a changed driver build falls back to the card name", 0, saved, &one, 0},
        {"the card name found at another number", 0, saved, &two, 1},
        {"the same identity", 0, "1;0;Soft;4b52;0009;2;4.0.0.2;", &one, 0},
        {"a recorded number beyond the adapters", 1, saved, &one, -1},
        {"n at the count", 2, saved, &two, -1},
        {"negative n", -1, saved, &two, -1},
        {"count 0", 0, "0;", &one, -1},
        {"negative count", 0, "-2;0;Soft;;;;;", &one, -1},
        {"no count", 0, "x;0;Soft;", &one, -1},
        {"record without its closing ';'", 1, "2;0;Soft;4b52;0009;2;4.0.0.2;1;Soft", &two, -1},
        {"more adapters claimed than separators", 0, "9;0;Soft;", &one, -1},
    };
    for (const sCase& c : cases) EXPECT_EQ(NQFindLastUsedAdapter(c.n, c.list, *c.adapters), c.expected) << c.name;
}

TEST(AdapterFacts, IdsAspectAndIdentity) {
    uint32_t vendor = 1, device = 1;
    NQParseAdapterIds("Vendor: 10de, Device: 0aFf, Board: 00000000, Chipset: 0000", vendor, device);
    EXPECT_EQ(vendor, 0x10deu);
    EXPECT_EQ(device, 0x0affu);
    // The device id is one digit short. Both outputs become 0, even the vendor id that could be
    // read, and the values of the first call do not linger.
    NQParseAdapterIds("Vendor: 10de, Device: 0aF", vendor, device);
    EXPECT_EQ(vendor, 0u);
    EXPECT_EQ(device, 0u);
    // Ratios need not be exact: 1.78 passes for 16:9, which is about 1.7778. 1.6 is near none of
    // the known shapes.
    const std::pair<double, const char*> aspects[] = {{1.3333, "4:3"}, {1.25, "5:4"}, {1.78, "16:9"},
                                                      {1.6, "<<UNRECOGNIZED>>"}, {0.0, "<<UNRECOGNIZED>>"}};
    for (const auto& [ratio, text] : aspects) EXPECT_STREQ(NQAspectText(ratio), text) << ratio;
    // Ids are padded to four hex digits, 0x1 becoming 0001, while the build is written as a signed
    // decimal.
    EXPECT_EQ(NQAdapterIdentity(3, "a;b", 0x10de, 0x1, -1, "x"), "3;a b;10de;0001;-1;x");
}

TEST_F(ConfigurationManager, OptionOperationsAddressTheOptionAdapter) {
    system->AddAdapter();
    manager->Configure();
    // The option calls below take no adapter index; they work on the one chosen here.
    manager->SetConfigDevice(0);
    // 99 is no possible answer, so a call that wrote nothing would show.
    uint32_t value = 99;
    manager->GetOptionValue("Level", &value);
    EXPECT_EQ(value, 1u);
    manager->GetOptionValue("Empty", &value);  // an option without settings reads 0
    EXPECT_EQ(value, 0u);
    AnyUint32 level(0);
    EXPECT_TRUE(manager->GetOptionSettingProperty("Level", "level", level));
    EXPECT_EQ(level.Get(), 11u);
    // The property is stored as an unsigned number, and asking for it as a boolean fails.
    AnyBoolean wrongType(false);
    EXPECT_FALSE(manager->GetOptionSettingProperty("Level", "level", wrongType));
    EXPECT_FALSE(manager->GetOptionSettingProperty("Empty", "level", level));

    manager->SetOptionValue("Level", 3);  // equal to the settings count: nothing changes
    manager->GetOptionValue("Level", &value);
    EXPECT_EQ(value, 1u);
    // A refused value is not saved for later runs either.
    EXPECT_EQ(ServiceUint("optionLevel"), -1);
    manager->SetOptionValue("Level", 2);
    manager->GetOptionValue("Level", &value);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(ServiceUint("optionLevel"), 2);
    // Choosing a setting also passes its properties to the service: setting 2 carries level 12.
    EXPECT_EQ(ServiceUint("level"), 12);
    manager->GetOptionDefault("Level", &value);
    EXPECT_EQ(value, 1u);

    // Writes the default's values to the service, setting 1 with level 11, but leaves the option's
    // chosen value at 2. That is why ApplyDeviceSettings below brings back 12.
    manager->ApplyDeviceDefaults(0);
    EXPECT_EQ(ServiceUint("level"), 11);
    EXPECT_EQ(ServiceUint("optionLevel"), 1);
    manager->ApplyDeviceSettings(0);
    EXPECT_EQ(ServiceUint("level"), 12);
    // Properties the script set outside its options reach the service as well.
    EXPECT_EQ(ServiceUint("configParserErrorCode"), 0);
    AnySint32 number(-1);
    EXPECT_TRUE(service->GetPropertyValue("activeDeviceNum", number));
    EXPECT_EQ(number.Get(), 0);
}

// A run with the program's own rules on the stand-in adapter writes the log, whose
// adapter section is the golden one.
TEST_F(ConfigurationManager, TheProgramsRulesWriteTheGoldenAdapterSection) {
    system->AddAdapter();
    manager->SetScriptPath(
        platform::ProgramPathFromHostPath(std::string(KR_DATA_DIR) + "/Config/Graphics Rules.zgr").c_str());
    manager->Configure();
    EXPECT_TRUE(manager->IsDeviceConfigured(0));
    const std::string log = ReadFile(folder.HostPath("testhost-config-log.txt"));
    const size_t section = log.find("Device 0\r\n");
    // A fatal check: substr below would throw on npos.
    ASSERT_NE(section, std::string::npos) << log;
    std::ifstream golden(std::string(KR_CONSOLE_TEST_DATA) + "/config-log-device0.txt", std::ios::binary);
    std::string expected;
    // getline drops the line feed, so the log's CR LF ending is added back to each expected line.
    for (std::string line; std::getline(golden, line);) expected += line + "\r\n";
    // Compares up to the end of the log, so nothing may follow the section; what precedes it is
    // not compared.
    EXPECT_EQ(log.substr(section), expected);
    EXPECT_EQ(manager->GetLogFilePath().ToStdString(), folder.Program("testhost-config-log.txt"));
}

TEST_F(ConfigurationManager, WriteLogOffWritesNothing) {
    system->AddAdapter();
    // The switch has to be in place before Configure runs.
    mFrameWork->SetCommandLineText("program -writeLog:OFF");
    manager->Configure();
    EXPECT_TRUE(ReadFile(folder.HostPath("testhost-config-log.txt")).empty());
    cKRString server, uploadFolder, file;
    mFrameWork->SetCommandLineText("program -uploadLog:on");
    EXPECT_FALSE(manager->GetLogUploadSettings(server, uploadFolder, file));  // there is no log
}

}  // namespace
