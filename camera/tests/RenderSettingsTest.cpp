/*
 * Drives the render settings, made by class id, against a fake graphics system and checks what
 * they do to their surroundings. Property values go through the property service to the settings,
 * and the effects are read back from the framework's flags, the device's mode flags, a material
 * language variable, a count of renderer refreshes and the summary text. The property service has
 * to be registered before Init, and the properties are registered after it. The fixture leaves the
 * service out of its set-up, so that a test can also start without it.
 */
#include "properties/KPPropertyService.h"
#include "camera/NQCameraCOMDirector.h"
#include "camera/render/INQRenderSettings.h"
#include "camera/render/NQRenderSettingsListener.h"
#include "console/NQCommonCOMDirector.h"
#include "console/tests/ConfigTestSupport.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/script/KRCommandParser.h"
#include "framework/text/KRString.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/tests/QuietDeviceWindow.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace nKRGraphic4;
using nKRGraphic4::testing::FakeDevice;
using nKRGraphic4::testing::StandInDirect3D;

// The renderer component no module of the program has: here it counts its refreshes.
int sRefreshes = 0;
// The count starts at zero, so the first reference taken owns the object and the last Release
// deletes it. Refreshes are counted outside the object because the settings' own renderer is made
// through the class factory. Some tests also use an instance as a scene root, where any
// cIKRUnknown will do.
class CountingRenderer final : public cINQRenderer {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != kIID) return false;
        return KRAnswerInterface<cINQRenderer>(this, out);
    }
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override {
        // The count is copied first, since mCount must not be read once the object has deleted
        // itself.
        const uint32_t count = --mCount;
        if (count == 0) delete this;
        return count;
    }
    void Refresh() override { ++sRefreshes; }

private:
    uint32_t mCount = 0;
};

class RendererModule final : public cKRCOMDirector {
public:
    // The module makes the renderer available by class id, so the settings can create one without
    // knowing its type.
    RendererModule() : cKRCOMDirector(0x7e57be00) {
        AddClass(cINQRenderer::kCLSID, [] { return static_cast<cIKRUnknown*>(new CountingRenderer); });
    }
} sRendererModule;

// A device window: the settings leave its behaviour flags alone.
class FlagsWindow final : public cKRSystemService, public QuietDeviceWindow {
public:
    FlagsWindow() : cKRSystemService(kDeviceWindowServiceID, 1500002) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        // Both bases descend from the same unknown interface. The window interface is answered
        // here and the rest is left to the service base, which also keeps the one reference count
        // for both.
        if (iid == cIDeviceWindow::kIID) return KRAnswerInterface<cIDeviceWindow>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    // The value is just stored, so a test can see that flags is still 0 after the background
    // properties have changed.
    void SetBehaviourFlags(uint32_t value) override { flags = value; }
    uint32_t GetBehaviourFlags() override { return flags; }

    uint32_t flags = 0;
};

// The material-definition parser: a command parser whose variables are the language's.
class MaterialParser final : public cIKRSceneGraphMaterialParser {
public:
    // The created parser is cast down to its class because the tests read variables through
    // GetVariable on it. The reference in language keeps it alive as long as this object.
    MaterialParser() : language(static_cast<cKRCommandParser*>(static_cast<cIKRCommandParser*>(cKRCommandParser::Create()))) {
        language->Init(false);
    }
    bool QueryInterface(uint32_t, void**) override { return false; }
    // The parser lives on a test's stack, so references are not counted and Release deletes
    // nothing.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    cIKRCommandParser* GetCommandParser() override { return language.Get(); }
    // Materials are not built here.
    void SetParameter(const char*, const char*, const char*) override {}
    void RemoveParameter(const char*, const char*) override {}
    void SetDefinitionOverride(const char*, const char*) override {}
    void RemoveDefinitionOverride(const char*) override {}
    cKRMaterialAttributeResults ParseMaterialAttributes(cIMaterialDefinition*) override { return {}; }
    void ReleaseAttributeResults() override {}
    int32_t CreateShader(cIKRSceneGraphShader** out, cIMaterialDefinition*, nKRGraphic4::cIBuffer* const*,
                         const cKRRenderShaderContext&) override {
        *out = nullptr;
        return kStatusNoDefinition;
    }
    void CreateErrorShader(cIKRSceneGraphShader** out, cIMaterialDefinition*, nKRGraphic4::cIBuffer* const*,
                           const cKRRenderShaderContext&, int32_t) override {
        *out = nullptr;
    }
    bool IsParsingAttributes() override { return false; }
    cKRAutoRef<cKRCommandParser> language;
};

// A scene-graph system that has only (or not even) a material parser.
class SceneGraphSystem final : public cKRSystemService, public cIKRSceneGraphSystem {
public:
    // The parser is not owned and may be null. It has to outlive this system, so the test declares
    // it first.
    explicit SceneGraphSystem(cIKRSceneGraphMaterialParser* parser)
        : cKRSystemService(kServiceID, 200000), mParser(parser) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRSceneGraphSystem::kIID) return KRAnswerInterface<cIKRSceneGraphSystem>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    std::vector<cIKRUnknown*> GetScenes() override { return {}; }
    cIKRPersistResourceFactory* GetResourceFactory() override { return nullptr; }
    cIKRSceneGraphMaterialManager* GetMaterialManager() override { return nullptr; }
    cIKRSceneGraphTextureManager* GetTextureManager() override { return nullptr; }
    cIKRNameIndexRegistry* GetNameIndexRegistry() override { return nullptr; }
    cIKRSceneGraphNameRegistry* GetNameRegistry() override { return nullptr; }
    cIDisplayList* GetDisplayList() override { return nullptr; }
    cIKRCommandFileParser* GetCommandFileParser() override { return nullptr; }
    // This is the one getter that can return something. The settings find the material language
    // through it, or learn from null that there is none.
    cIKRSceneGraphMaterialParser* GetMaterialParser() override { return mParser; }
    cIKRLODManager* GetLODManager() override { return nullptr; }
    bool RegisterScene(cIKRUnknown*) override { return false; }
    uint32_t UnregisterScene(cIKRUnknown*) override { return 0; }

private:
    cIKRSceneGraphMaterialParser* mParser;
};

cIPixelFormat* Format(uint32_t code) { return GetPixelFormatRegistry()->GetPixelFormat(code); }

// The framework with the graphics system (one windowed adapter, current), the property
// service and the classes of the common and camera modules, as the program has them.
class RenderSettings : public FrameWorkFixture {
protected:
    // The property service is left to AddPropertyService, since one test needs Init to fail
    // without it. The directors are linked after COM is initialised and before a test creates the
    // settings.
    void SetUp() override {
        FrameWorkFixture::SetUp();
        mFrameWork->SetCommandLineText("program");
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetNQCommonCOMDirector(), GetNQCameraCOMDirector(), &sRendererModule});
        system = new ConfigTestSystem;
        ASSERT_TRUE(mFrameWork->AddSystemService(system));
        device = system->AddAdapter();
        // This flag gives the h in the summary's capability letters. Without it the letter is s.
        device->caps->flags[kFlagHWFixedFunction] = true;
        // At 4 bytes a pixel this mode takes 4 x 1024 x 768 = 3,145,728 bytes, exactly 3 MiB,
        // which is the display's share in the summaries.
        device->caps->displayMode = {1024, 768, 1.0f, 60, Format(D3DFMT_X8R8G8B8)};
        system->current = 0;
        // The counter is shared by the whole program run, so it is set back for each test.
        sRefreshes = 0;
    }
    // The settings are released before the base class takes down the framework and its services.
    void TearDown() override {
        settings.Reset();
        FrameWorkFixture::TearDown();
    }
    void AddPropertyService() {
        properties = new cKPPropertyService;
        ASSERT_TRUE(mFrameWork->AddSystemService(properties));
    }
    void Create() {
        // The ids are written as numbers, so this also pins their values: a changed constant in
        // the interface would make the creation fail here.
        ASSERT_TRUE(KRGetCOM()->CreateInstance(0x2d1a2550, 0xed1a2513, settings.ReceiveVoid()));
    }
    // Settings made, initialised and with their properties registered.
    void Start() {
        // Init needs the property service, and registering the properties already applies their
        // defaults to the framework and the device.
        AddPropertyService();
        Create();
        ASSERT_TRUE(settings->Init());
        settings->RegisterProperties();
    }
    // A back buffer of width x height at 32 bits on a usable device.
    void UseBackBuffer(uint32_t width, uint32_t height) {
        // The surface is laid over this buffer, which is a member so that it lasts as long as the
        // target. For 800 x 600 it has 1,920,000 bytes and a row is 3,200 bytes long.
        pixels.assign(size_t(width) * height * 4, 0);
        target = new cMemorySurface(pixels.data(), Format(D3DFMT_A8R8G8B8), width, height, int32_t(width * 4));
        auto* usable = new FakeDevice(standIn.device);
        usable->caps->flags[kFlagHWFixedFunction] = true;
        usable->caps->displayMode = device->caps->displayMode;
        // 32 MiB, the figure after the slash in the summary.
        usable->caps->limits[kLimitVideoMemory] = 32u << 20;
        usable->renderTarget = target;
        // The old device's settings are taken over, so mode flags set when the properties were
        // registered survive the exchange.
        usable->settings = device->settings;
        // Slot 0 is the current adapter, so the settings meet the new device at their next query.
        // The device member follows, so that tests change the same object.
        system->devices[0] = usable;
        device = usable;
    }
    std::string Summary() {
        cKRString text;
        settings->GetSummary(text);
        return text.CStr();
    }
    void Set(const char* name, const AnyValue& value) { properties->SetProperty(name, value); }

    ConfigTestSystem* system = nullptr;
    FakeDevice* device = nullptr;
    cKPPropertyService* properties = nullptr;
    cKRAutoRef<cINQRenderSettings> settings;
    StandInDirect3D standIn{8, 8};
    std::vector<uint8_t> pixels;
    cKRAutoRef<cISurface> target;
};

TEST_F(RenderSettings, MadeByClassIdStartedAndStoppedWithTheProgramsServices) {
    Start();
    EXPECT_NE(settings->GetConfigurationManager(), nullptr);
    // 4 bytes x 1024 x 768 for the display plus twice as much for the back buffer (the
    // device is not usable, so the back buffer is the display mode): 9 MiB of 32.
    EXPECT_EQ(Summary(), "AA:0,DR:0,RFL:n,FAD:n,WHhVD,RT:9/32");
    // Init makes exactly one connection to the graphics system, for the event that tells of a
    // change of the current device.
    EXPECT_EQ(system->connections, (std::vector<std::pair<uint32_t, uint32_t>>{{kMsgCurrentDeviceEvent,
                                                                                kMsgCurrentDeviceEvent}}));
    // Shutdown reports success after a successful Init and takes the one connection back.
    EXPECT_TRUE(settings->Shutdown());
    EXPECT_EQ(system->disconnections, std::vector<uint32_t>{kMsgCurrentDeviceEvent});
}

TEST_F(RenderSettings, SummaryFollowsAntialiasingStrategyAndReflections) {
    Start();
    // The exchange comes after Start, so the device that is replaced already carries the defaults
    // to copy.
    UseBackBuffer(800, 600);
    // C1 = 4 x 800 x 600 = 1,920,000; C2 = 3,840,000; display 4 x 1024 x 768 = 3,145,728.
    struct sCase {
        uint32_t quality, strategy;
        bool reflection;
        const char* summary;
        bool keepBackBuffer;
    } const cases[] = {
        {0, 0, false, "AA:0,DR:0,RFL:n,FAD:n,FHhVD,RT:6/32", false},    // C2 + display = 6,985,728
        {1, 0, false, "AA:1,DR:0,RFL:n,FAD:n,FHhVD,RT:12/32", false},   // + 2 C2 - C1 = 12,745,728
        {4, 0, false, "AA:4,DR:0,RFL:n,FAD:n,FHhVD,RT:19/32", false},   // + 4 C2 - C1 = 20,425,728
        {0, 2, false, "AA:0,DR:4,RFL:n,FAD:n,FHhVD,RT:10/32", false},   // + C2 = 10,825,728
        {0, 1, false, "AA:0,DR:2,RFL:n,FAD:n,FHhVC,RT:6/32", true},     // no term; mode flag 0x40
        {0, 0, true, "AA:0,DR:0,RFL:y,FAD:n,FHhVD,RT:10/32", false},    // + C2
        {99, 0, false, "AA:0,DR:0,RFL:n,FAD:n,FHhVD,RT:6/32", false},   // above the limit: refused
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.summary);
        // All three properties are set in each round, so no case depends on what an earlier one
        // left. In the refused case, AA:0 is also the value of the round before.
        Set("antialiasingQuality", AnyUint32(c.quality));
        Set("dynamicRenderStrategy", AnyUint32(c.strategy));
        Set("nhoodWaterReflection", AnyBoolean(c.reflection));
        // The memory figure is rounded down to whole MiB: 20,425,728 / 1,048,576 is about 19.5 and
        // shows as 19. Strategies 1 and 2 show as DR:2 and DR:4, and strategy 1 also turns the
        // last letter from D to C.
        EXPECT_EQ(Summary(), c.summary);
        // Checked in both directions: strategy 1 must set the flag and the round after it must
        // clear it again.
        EXPECT_EQ((device->settings.modeFlags & 0x40) != 0, c.keepBackBuffer);
    }
}

// The first capability letter is 'F' exactly while the device renders windowed: the flag
// it reads is reported only then, so a full-screen or unusable device gives 'W'.
TEST_F(RenderSettings, FirstCapabilityLetterIsFWhileTheDeviceRendersWindowed) {
    Start();
    UseBackBuffer(800, 600);
    struct sCase {
        bool usable, fullScreen;
        const char* summary;
    } const cases[] = {
        {true, false, "AA:0,DR:0,RFL:n,FAD:n,FHhVD,RT:6/32"},
        {true, true, "AA:0,DR:0,RFL:n,FAD:n,WHhVD,RT:6/32"},
        {false, false, "AA:0,DR:0,RFL:n,FAD:n,WHhVD,RT:9/32"},  // unusable: the back buffer is the display mode
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.summary);
        // The fake's state is changed directly and no property is set, so the summary has to ask
        // the device anew on each call.
        device->usable = c.usable;
        device->fullScreen = c.fullScreen;
        EXPECT_EQ(Summary(), c.summary);
    }
}

TEST_F(RenderSettings, WithoutBackBufferFormatAPixelCountsFourBytes) {
    // The mode is changed before Start, on the device from the set-up. That one is not usable, so
    // the display mode also describes the back buffer and neither has a format to give a pixel
    // size.
    device->caps->displayMode.format = nullptr;
    device->caps->flags[kFlagHWFixedFunction] = false;
    Start();
    // 3 x 4 x 1024 x 768 = 9,437,184; software vertex processing only: 's'.
    EXPECT_EQ(Summary(), "AA:0,DR:0,RFL:n,FAD:n,WHsVD,RT:9/32");
}

TEST_F(RenderSettings, WithoutACurrentDeviceTheSummaryHasNoDeviceFigures) {
    Start();
    // An index of -1 means no current device. Compared with a normal summary, h becomes s, V
    // becomes I, and both memory figures fall to 0.
    system->current = -1;
    EXPECT_EQ(Summary(), "AA:0,DR:0,RFL:n,FAD:n,WHsID,RT:0/0");
}

TEST_F(RenderSettings, PropertiesDriveTheFrameWorkAndDeviceFlags) {
    // The device window keeps its own behaviour flags: the background bits are the framework's.
    cKRAutoRef<FlagsWindow> window(new FlagsWindow);
    // The window is registered before Start, so it is already there when the defaults are applied.
    ASSERT_TRUE(mFrameWork->AddSystemService(window.Get()));
    mFrameWork->SetFlags(0x100);  // bits of others stay
    Start();
    // The defaults act at registration: sleep in background, wait for the vertical sync.
    EXPECT_EQ(mFrameWork->GetFlags(), 0x104u);
    EXPECT_EQ(device->settings.modeFlags, 0x01u);
    Set("zumInBackground", AnyBoolean(true));
    // Bit 0x04 stands for sleeping in the background and 0x10 for zumInBackground. The two are
    // independent: 0x100 + 0x04 + 0x10 = 0x114, and clearing the first leaves 0x110.
    EXPECT_EQ(mFrameWork->GetFlags(), 0x114u);
    Set("sleepInBackground", AnyBoolean(false));
    EXPECT_EQ(mFrameWork->GetFlags(), 0x110u);
    Set("zumInBackground", AnyBoolean(false));
    EXPECT_EQ(mFrameWork->GetFlags(), 0x100u);
    EXPECT_EQ(window->flags, 0u);
    Set("deviceVsynch", AnyBoolean(false));
    EXPECT_EQ(device->settings.modeFlags, 0u);
    // A value of another type, or a strategy beyond the known ones, changes nothing.
    Set("deviceVsynch", AnyUint32(1));
    Set("dynamicRenderStrategy", AnyUint32(1));
    Set("dynamicRenderStrategy", AnyUint32(7));
    // The 0x40 comes from strategy 1, and strategy 7 did not clear it. Bit 0x01 is still off, so
    // the number given to the boolean deviceVsynch had no effect.
    EXPECT_EQ(device->settings.modeFlags, 0x40u);
}

TEST_F(RenderSettings, ExtraViewerReflectionsSetTheMaterialLanguageFlagWhenThereIsAParser) {
    MaterialParser parser;
    cKRAutoRef<SceneGraphSystem> sceneGraph(new SceneGraphSystem(&parser));
    // The scene-graph system is there before Start, and after it the language already holds the
    // variable with the value false.
    ASSERT_TRUE(mFrameWork->AddSystemService(sceneGraph.Get()));
    Start();
    cKRAutoRef<cIKRUnknown> root(new CountingRenderer);
    settings->SetSceneRoot(root.Get());
    // Setting the scene root refreshes the renderer too, so the count is taken after it and the
    // property's own refresh is measured as a difference.
    const int refreshes = sRefreshes;
    ASSERT_NE(parser.language->GetVariable("mirrorReflectionsEnabled"), nullptr);
    EXPECT_STREQ(parser.language->GetVariable("mirrorReflectionsEnabled"), "false");
    Set("reflectionWithExtraViewer", AnyBoolean(true));
    EXPECT_STREQ(parser.language->GetVariable("mirrorReflectionsEnabled"), "true");
    EXPECT_EQ(sRefreshes, refreshes + 1);
    // The settings are stopped and released here and not left to TearDown, because the parser on
    // this test's stack is gone by then.
    settings->Shutdown();
    settings.Reset();
    mFrameWork->RemoveSystemService(sceneGraph.Get());
}

TEST_F(RenderSettings, ExtraViewerReflectionsWithoutAParserOnlyRefreshTheRenderer) {
    cKRAutoRef<SceneGraphSystem> sceneGraph(new SceneGraphSystem(nullptr));
    ASSERT_TRUE(mFrameWork->AddSystemService(sceneGraph.Get()));
    Start();
    cKRAutoRef<cIKRUnknown> root(new CountingRenderer);
    settings->SetSceneRoot(root.Get());
    Set("reflectionWithExtraViewer", AnyBoolean(true));
    // One refresh comes from setting the scene root and one from the property. The missing parser
    // must not prevent the second.
    EXPECT_EQ(sRefreshes, 2);
}

// Passes each message on to the settings' listener and keeps its answers.
class AnswerRecorder final : public cIKRMessageTarget2 {
public:
    // The listener behind it is not owned, so the caller has to keep it alive.
    explicit AnswerRecorder(cIKRMessageTarget2* inner) : mInner(inner) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != kIID) return false;
        return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    }
    uint32_t AddRef() override { return ++mCount; }
    // The recorder sits on the stack. Its count starts at 1 and reaching zero deletes nothing.
    uint32_t Release() override { return --mCount; }
    bool DoMessage(cIKRMessage2* message) override {
        answers.push_back(mInner->DoMessage(message));
        return answers.back();
    }
    std::vector<bool> answers;

private:
    cIKRMessageTarget2* mInner;
    uint32_t mCount = 1;
};

TEST_F(RenderSettings, OnlyTheRenderingPropertiesAreHandled) {
    // No settings are created here: the listener is tested by itself on the property service.
    AddPropertyService();
    cKRAutoRef<cNQRenderSettingsListener> listener(new cNQRenderSettingsListener);
    AnswerRecorder recorder(listener.Get());
    const AnyBoolean on(true);
    // Adding a listener with a default delivers that value at once, which is why an answer is
    // recorded for each call although no property is set.
    properties->AddListener(&recorder, 0x12345678, "someoneElsesProperty", &on);
    properties->AddListener(&recorder, 0x8bf4a270, "zumInBackground", &on);
    EXPECT_EQ(recorder.answers, (std::vector<bool>{false, true}));
    // The recorder ends with this test while the property service lives on until TearDown, so it
    // must be taken off every property first.
    properties->RemoveListenerFromAll(&recorder);
    // A plain message without the property notice is not handled either.
    cKRAutoRef<cKRMessage2> plain(new cKRMessage2);
    // The type is the one accepted above for zumInBackground, so the refusal can only come from
    // the missing property notice.
    plain->SetType(0x8bf4a270);
    EXPECT_FALSE(listener->DoMessage(plain.Get()));
}

TEST_F(RenderSettings, OnlyADeviceBecomingCurrentRefreshesTheRenderer) {
    Start();
    cKRAutoRef<cIKRUnknown> root(new CountingRenderer);
    settings->SetSceneRoot(root.Get());
    ASSERT_NE(settings->GetRenderer(), nullptr);
    // The renderer exists once there is a scene root, and it has been refreshed once by then.
    EXPECT_EQ(sRefreshes, 1);
    cKRAutoRef<cIKRConnectable> connectable;
    ASSERT_TRUE(settings->QueryInterface(cIKRConnectable::kIID, connectable.ReceiveVoid()));
    // The second number tells what happened to the device. With 2 the count stays at 1; with 1,
    // the device having become current, it rises to 2.
    int32_t record[2] = {0, 2};
    connectable->HandleMessage(kMsgCurrentDeviceEvent, 0, record, nullptr);
    EXPECT_EQ(sRefreshes, 1);
    record[1] = 1;
    connectable->HandleMessage(kMsgCurrentDeviceEvent, 0, record, nullptr);
    EXPECT_EQ(sRefreshes, 2);
    // Properties refresh the renderer as well, here without any device event.
    Set("useTurboRect", AnyBoolean(true));
    EXPECT_EQ(sRefreshes, 3);
    EXPECT_TRUE(settings->Shutdown());
    // Shutdown also lets go of the renderer, so none is handed out afterwards.
    EXPECT_EQ(settings->GetRenderer(), nullptr);
}

TEST_F(RenderSettings, InitFailsWithoutThePropertyServiceAndShutdownStillDisconnects) {
    Create();
    EXPECT_FALSE(settings->Init());
    // The connection is made before Init finds the property service missing, so a failed Init
    // leaves something to undo.
    EXPECT_EQ(system->connections.size(), 1u);
    // Registering must cope with the absent service and simply return.
    settings->RegisterProperties();
    settings->Shutdown();
    EXPECT_EQ(system->disconnections, std::vector<uint32_t>{kMsgCurrentDeviceEvent});
}

TEST_F(RenderSettings, ShutdownWithoutInitIsHarmless) {
    Create();
    // With no Init before it, Shutdown returns false and asks for no disconnection, as there is no
    // connection to take back.
    EXPECT_FALSE(settings->Shutdown());
    EXPECT_TRUE(system->disconnections.empty());
    EXPECT_EQ(settings->GetConfigurationManager(), nullptr);
    EXPECT_EQ(settings->GetRenderer(), nullptr);
}

}  // namespace
