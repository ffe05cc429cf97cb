// The render-target texture manager over real render-target textures on the stand-in
// device: pages shared by size and type, their names and sizes, the rectangles' pixels
// and texture coordinates, frees, and the "rttManager" testing cheat.
#include "camera/NQCameraCOMDirector.h"
#include "camera/render/NQRenderTargetTextureManager.h"
#include "camera/tests/CameraSceneSupport.h"
#include "console/NQCheatSystem.h"
#include "framework/com/KRCOMDirector.h"
#include "materials/tests/TextureTestSupport.h"
#include "materials/textures/KRRenderTargetTextureInit.h"
#include "materials/textures/KRSceneGraphTextureManager.h"
#include "properties/KPPropertyService.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace texturetest;

namespace {

// Registers the real render-target texture initialiser under its class id, so that a request to
// COM for that id finds cKRRenderTargetTextureInit once SetUp has linked this module.
class RttTargetsModule final : public cKRCOMDirector {
public:
    RttTargetsModule() : cKRCOMDirector(0x7e57a7a0) {
        AddClass(cIKRRenderTargetTextureInit::kCLSID, cKRRenderTargetTextureInit::Create);
    }
} sRttTargetsModule;

// The stand-in device with 32-, 16- and 8-bit target formats and depth formats; the
// texture manager behind a scene-graph system; the cheat system with the testing cheats
// switched on; the manager made by class id.
class RenderTargetPages : public TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        LinkDirectors({GetNQCameraCOMDirector(), &sRttTargetsModule});
        device->caps->currentFormats = {Format(D3DFMT_A8R8G8B8), Format(D3DFMT_A4R4G4B4), Format(D3DFMT_A8)};
        device->caps->depthFormats = {Format(D3DFMT_D24S8)};
        // The display mode gives the 800 x 600 that type-3 and type-4 pages are expected to take
        // in the tests below; changing it here means changing those figures too.
        device->caps->displayMode.width = 800;
        device->caps->displayMode.height = 600;
        device->caps->displayMode.pixelAspectRatio = 1.0f;
        textures.emplace();
        textures->Init();
        scene = new camerascene::SceneSystem;
        // The scene system borrows a plain pointer to the texture manager held in the optional, so
        // TearDown has to drop the scene before it resets the textures.
        scene->textures = &*textures;
        ASSERT_TRUE(mFrameWork->AddSystemService(scene.Get()));
        cheats = static_cast<cNQCheatSystem*>(static_cast<cIKRSystemService*>(cNQCheatSystem::Create()));
        ASSERT_TRUE(mFrameWork->AddSystemService(cheats));
        ASSERT_TRUE(cheats->Init());
        properties = new cKPPropertyService;
        ASSERT_TRUE(mFrameWork->AddSystemService(properties));
        // Has to be set before Initialise: the manager adds its "rttManager" command while
        // initialising, and with the property false no command appears. The cheat system must be
        // in place by then too.
        properties->SetProperty("testingCheatsEnabled", AnyBoolean(true));
        ASSERT_TRUE(KRGetCOM()->CreateInstance(cINQRenderTargetTextureManager::kCLSID,
                                               cINQRenderTargetTextureManager::kIID, manager.ReceiveVoid()));
        ASSERT_TRUE(manager->Initialise());
    }
    // Takes things down in the reverse of their use. The manager goes first, while the texture
    // manager that holds its page textures and the cheat system that holds its command are both
    // still running. The null check covers a SetUp that stopped before the manager was made.
    void TearDown() override {
        if (manager) manager->Shutdown();
        manager.Reset();
        cheats->Shutdown();
        mFrameWork->RemoveSystemService(scene.Get());
        scene.Reset();
        textures->Shutdown();
        textures.reset();
        TextureFixture::TearDown();
    }
    cIPixelFormat* Format(uint32_t code) { return GetPixelFormatRegistry()->GetPixelFormat(code); }
    // Gives access to GetPages for the checks. The downcast is unchecked and holds only as long as
    // the manager's class id makes a cNQRenderTargetTextureManager.
    const cNQRenderTargetTextureManager& Concrete() {
        return *static_cast<cNQRenderTargetTextureManager*>(manager.Get());
    }
    // The pages as (width, height, type, allocations).
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> Pages() {
        std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> pages;
        for (const auto& page : Concrete().GetPages())
            pages.emplace_back(page->width, page->height, page->type, page->allocations);
        return pages;
    }
    // Looks the page's texture up in the texture manager by the id the page reports. A lookup that
    // leaves the name null gives an empty string, so a comparison fails instead of reading through
    // null. The reference count is fetched only because the call asks for it.
    std::string PageName(int32_t page) {
        const char* name = nullptr;
        int32_t references = 0;
        textures->GetTextureInfo(manager->GetPageTexture(page), &name, &references);
        return name ? name : "";
    }

    std::optional<cKRSceneGraphTextureManager> textures;
    cKRAutoRef<camerascene::SceneSystem> scene;
    cNQCheatSystem* cheats = nullptr;
    cKPPropertyService* properties = nullptr;
    cKRAutoRef<cINQRenderTargetTextureManager> manager;
};

TEST_F(RenderTargetPages, RequestsShareCompatiblePagesOrGetNewOnesOfTheRightSize) {
    using Page = std::tuple<int32_t, int32_t, int32_t, int32_t>;
    // The rows run in order against one manager, so each row depends on the pages left by those
    // before it. For example, page 0 reaches 4 allocations only through rows one, two, three and
    // five.
    struct sCase {
        int32_t width, height, type;
        int32_t page;  // the page the rectangle lands on
        Page made;     // that page afterwards
    } const cases[] = {
        {256, 256, 0, 0, {512, 512, 0, 1}},     // a new page of the minimum size
        {256, 256, 0, 0, {512, 512, 0, 2}},     // shares it
        {64, 64, 1, 0, {512, 512, 0, 3}},       // a type-1 request may use a type-0 page
        {1024, 300, 0, 1, {1024, 512, 0, 1}},   // wider than the minimum
        {16, 16, 2, 0, {512, 512, 0, 4}},
        {16, 16, 3, 2, {800, 600, 3, 1}},       // the back buffer's size
        {16, 16, 4, 3, {800, 600, 4, 1}},       // never on a type-3 page
        {1000, 900, 7, 4, {512, 512, 7, 0}},    // refused: a type-7 page is 512 x 512
        {40, 30, 7, 4, {512, 512, 7, 1}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " type " << c.type);
        const sNQRenderTargetSlot slot = manager->Allocate(c.width, c.height, c.type);
        // An allocation count of 0 in the table marks a refusal, and the page column then holds
        // the expected number of pages. Before the 1000 x 900 request there are pages 0 to 3, so
        // the count must stay 4, and the 40 x 30 request that follows gets index 4.
        if (std::get<3>(c.made) == 0) {
            EXPECT_EQ(slot, sNQRenderTargetSlot{}) << "nothing placed";
            EXPECT_EQ(Pages().size(), size_t(c.page)) << "no page kept for a refused request";
            continue;
        }
        ASSERT_EQ(slot.page, c.page);
        EXPECT_GE(slot.slot, 0);
        EXPECT_EQ(Pages()[size_t(c.page)], c.made);
        EXPECT_EQ(PageName(c.page), "rttm_" + std::to_string(c.page)) << "names are kept lower-cased";
    }
    // A type-0 request never goes on the type-1 page... nor is there one: it fills page 0
    // or 1 and never a type-3, 4 or 7 page.
    for (int i = 0; i < 3; ++i) EXPECT_LE(manager->Allocate(128, 128, 0).page, 1);
}

TEST_F(RenderTargetPages, ATypeZeroRequestNeverUsesATypeOnePage) {
    // The type-1 request comes first so that page 0 has type 1. It has plenty of room left for
    // another 32 x 32 rectangle, so a second page can only come from the types. The other way
    // round, type 1 on a type-0 page, sharing is allowed.
    const sNQRenderTargetSlot first = manager->Allocate(32, 32, 1);
    const sNQRenderTargetSlot second = manager->Allocate(32, 32, 0);
    EXPECT_EQ(first.page, 0);
    EXPECT_EQ(second.page, 1);
    EXPECT_EQ(Pages(), (std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>>{{512, 512, 1, 1}, {512, 512, 0, 1}}));
}

TEST_F(RenderTargetPages, RectanglesAndTextureCoordinatesFollowThePageSize) {
    manager->Allocate(512, 512, 0);  // page 0 is full
    const sNQRenderTargetSlot wide = manager->Allocate(1024, 300, 0);
    // Page 0 is full, so this one has to go on the 1024 x 512 page, where the wide rectangle
    // leaves 512 - 300 = 212 rows, enough for 100.
    const sNQRenderTargetSlot second = manager->Allocate(512, 100, 0);
    ASSERT_EQ(wide.page, 1);
    ASSERT_EQ(second.page, 1);
    // The four values are left, top, right and bottom, with right and bottom exclusive: 1024 x 300
    // at the origin reads 0, 0, 1024, 300.
    int32_t rect[4];
    ASSERT_TRUE(manager->GetRect(wide.page, wide.slot, rect));
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{0, 0, 1024, 300}));
    float topLeft[2], bottomRight[2];
    ASSERT_TRUE(manager->GetTexCoords(second.page, second.slot, topLeft, bottomRight));
    ASSERT_TRUE(manager->GetRect(second.page, second.slot, rect));
    // Coordinates are the pixel edges divided by the page's own width and height, without a
    // half-texel shift. On this page x is divided by 1024 and y by 512, so an edge at y = 300
    // would give about 0.586.
    EXPECT_FLOAT_EQ(topLeft[0], float(rect[0]) / 1024.0f);
    EXPECT_FLOAT_EQ(topLeft[1], float(rect[1]) / 512.0f);
    EXPECT_FLOAT_EQ(bottomRight[0], float(rect[2]) / 1024.0f);
    EXPECT_FLOAT_EQ(bottomRight[1], float(rect[3]) / 512.0f);
    EXPECT_EQ(rect[3] - rect[1], 100);
}

TEST_F(RenderTargetPages, OnlyLiveRectanglesAreFreedOrAnswered) {
    const sNQRenderTargetSlot a = manager->Allocate(256, 256, 0);
    const sNQRenderTargetSlot b = manager->Allocate(256, 256, 0);
    ASSERT_EQ(a.page, 0);
    int32_t rect[4];
    float topLeft[2], bottomRight[2];
    // The root node of the page's tree is no rectangle; a slot far out is none either.
    for (int32_t slot : {0, -1, 9999}) {
        EXPECT_FALSE(manager->Free(0, slot)) << slot;
        EXPECT_FALSE(manager->GetRect(0, slot, rect)) << slot;
        EXPECT_FALSE(manager->GetTexCoords(0, slot, topLeft, bottomRight)) << slot;
    }
    // Only page 0 exists, so -1 and 1 lie just outside the range on either side. The slot passed
    // is a live one on page 0, which leaves the page index as the sole reason to refuse.
    for (int32_t page : {-1, 1}) {
        EXPECT_FALSE(manager->Free(page, a.slot)) << page;
        EXPECT_EQ(manager->GetPageTexture(page), -1) << page;
    }
    EXPECT_TRUE(manager->Free(a.page, a.slot));
    EXPECT_FALSE(manager->Free(a.page, a.slot)) << "a second free";
    EXPECT_FALSE(manager->GetRect(a.page, a.slot, rect));
    // The refused second free must not lower the count again: two allocations less one free leaves
    // 1, for b.
    EXPECT_EQ(std::get<3>(Pages()[0]), 1);
    EXPECT_TRUE(manager->Free(b.page, b.slot));
    // The page stays, holds nothing, answers nothing, and is used again.
    EXPECT_EQ(Pages().size(), 1u);
    EXPECT_FALSE(manager->Free(b.page, b.slot));
    EXPECT_EQ(manager->GetPageTexture(0), -1);
    // A request for the whole 512 x 512 fits only if the two freed 256 x 256 areas have been
    // joined up again, so landing on page 0 shows that no split is left in its tree.
    EXPECT_EQ(manager->Allocate(512, 512, 0).page, 0);
}

TEST_F(RenderTargetPages, InitialisedOnceAndShutDownOnce) {
    // SetUp has already initialised the manager, so another call is refused until Shutdown has
    // run.
    EXPECT_FALSE(manager->Initialise());
    manager->Allocate(16, 16, 0);
    const int32_t texture = manager->GetPageTexture(0);
    ASSERT_GE(texture, 0);
    // The lookup ignores case: the name is kept as "rttm_0" but is found as "RTTM_0".
    EXPECT_TRUE(textures->HasTexture("RTTM_0"));
    EXPECT_TRUE(manager->Shutdown());
    EXPECT_FALSE(manager->Shutdown());
    EXPECT_TRUE(Pages().empty());
    EXPECT_FALSE(textures->HasTexture("RTTM_0")) << "the page's texture goes with it";
    EXPECT_FALSE(cheats->ExecuteCommand("rttManager -listPages")) << "the cheat is gone";
    EXPECT_TRUE(manager->Initialise());
}

TEST_F(RenderTargetPages, WithoutADeviceNoPageIsMade) {
    // The device goes away after SetUp has initialised the manager, so it is the making of the
    // page that fails here. The request then answers the default slot and leaves no half-made page
    // in the list.
    UseDevice(false);
    EXPECT_EQ(manager->Allocate(16, 16, 0), sNQRenderTargetSlot{});
    EXPECT_TRUE(Pages().empty());
}

TEST_F(RenderTargetPages, TheTestingCheatListsThePages) {
    manager->Allocate(256, 256, 0);
    manager->Allocate(256, 256, 0);
    manager->Allocate(16, 16, 3);
    // Capturing starts after the allocations, so only what the commands print is counted.
    MessageCapture messages;
    ASSERT_TRUE(cheats->ExecuteCommand("rttManager -listPages"));
    EXPECT_EQ(messages.Count("  page 0, 512 x 512, type 0, allocs 2:\n"), 1u) << messages.Text();
    EXPECT_EQ(messages.Count("  page 1, 800 x 600, type 3, allocs 1:\n"), 1u) << messages.Text();
    ASSERT_TRUE(cheats->ExecuteCommand("rttManager"));
    // The capture keeps adding up, so a count still at 2 means that the command without a switch
    // succeeded but printed no page. An unknown switch, by contrast, makes the command fail.
    EXPECT_EQ(messages.Count("  page "), 2u) << "nothing without the switch";
    EXPECT_FALSE(cheats->ExecuteCommand("rttManager -listAll"));
}

TEST_F(RenderTargetPages, WithoutTestingCheatsThereIsNoCommand) {
    // The manager has to be shut down first, since a second Initialise would be refused and the
    // command added in SetUp would remain. The changed property takes effect at the next
    // Initialise.
    manager->Shutdown();
    properties->SetProperty("testingCheatsEnabled", AnyBoolean(false));
    ASSERT_TRUE(manager->Initialise());
    EXPECT_FALSE(cheats->ExecuteCommand("rttManager -listPages"));
}

}  // namespace
