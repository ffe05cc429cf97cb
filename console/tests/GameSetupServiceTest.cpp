/*
 * Tests the game set-up service: its registry reads and writes, region, serials, pack versions,
 * texture keys, component start and stop, and its tick. The fixture puts a property service on the
 * framework and holds one service made by Create; tests that touch the registry call UsePrefix
 * first. The rest of the program is played by fakes: a package metadata service, scene nodes and
 * three components. The components append to the shared gCalls list, which is cleared before each
 * step whose order is compared.
 */
#include "properties/KPPropertyService.h"
#include "console/INQGameComponents.h"
#include "console/NQCollisionShapes.h"
#include "console/NQGameSetupService.h"
#include "content/INQPackageMetadata.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/script/KRCommandParser.h"
#include "platform/Registry.h"
#include "platform/RegistryFile.h"
#include "platform/tests/EnvironmentOverride.h"
#include "platform/tests/TempFolder.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/persist/SGTextureNames.h"
#include "tools/fixtureprefix/FixturePrefix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The service on a framework with the application's property service, over a prefix made
// by the generator (in use through WINEPREFIX).
class GameSetup : public FrameWorkFixture {
protected:
    // The base fixture comes first because it provides mFrameWork. The property service must be on
    // the framework before a test runs Init or a tick, which work with its properties.
    void SetUp() override {
        FrameWorkFixture::SetUp();
        mFrameWork->SetCommandLineText("program");
        properties = new cKPPropertyService;
        mFrameWork->AddSystemService(properties);
        setup.Adopt(static_cast<cNQGameSetupService*>(static_cast<cIKRSystemService*>(cNQGameSetupService::Create())));
        // Adopt is paired with an explicit AddRef wherever a Create result is held in this code;
        // this is the reference that TearDown gives back.
        setup->AddRef();
    }
    void TearDown() override {
        // The service is let go before the base fixture takes down the framework it works with.
        setup.Reset();
        FrameWorkFixture::TearDown();
        platform::ReloadRegistry();
    }
    // May be called again within a test, but the folder must then be emptied first, as the region
    // test does. The reload comes last so that it finds the new files under the new WINEPREFIX.
    void UsePrefix(std::vector<std::string> options = {}) {
        ASSERT_TRUE(MakeFixturePrefix(prefix_.Host(), std::move(options)));
        env_.Set("WINEPREFIX", prefix_.Host().c_str());
        platform::ReloadRegistry();
    }
    // The two markers keep three results apart: "(failed)" for a false return, "(unread)" for a
    // true return that wrote nothing, and "" for a stored empty string.
    std::string UserString(const char* name, const char* subKey = nullptr) {
        cKRString value("(unread)");
        if (!setup->ReadUserString(name, value, subKey)) return "(failed)";
        return value.ToStdString();
    }

    cKPPropertyService* properties = nullptr;
    cKRAutoRef<cNQGameSetupService> setup;
    TempFolder prefix_;
    EnvironmentOverride env_;
};

TEST_F(GameSetup, MachineValuesAreReadWithTheirTypes) {
    UsePrefix({"--region", "KR"});
    uint32_t language = 0;
    // The third argument names a sub-key below the game's key; nullptr reads from the key itself.
    EXPECT_TRUE(setup->ReadMachineDword("Language", &language, "1.0"));
    EXPECT_EQ(language, 1u);
    uint32_t untouched = 77;
    EXPECT_FALSE(setup->ReadMachineDword("Region", &untouched, nullptr)) << "a REG_SZ value is no dword";
    EXPECT_EQ(untouched, 77u);
    cKRString text;
    EXPECT_TRUE(setup->ReadMachineString("DisplayName", text, nullptr));
    EXPECT_EQ(text.ToStdString(), "The Zums 2 University") << "the first pack's key, whatever pack is active";
    EXPECT_FALSE(setup->ReadMachineString("Language", text, "1.0")) << "a dword is no string";
    // A null value name is refused and not taken as a key's default value.
    EXPECT_FALSE(setup->ReadMachineString(nullptr, text, nullptr));
}

TEST_F(GameSetup, WithoutAnInstallationTheDwordReadFails) {
    UsePrefix({"--no-game"});
    uint32_t value = 0;
    EXPECT_FALSE(setup->ReadMachineDword("Language", &value, "1.0"));
}

TEST_F(GameSetup, UserStringsRoundTripAndPersist) {
    UsePrefix();
    // Nothing has been written for the user yet, so this also shows that the later reads find the
    // test's own values.
    EXPECT_EQ(UserString("Player"), "(failed)");
    EXPECT_TRUE(setup->WriteUserString("Player", cKRString("Zoë Zum"), nullptr));
    // Both levels of the sub-key are missing at first; the write has to create them.
    EXPECT_TRUE(setup->WriteUserString("Empty", cKRString(""), "Sub\\Key"));
    EXPECT_EQ(UserString("Player"), "Zoë Zum");
    // The reload drops the values held in memory, so the next reads succeed only if the writes
    // reached the disk.
    platform::ReloadRegistry();
    EXPECT_EQ(UserString("Player"), "Zoë Zum");
    EXPECT_EQ(UserString("Empty", "Sub\\Key"), "");
    // A value of another type: its bytes up to the first zero.
    platform::RegistryHandle key = 0;
    // This is the key the service uses for user strings while the first pack's entry exists, so
    // values set here directly are seen by ReadUserString.
    ASSERT_EQ(platform::RegistryCreateKey(platform::kRegistryCurrentUser, "Software\\Zeb Games\\The Zums 2 University",
                                          platform::kRegistryAllAccess, key),
              platform::kRegistrySuccess);
    // The stored size is 4, but the text ends at the zero in the third byte, which gives "ab".
    const uint8_t bytes[] = {'a', 'b', 0, 'c'};
    platform::RegistrySetValue(key, "Blob", platform::kRegTypeBinary, bytes, sizeof bytes);
    // There is no zero among the two bytes, so the read must stop at the stored size to give "xy".
    const uint8_t unterminated[] = {'x', 'y'};
    platform::RegistrySetValue(key, "Open", platform::kRegTypeBinary, unterminated, sizeof unterminated);
    platform::RegistryCloseKey(key);
    EXPECT_EQ(UserString("Blob"), "ab");
    EXPECT_EQ(UserString("Open"), "xy");
}

// The key with its terminating zero and the sub-key may take 258 bytes; more fails before
// the registry is touched (no overlay is written).
TEST_F(GameSetup, LongSubKeysFailBeforeTheRegistry) {
    UsePrefix();
    const std::string key = "Software\\Zeb Games\\The Zums 2 University";
    // The key has 40 characters, 41 with its terminating zero, which leaves 217 for the sub-key:
    // 41 + 217 = 258. One more "s" makes 259 and fails.
    const std::string fits(258 - key.size() - 1, 's');
    const std::string overlay = platform::RegistryOverlayPath(platform::kRegistryCurrentUser);
    EXPECT_FALSE(setup->WriteUserString("Name", cKRString("v"), (fits + "s").c_str()));
    // Checked before the write that succeeds, since that one creates the overlay file.
    EXPECT_FALSE(std::filesystem::exists(overlay));
    uint32_t value = 0;
    // The machine reads keep to the same limit, although "Language" would be a valid name.
    EXPECT_FALSE(setup->ReadMachineDword("Language", &value, (fits + "s").c_str()));
    EXPECT_TRUE(setup->WriteUserString("Name", cKRString("v"), fits.c_str()));
    EXPECT_EQ(UserString("Name", fits.c_str()), "v");
}

// Without the first pack's entry, user strings go to the fixed key, whose own length the
// sub-key test counts.
TEST_F(GameSetup, TheFixedUserKeyTakesSubKeys) {
    // Both the pack list and the first pack's entry are taken away, so the service cannot get a
    // user key from a pack.
    UsePrefix({"--packs", "-", "--without-entry", "Zums2EP1.exe"});
    EXPECT_TRUE(setup->WriteUserString("Name", cKRString("fixed"), "Sub"));
    platform::RegistryHandle key = 0;
    // Opening the key directly proves where the string went; reading it back through the service
    // would succeed for any key it chose.
    ASSERT_EQ(platform::RegistryOpenKey(platform::kRegistryCurrentUser, "Software\\Zeb Games\\The Zums 2\\Sub",
                                        platform::kRegistryRead, key),
              platform::kRegistrySuccess);
    platform::RegistryCloseKey(key);
    EXPECT_EQ(UserString("Name", "Sub"), "fixed");
    cKRString region;
    // Only the user's side has a fixed key to fall back on. The machine read has none and fails.
    EXPECT_FALSE(setup->ReadMachineString("Region", region, "Sub")) << "no key to put the sub-key below";
}

TEST_F(GameSetup, RegionsAndEditionIndexes) {
    // The return value tells whether a region was found, and the text is "US" when it was not. The
    // edition index needs an exact match as well: "jp" is found and returned as written, yet has
    // index 0, the same as no region.
    struct Case {
        std::vector<std::string> options;
        const char* region;
        bool known;
        uint32_t index;
    } cases[] = {
        {{"--region", "US"}, "US", true, 1},
        {{"--region", "CN"}, "CN", true, 7},
        {{"--region", "jp"}, "jp", true, 0},  // compared with case
        {{"--region", ""}, "US", false, 0},
        {{}, "US", false, 0},
    };
    for (const Case& c : cases) {
        // The same service object answers for each case, so the region has to be read from the
        // registry anew and not kept from the first call.
        UsePrefix(c.options);
        cKRString region;
        EXPECT_EQ(setup->GetRegion(region), c.known) << c.region;
        EXPECT_EQ(region.ToStdString(), c.region);
        EXPECT_EQ(setup->GetEditionIndex(), c.index) << c.region;
        // Leftover files of this case must not reach the next one, whose options may leave the
        // region out. The folder itself is removed too, so it is made again for the generator.
        std::filesystem::remove_all(prefix_.Host());
        std::filesystem::create_directories(prefix_.Host());
    }
}

// The first serial handed out is 2, and asking about a serial does not issue it. After the second
// call, which returned 3, the accepted values are 1 and 2, while 0 and the latest one, 3, are
// refused.
TEST_F(GameSetup, SerialsStartAtTwo) {
    EXPECT_FALSE(setup->IsIssuedSerial(2));
    EXPECT_EQ(setup->NextSerial(), 2u);
    EXPECT_EQ(setup->NextSerial(), 3u);
    EXPECT_TRUE(setup->IsIssuedSerial(1));
    EXPECT_TRUE(setup->IsIssuedSerial(2));
    EXPECT_FALSE(setup->IsIssuedSerial(3));
    EXPECT_FALSE(setup->IsIssuedSerial(0));
}

// The package metadata service as the set-up service reads it: registry 0 the user's, then
// one per product; versions of unreadable registries fail.
class FakePackages final : public cKRSystemService, public cINQPackageMetadata {
public:
    // It registers under the real service's id and priority, so a lookup by that id finds this
    // object. Each inner list is one registry's version, and an empty one stands for a registry
    // that cannot be read.
    FakePackages(std::vector<std::vector<uint32_t>> versions)
        : cKRSystemService(kNQPackageMetadataServiceID, kNQPackageMetadataPriority), mVersions(std::move(versions)) {}
    // Only the metadata interface is answered here; the base class handles the rest. The pointer
    // is cast before it is stored, because the two bases lie at different addresses in the object.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cINQPackageMetadata::kIID) return cKRSystemService::QueryInterface(iid, out);
        *out = static_cast<cINQPackageMetadata*>(this);
        AddRef();
        return true;
    }
    // Both bases declare the counting methods. Sending them to the one count of cKRSystemService
    // keeps a single lifetime, whichever interface a caller holds.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    uint32_t GetRegistryCount() override { return uint32_t(mVersions.size()); }
    bool GetRegistryVersion(uint16_t index, uint32_t version[3]) override {
        // The index is tested first, so a number past the end fails instead of reading beyond the
        // list.
        if (index >= mVersions.size() || mVersions[index].empty()) return false;
        for (int i = 0; i < 3; ++i) version[i] = mVersions[index][i];
        return true;
    }
    bool SaveUserRegistry() override { return true; }
    bool SaveRegistry(uint16_t) override { return true; }
    bool GetContentChecksum(cIKRDBSegment*, uint32_t[4]) override { return false; }
    bool GetPackageVersion(cIKRDBSegment*, cKRString&) override { return false; }
    bool GetPackageProperty(cIKRDBSegment*, const char*, cKRString&) override { return false; }
    bool IsChecksumRegistered(const uint32_t[4]) override { return false; }
    bool FindRegistryForResource(const cKRResKey&, uint16_t&) override { return false; }
    bool FindRegistryForPath(const cKRString&, uint16_t&) override { return false; }
    bool FindRegistryForChecksum(const uint32_t[4], uint16_t&) override { return false; }
    bool IsUserContent(const cKRString&) override { return false; }
    bool RebuildProductRegistry(const uint32_t[3]) override { return false; }
    bool RescanRegistry(uint16_t, const uint32_t[3]) override { return false; }
    bool RegisterPath(const cKRString&, const uint32_t[4]) override { return false; }
    bool RegisterPackage(cIKRDBSegment*) override { return false; }
    bool UnregisterPackage(cIKRDBSegment*) override { return false; }
    bool DeletePackage(cIKRDBSegment*) override { return false; }
    bool UnregisterUserChecksum(const uint32_t[4]) override { return false; }
    bool GetPathForChecksum(const uint32_t[4], cKRString&, bool&) override { return false; }
    bool SetPackageProperties(cIKRDBSegment*, const tNQPackageProperties&) override { return false; }
    bool GetPackageProperties(cIKRDBSegment*, tNQPackageProperties&) override { return false; }

private:
    std::vector<std::vector<uint32_t>> mVersions;
};

TEST_F(GameSetup, PackVersionsJoinTheProductsAfterTheBaseGame) {
    // Registries 0 and 1, the user's and the base game's, are passed over: 2.1.3 and 3.0.17 remain
    // and are joined with a comma. An unreadable pack is left out without a stray comma at either
    // end. With no pack version at all the call fails and the text stays as it was.
    struct Case {
        std::vector<std::vector<uint32_t>> registries;
        const char* versions;  // null: false
    } cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {2, 1, 3}, {3, 0, 17}}, "2.1.3,3.0.17"},
        {{{0, 0, 0}, {1, 0, 0}, {2, 1, 3}, {}}, "2.1.3"},  // no "," after the last read
        {{{0, 0, 0}, {1, 0, 0}, {}, {3, 0, 17}}, "3.0.17"},
        {{{0, 0, 0}, {1, 0, 0}}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        // A new service for each case keeps anything the previous one may have remembered out of
        // the result.
        cKRAutoRef<cNQGameSetupService> fresh;
        fresh.Adopt(static_cast<cNQGameSetupService*>(static_cast<cIKRSystemService*>(cNQGameSetupService::Create())));
        fresh->AddRef();
        cKRAutoRef<FakePackages> packages(new FakePackages(c.registries));
        mFrameWork->AddSystemService(packages);
        cKRString versions("(unchanged)");
        EXPECT_EQ(fresh->GetPackVersions(versions), c.versions != nullptr) << c.registries.size();
        EXPECT_EQ(versions.ToStdString(), c.versions ? c.versions : "(unchanged)");
        // The next case adds another service with the same id, so this one has to leave first or a
        // lookup could still find it.
        mFrameWork->RemoveSystemService(packages);
    }
}

// A stand-in scene node and the node library's collector, which reports two names for it.
class FakeNode final : public cIKRUnknown {
public:
    // Gives out a pointer without counting it, which works because the count of this class has no
    // effect.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != kSGCompositionTreeNodeIID && iid != cIKRUnknown::kIID) return false;
        *out = this;
        return true;
    }
    // The test keeps the node on the stack, so the counts are constants and Release must not
    // delete.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

// Answers no interface, not even the basic one, so the service has to refuse it as a node. It
// lives on the stack like the node above.
class NotANode final : public cIKRUnknown {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

TEST_F(GameSetup, TextureKeysOfANodeAreTheirTxtrKeys) {
    FakeNode node;
    NotANode other;
    std::vector<cKRResKey> keys;
    // The collector is global and not part of the service. It is cleared here for the first check
    // and again after the last call, so that other tests do not meet the one set below.
    SGSetTextureNameCollector(nullptr);
    EXPECT_FALSE(setup->GetTextureKeys(&node, &keys)) << "no collector: the node reports no texture";
    SGSetTextureNameCollector([](std::vector<cKRString>& out, cIKRUnknown*) {
        out.emplace_back("floor-wood");
        out.emplace_back("#0x7f000001!wall-paper");
    });
    // A collector is set by now, so this failure comes from the object itself, and the list must
    // stay empty.
    EXPECT_FALSE(setup->GetTextureKeys(&other, &keys));
    EXPECT_TRUE(keys.empty());
    ASSERT_TRUE(setup->GetTextureKeys(&node, &keys));
    SGSetTextureNameCollector(nullptr);
    cKRResKey floor, wall;
    // The service is expected to append "_txtr" to each collected name before making the key. The
    // suffix leads to the image data type, and a "#0x7f000001!" prefix sets the group, as the two
    // checks at the end show.
    SGResourceNameToKey(&floor, "floor-wood_txtr", 0, nullptr);
    SGResourceNameToKey(&wall, "#0x7f000001!wall-paper_txtr", 0, nullptr);
    EXPECT_EQ(keys, (std::vector<cKRResKey>{floor, wall}));
    EXPECT_EQ(floor.mType, 0x1c4a276cu) << "image data";
    EXPECT_EQ(wall.mGroup, 0x7f000001u);
}

// Components of other modules, recording the calls the service makes on them.
std::vector<std::string> gCalls;

// Stands in for the effects component. It has a real command parser, so the test can run lines
// through the commands the service registers there.
class FakeEffects final : public cINQEffectsComponent {
public:
    FakeEffects() { mParser.Adopt(static_cast<cKRCommandParser*>(cKRCommandParser::Create())), mParser->AddRef(); }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != kIID && iid != cIKRUnknown::kIID) return false;
        *out = this;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mCount; }
    // The count starts at 0 and the first holder raises it to 1, so the last Release deletes the
    // object. That moment is recorded to show when the service lets go of it.
    uint32_t Release() override {
        if (--mCount) return mCount;
        gCalls.push_back("effects gone");
        delete this;
        return 0;
    }
    bool Init() override {
        // The parser is prepared here because the service fetches it only later, to add its
        // commands; the expected order has "init" before "parser".
        mParser->Init(false);
        gCalls.push_back("init");
        return true;
    }
    void AddConfigurationSource(const char* path) override { gCalls.push_back(std::string("source ") + path); }
    void SetEffectsFile(const char* path) override {
        const std::string text(path);
        // Keeps only the file name, so the folder does not matter to the comparison. Without a
        // slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole text.
        gCalls.push_back("effects " + text.substr(text.rfind('/') + 1));
    }
    void RegisterTransformer(const char* name, cIKRUnknown*) override { gCalls.push_back(std::string("transformer ") + name); }
    void RegisterShape(const char* name, cIKRUnknown* shape) override {
        // The shape must answer the collision interface and report 56 bytes of data. Otherwise "
        // (bad)" is added to the entry, and the comparison of gCalls fails. The reference taken
        // for the check ends with this method.
        cKRAutoRef<cINQCollisionShape> answered;
        const bool isShape = shape->QueryInterface(cINQCollisionShape::kIID, answered.ReceiveVoid());
        gCalls.push_back(std::string("shape ") + name + (isShape && answered->GetDataSize() == 56 ? "" : " (bad)"));
    }
    cIKRCommandParser* GetCommandParser() override {
        gCalls.push_back("parser");
        // Lent without a new reference: the pointer is good only as long as the component lives.
        return mParser.Get();
    }
    bool Shutdown() override {
        gCalls.push_back("effects shutdown");
        return true;
    }
    // Public because the test feeds lines to it directly.
    cKRAutoRef<cKRCommandParser> mParser;

private:
    uint32_t mCount = 0;
};

// Shared counting and interface answers for the fakes that live on the heap. As with the effects
// fake, the count starts at 0 and the last Release deletes. Shutdown is recorded under kName,
// which tells the components apart in gCalls.
template <const char* kName, class Interface>
class FakeComponent : public Interface {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != Interface::kIID && iid != cIKRUnknown::kIID) return false;
        *out = this;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override {
        if (--mCount) return mCount;
        delete this;
        return 0;
    }
    bool Shutdown() override {
        gCalls.push_back(std::string(kName) + " shutdown");
        return true;
    }

protected:
    uint32_t mCount = 0;
};

// A string literal cannot be a template argument, so the names are arrays with static storage.
constexpr char kView[] = "view";
constexpr char kTargets[] = "targets";

// Only Start and the inherited Shutdown are recorded. The other methods are there to complete the
// interface, and a call to one of them would leave no trace in gCalls.
class FakeView final : public FakeComponent<kView, cINQViewController> {
public:
    bool Start() override {
        gCalls.push_back("view start");
        return true;
    }
    void LoadCameraScript(const cKRString&) override {}
    void NextCamera() override {}
    void PreviousCamera() override {}
    bool SelectCameraByName(const char*) override { return false; }
    void SelectCamera(int32_t) override {}
    void AddCamera(cINQCameraController*) override {}
    void RemoveCamera(int32_t) override {}
    void SetViewer(cIKRUnknown*) override {}
    void Update(int32_t) override {}
    void Suspend() override {}
    void Resume() override {}
    bool HandleInput(const cKRMessage&) override { return false; }
    void SetBackgroundColor(uint8_t, uint8_t, uint8_t) override {}
    bool SaveLiveCameraState(cIKROStream&) override { return false; }
    bool LoadCameraState(cIKRIStream&) override { return false; }
    void RegisterCameraType(const char*, uint32_t) override {}
    cIKRUnknown* GetViewer() override { return nullptr; }
    int32_t GetCameraCount() override { return 0; }
    int32_t FindCamera(const char*) override { return -1; }
    cINQCameraController* GetCamera(int32_t) override { return nullptr; }
    cINQCameraController* GetCurrentCamera() override { return nullptr; }
    int32_t GetCurrentCameraIndex() override { return -1; }
    bool IsSuspended() override { return false; }
    cINQCameraController* GetPreviousCamera() override { return nullptr; }
};

// Only Initialise and the inherited Shutdown are recorded; the allocation methods report that
// nothing is there.
class FakeTargets final : public FakeComponent<kTargets, cINQRenderTargetTextureManager> {
public:
    bool Initialise() override {
        gCalls.push_back("targets initialise");
        return true;
    }
    sNQRenderTargetSlot Allocate(int32_t, int32_t, int32_t) override { return {}; }
    bool Free(int32_t, int32_t) override { return false; }
    int32_t GetPageTexture(int32_t) override { return -1; }
    bool GetTexCoords(int32_t, int32_t, float[2], float[2]) override { return false; }
    bool GetRect(int32_t, int32_t, int32_t[4]) override { return false; }
};

// The effects component made last, held without a reference. It is valid until the service's
// Shutdown, which releases the component for good.
FakeEffects* gEffects = nullptr;

class ComponentsDirector final : public cKRCOMDirector {
public:
    // Registers the fakes under the class ids of the real interfaces, so that the service's Init
    // creates them without knowing the difference.
    ComponentsDirector() : cKRCOMDirector(0x7e57d1e0) {
        AddClass(cINQViewController::kCLSID, [] { return static_cast<cIKRUnknown*>(new FakeView); });
        AddClass(cINQRenderTargetTextureManager::kCLSID, [] { return static_cast<cIKRUnknown*>(new FakeTargets); });
        AddClass(cINQEffectsComponent::kCLSID, [] { return static_cast<cIKRUnknown*>(gEffects = new FakeEffects); });
    }
};

// With the components' classes present, Init starts and sets them up in the fixed order,
// the effects component gets the shapes and the application's property commands, and
// Shutdown stops them.
TEST_F(GameSetup, InitSetsUpTheComponentsInOrder) {
    ASSERT_TRUE(mFrameWork->GetCOM()->Init());
    // The root director is shared by the whole process and goes on pointing to this one after the
    // test, so it must be static. The flag keeps a repeated run from linking it twice.
    static ComponentsDirector components;
    static bool linked = false;
    if (!linked) KRGetCOMDirector()->AddDirector(&components);
    linked = true;
    gCalls.clear();
    ASSERT_TRUE(setup->Init());
    // The effects component is initialised before anything is registered with it, and the render
    // targets come last. No "source" entry is expected, so Init adds no configuration source.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"view start", "init", "effects main.fx", "transformer pinToFloor",
                                                "shape wallsAndFloors", "shape walls", "shape floors", "parser",
                                                "targets initialise"}));
    EXPECT_NE(setup->GetViewController(), nullptr);
    EXPECT_NE(setup->GetRenderTargetTextureManager(), nullptr);
    ASSERT_EQ(setup->GetEffectsComponent(), static_cast<cIKRUnknown*>(gEffects));
    // Running a line through the component's own parser shows that the property commands were
    // registered there and that they reach the framework's property service.
    gEffects->mParser->ParseLine("intProp maxLights 4");
    AnyUint32 stored;
    EXPECT_TRUE(properties->GetPropertyValue("maxLights", stored));
    EXPECT_EQ(stored.Get(), 4u);
    gCalls.clear();
    setup->Shutdown();
    // The effects component is released right after its shutdown and before the render targets
    // stop, so gEffects must not be used from here on.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"view shutdown", "effects shutdown", "effects gone", "targets shutdown"}));
}

// Its tick copies the two collision properties into the shapes' switches; a missing one
// leaves its switch alone.
TEST_F(GameSetup, TickReadsTheCollisionSwitches) {
    // The floor switch starts opposite to its property, so the tick has to change it. The wall
    // switch has no property yet and must keep its true.
    NQSetFloorCollisions(false);
    NQSetWallCollisions(true);
    properties->SetProperty("floorCollisions", AnyBoolean(true));
    // The tick is called directly and without Init, so none of the components are needed for it.
    setup->OnTick(1);
    EXPECT_TRUE(NQFloorCollisionsOn());
    EXPECT_TRUE(NQWallCollisionsOn());
    properties->SetProperty("wallCollisions", AnyBoolean(false));
    setup->OnTick(2);
    EXPECT_FALSE(NQWallCollisionsOn());
    // The switches are global and outlive the fixture. The wall switch is already off after the
    // second tick, so only the floor switch is turned off here.
    NQSetFloorCollisions(false);
}

}  // namespace
