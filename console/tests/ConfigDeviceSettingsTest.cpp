#include "properties/KPPropertyService.h"
#include "console/INQConfigurationManager.h"
#include "console/NQConfigDeviceSettings.h"
#include "console/tests/ConfigTestSupport.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using nKRGraphic4::testing::FakeDevice;

// A configuration manager that answers what a test scripts and records what it is asked.
class ScriptedManager final : public cINQConfigurationManager {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
        return KRAnswerInterface<cINQConfigurationManager>(this, out);
    }
    uint32_t AddRef() override { return ++refCount; }
    uint32_t Release() override { return --refCount; }  // lives on the test's stack
    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    bool Configure() override {
        ++configureCount;
        return true;
    }
    bool IsDeviceConfigured(int32_t index) override { return configured.count(index) != 0; }
    bool GetLogUploadSettings(cIKRString&, cIKRString&, cIKRString&) override { return false; }
    void ApplyDeviceSettings(int32_t index) override { applied.push_back(index); }
    void ApplyDeviceDefaults(int32_t) override {}
    int32_t GetLastDeviceIndex() override { return last; }
    void SaveActiveDevice(nKRGraphic4::cIDevice*) override {}
    void SetConfigDevice(int32_t index) override { configDevices.push_back(index); }
    void SetOptionValue(const char*, uint32_t) override {}
    void GetOptionValue(const char*, uint32_t* out) override { *out = 0; }
    bool GetOptionSettingProperty(const char*, const char*, AnyValue&) override { return false; }
    void GetOptionDefault(const char*, uint32_t* out) override { *out = 0; }
    void SetPropertySource(cIKRPropertySet*) override {}
    void ReadSourceProperty(const char*, AnyValue&) override {}

    std::set<int32_t> configured;
    int32_t last = -1;
    int configureCount = 0;
    std::vector<int32_t> applied;
    std::vector<int32_t> configDevices;
    uint32_t refCount = 1;
};

// The application's side: the window size it wants, and TryDevice's answers in turn (an
// empty list creates the device for real).
class TestDeviceSettings final : public cNQConfigDeviceSettings {
public:
    bool TryDevice(cINQConfigurationManager*, nKRGraphic4::cIDevice* device, bool preferred) override {
        tried.push_back({device, preferred});
        mWidth = 792;
        mHeight = 566;
        if (answers.empty()) return ApplyDisplayMode(device);
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<std::pair<nKRGraphic4::cIDevice*, bool>> tried;
    std::deque<bool> answers;
};

class ConfigDeviceSettings : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        KRResetCachedServices();
        service = new cKPPropertyService;
        ASSERT_TRUE(mFrameWork->AddSystemService(service));
        system = new ConfigTestSystem;
        ASSERT_TRUE(mFrameWork->AddSystemService(system));
        for (int i = 0; i < 3; ++i) devices.push_back(system->AddAdapter());
        system->current = 0;
        settings = new TestDeviceSettings;
        settings->AddRef();
    }
    void TearDown() override {
        if (settings) settings->Release();
        KRResetCachedServices();
        FrameWorkFixture::TearDown();
    }
    // The adapters TryDevice was asked about, each with its preferred flag.
    std::vector<std::pair<int32_t, bool>> Tried() {
        std::vector<std::pair<int32_t, bool>> out;
        for (const auto& [device, preferred] : settings->tried)
            for (size_t i = 0; i < devices.size(); ++i)
                if (devices[i] == device) out.push_back({int32_t(i), preferred});
        return out;
    }

    cKPPropertyService* service = nullptr;
    ConfigTestSystem* system = nullptr;
    std::vector<FakeDevice*> devices;
    TestDeviceSettings* settings = nullptr;
    ScriptedManager manager;
};

TEST_F(ConfigDeviceSettings, AdaptersAreTriedAsNamedThenLastUsedThenInOrder) {
    using tTried = std::vector<std::pair<int32_t, bool>>;
    struct sCase {
        const char* name;
        const char* commandLine;
        int32_t last;
        std::set<int32_t> configured;
        std::deque<bool> answers;
        bool selected;
        tTried tried;
        std::vector<int32_t> applied;
    };
    const sCase cases[] = {
        {"no switch, no last-used adapter", "program", -1, {0, 1, 2}, {false, true}, true, {{0, false}, {1, false}}, {1}},
        {"the named adapter", "program -dev:2", 0, {0, 1, 2}, {true}, true, {{2, true}}, {2}},
        {"the last-used adapter", "program", 1, {0, 1, 2}, {true}, true, {{1, true}}, {1}},
        {"the named adapter is the last-used one and fails", "program -dev:1", 1, {0, 1, 2}, {false, false, true},
         true, {{1, true}, {0, false}, {2, false}}, {2}},
        {"unconfigured adapters are not tried", "program -dev:0", -1, {2}, {true}, true, {{2, false}}, {2}},
        {"a value that is not one number", "program -dev:1x", -1, {0, 1, 2}, {true}, true, {{0, false}}, {0}},
        {"a value out of range", "program -dev:3", 2, {0, 1, 2}, {true}, true, {{2, true}}, {2}},
        {"a value above the signed range", "program -dev:4294967297", -1, {0, 1, 2}, {true}, true, {{0, false}}, {0}},
        {"nothing passes", "program", 0, {0, 1, 2}, {false, false, false}, false,
         {{0, true}, {1, false}, {2, false}}, {}},
    };
    for (const sCase& c : cases) {
        mFrameWork->SetCommandLineText(c.commandLine);
        settings->tried.clear();
        settings->answers = c.answers;
        manager.applied.clear();
        manager.configured = c.configured;
        manager.last = c.last;
        EXPECT_EQ(settings->SelectDevice(&manager), c.selected) << c.name;
        EXPECT_EQ(Tried(), c.tried) << c.name;
        EXPECT_EQ(manager.applied, c.applied) << c.name;
    }
    EXPECT_EQ(manager.configureCount, int(std::size(cases)));
    // Connected once to the system's adapter changes, by message id.
    ASSERT_EQ(system->connections.size(), 1u);
    EXPECT_EQ(system->connections[0], std::make_pair(0x1bf6e8a1u, 0x1bf6e8a1u));
}

TEST_F(ConfigDeviceSettings, AdapterChangesRunTheConfigurationAgainAndTheEndDisconnects) {
    manager.configured = {0};
    settings->answers = {true};
    ASSERT_TRUE(settings->SelectDevice(&manager));
    settings->HandleMessage(0x1bf6e8a1, 0, nullptr, nullptr);
    EXPECT_EQ(manager.configureCount, 2);
    EXPECT_TRUE(manager.applied.size() == 1);  // no second selection
    settings->Release();
    settings = nullptr;
    EXPECT_EQ(system->disconnections, std::vector<uint32_t>{0x1bf6e8a1u});
    EXPECT_EQ(manager.refCount, 1u);
}

TEST_F(ConfigDeviceSettings, TheDeviceIsCreatedInTheDeviceWindowWithThePropertiesSettings) {
    struct sCase {
        const char* name;
        bool vsync;
        int64_t support;  // -1: absent
        uint32_t quality;
        uint32_t strategy;
        uint32_t modeFlags;
        uint32_t backBufferCount;
        uint32_t multiSampleType;
        uint32_t multiSampleQuality;
    };
    const sCase cases[] = {
        {"defaults", true, 1, 0, 0, 0x05, 2, 0, 0},
        {"anti-aliasing without the support property", false, -1, 3, 0, 0x04, 2, 1, 2},
        {"anti-aliasing not supported", true, 0, 3, 0, 0x05, 2, 0, 0},
        {"dynamic rendering", true, 1, 0, 1, 0x45, 1, 0, 0},
    };
    auto format = [](uint32_t code) { return nKRGraphic4::GetPixelFormatRegistry()->GetPixelFormat(code); };
    for (const sCase& c : cases) {
        service->SetProperty("deviceVsynch", AnyBoolean(c.vsync));
        service->RemoveProperty("antialiasingSupport");
        if (c.support >= 0) service->SetProperty("antialiasingSupport", AnyUint32(uint32_t(c.support)));
        service->SetProperty("antialiasingQuality", AnyUint32(c.quality));
        service->SetProperty("dynamicRenderStrategy", AnyUint32(c.strategy));
        devices[1]->applied.clear();
        devices[1]->settings.modeFlags = 0x40 | 0x02;  // kept but for the two the properties decide
        devices[1]->settings.backBufferCount = 2;
        mFrameWork->SetCommandLineText("program -dev:1");
        manager.configured = {1};
        ASSERT_TRUE(settings->SelectDevice(&manager)) << c.name;
        ASSERT_EQ(devices[1]->applied.size(), 1u) << c.name;
        const nKRGraphic4::sDisplaySettings& applied = devices[1]->applied[0];
        EXPECT_TRUE(applied.IsDefaultMode()) << c.name;
        EXPECT_EQ(applied.backBufferFormat, format(D3DFMT_X8R8G8B8)) << c.name;
        EXPECT_EQ(applied.depthStencilFormat, format(D3DFMT_D24S8)) << c.name;
        EXPECT_EQ(applied.modeFlags, c.modeFlags | 0x02) << c.name;
        EXPECT_EQ(applied.backBufferCount, c.backBufferCount) << c.name;
        EXPECT_EQ(applied.multiSampleType, c.multiSampleType) << c.name;
        EXPECT_EQ(applied.multiSampleQuality, c.multiSampleQuality) << c.name;
        EXPECT_EQ(system->current, 1) << c.name;
        system->current = 0;
    }
    AnyString mode;
    ASSERT_TRUE(service->GetPropertyValue("activeDeviceDisplayMode", mode));
    EXPECT_EQ(mode.Text().ToStdString(), "792x566x0x0");
}

TEST_F(ConfigDeviceSettings, ARefusedDeviceStoresNoDisplayMode) {
    devices[0]->applyAnswers = {false};
    manager.configured = {0};
    mFrameWork->SetCommandLineText("program");
    EXPECT_FALSE(settings->SelectDevice(&manager));
    EXPECT_FALSE(service->HasProperty("activeDeviceDisplayMode"));
}

TEST_F(ConfigDeviceSettings, DescribesItsMessageAndCreatesFullScreenOnlyInAListedMode) {
    sKREventType description;
    settings->FindAttributeInfo(&description, 0x1bf6e8a1);
    EXPECT_STREQ(description.name, "DevicesChanged");
    EXPECT_EQ(description.parameterType, 0x7b256782u);
    EXPECT_EQ(description.parameterKind, 2u);
    EXPECT_EQ(description.parameterSize, 4u);
    nKRGraphic4::cIPixelFormat* format = nKRGraphic4::GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_X8R8G8B8);
    EXPECT_FALSE(settings->CreateDevice(devices[1], {800, 600, 0.0f, 60, format}, format, true));
    EXPECT_TRUE(devices[1]->applied.empty());
}

TEST(RequestedAdapter, OnlyOneDecimalNumberBelowTheCountNamesAnAdapter) {
    const std::pair<const char*, int32_t> cases[] = {{"0", 0},   {"2", 2},    {"3", -1},         {"-1", -1}, {"+1", -1},
                                                     {" 1", -1}, {"1 ", -1},  {"0x1", -1},       {"", -1},   {"01", 1},
                                                     {"2147483648", -1}, {"99999999999999999999", -1}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(NQRequestedAdapter(value, 3), expected) << value;
    EXPECT_EQ(NQRequestedAdapter(nullptr, 3), -1);
}

}  // namespace
