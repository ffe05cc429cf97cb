#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/input/BQCursorSet.h"
#include "framework/input/BQKeyState.h"
#include "graphics/KRGraphic4App.h"
#include "platform/CursorFile.h"
#include "platform/KeyboardState.h"
#include "platform/VirtualKeys.h"
#include "platform/tests/TempFolder.h"

#include <fstream>
#include <set>

namespace {

using platform::VK_CONTROL;
using platform::VK_LBUTTON;
using platform::VK_MENU;
using platform::VK_RBUTTON;
using platform::VK_SHIFT;

class FakeKeys final : public platform::KeySource {
public:
    bool IsKeyDown(uint32_t key) override { return down.count(key) != 0; }
    bool IsKeyToggled(uint32_t key) override { return toggled.count(key) != 0; }
    bool AreMouseButtonsSwapped() override { return swapped; }
    std::set<uint32_t> down, toggled;
    bool swapped = false;
};

// Writes a cursor file: one 2x2 image at hot spot (1, 0). Its pixels, top-down: red
// (shown), green (transparent) / blue (shown), white (shown).
std::vector<uint8_t> TwoByTwoCursor(uint16_t bitCount = 24) {
    std::vector<uint8_t> bytes;
    auto u16 = [&](uint16_t v) { bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); };
    u16(0), u16(2), u16(1);                           // directory: a cursor with one image
    bytes.insert(bytes.end(), {2, 2, 0, 0}), u16(1), u16(0), u32(40 + 16 + 8), u32(22);
    u32(40), u32(2), u32(4), u16(1), u16(bitCount), u32(0), u32(0), u32(0), u32(0), u32(0), u32(0);
    // Colour rows bottom-up (blue, white), then (red, green), each padded to 4 bytes.
    bytes.insert(bytes.end(), {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0});
    bytes.insert(bytes.end(), {0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
    // AND mask rows bottom-up: nothing transparent, then the second pixel.
    u32(0), u32(0x40);
    return bytes;
}

}  // namespace

TEST(KeyState, MarksModifiersAndTheSystemState) {
    cBQKeyState keys;
    keys.MarkDown('A');
    keys.MarkDown('A');
    keys.MarkDown(VK_SHIFT);
    EXPECT_EQ(keys.GetMarkedKeys(), (std::vector<uint32_t>{'A', VK_SHIFT}));
    keys.MarkUp('B');
    keys.MarkUp(300);
    EXPECT_EQ(keys.GetMarkedKeys().size(), 2u);
    keys.MarkDown(VK_MENU);
    EXPECT_EQ(keys.GetModifiers(), kBQModifierShift | kBQModifierAlt);
    EXPECT_TRUE(keys.IsDownWith('A', 5));
    EXPECT_FALSE(keys.IsDownWith('A', 1));
    EXPECT_TRUE(keys.IsModifierKey(VK_CONTROL));
    EXPECT_FALSE(keys.IsModifierKey('A'));
    keys.MarkUp(VK_SHIFT);
    EXPECT_EQ(keys.GetMarkedKeys(), (std::vector<uint32_t>{'A', VK_MENU}));
    keys.Reset();
    EXPECT_FALSE(keys.IsMarkedDown('A'));
    EXPECT_TRUE(keys.GetMarkedKeys().empty());

    FakeKeys system;
    platform::SetKeySource(&system);
    system.down = {VK_RBUTTON};
    system.toggled = {0x14};
    EXPECT_FALSE(keys.IsKeyDown(VK_LBUTTON));
    system.swapped = true;
    EXPECT_TRUE(keys.IsKeyDown(VK_LBUTTON));  // the user's primary button is the right one
    EXPECT_TRUE(keys.IsToggled(0x14));
    platform::SetKeySource(nullptr);
}

TEST(CursorFile, ReadsPicturesAndRefusesDamagedFiles) {
    for (uint16_t bits : {24, 32}) {
        std::vector<uint8_t> file = TwoByTwoCursor(bits);
        if (bits == 32) {  // widen the colour rows to 4 bytes per pixel
            file = TwoByTwoCursor(24);
            std::vector<uint8_t> rows = {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
            file.erase(file.begin() + 62, file.begin() + 78);
            file.insert(file.begin() + 62, rows.begin(), rows.end());
            file[22 + 14] = 32;
            file[14] = 40 + 16 + 8;
        }
        platform::CursorImage image;
        std::string error;
        ASSERT_TRUE(platform::ParseCursorFile(file.data(), file.size(), &image, &error)) << bits << ": " << error;
        EXPECT_EQ(image.hotSpotX, 1);
        EXPECT_EQ(image.hotSpotY, 0);
        EXPECT_EQ(platform::CursorImageToArgb(image),
                  (std::vector<uint32_t>{0xFFFF0000, 0x00000000, 0xFF0000FF, 0xFFFFFFFF}))
            << bits;
    }

    struct Damage {
        size_t offset;
        uint8_t value;
        const char* expected;
    } cases[] = {
        {2, 3, "not a cursor or icon file"},     {4, 9, "runs past the file"},
        {18, 0xF0, "runs past the file"},        {26, 0, "cursor width 0"},
        {30, 3, "is not twice a size"},          {36, 2, "bit count 2"},
        {38, 1, "compression 1"},
    };
    for (const Damage& c : cases) {
        std::vector<uint8_t> file = TwoByTwoCursor();
        file[c.offset] = c.value;
        platform::CursorImage image;
        std::string error;
        EXPECT_FALSE(platform::ParseCursorFile(file.data(), file.size(), &image, &error)) << c.expected;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    std::vector<uint8_t> file = TwoByTwoCursor();
    for (size_t cut : {size_t(3), size_t(20), file.size() - 1}) {
        platform::CursorImage image;
        std::string error;
        EXPECT_FALSE(platform::ParseCursorFile(file.data(), cut, &image, &error)) << cut;
        EXPECT_FALSE(error.empty());
    }
}

namespace {

// The graphics front as the cursors see it: it makes images and draws the cursor image
// when it does not leave cursors to the system.
class FakeGraphicsApp final : public cKRSystemService, public nKRGraphic4::cIApp {
public:
    explicit FakeGraphicsApp(bool systemCursor) : cKRSystemService(nKRGraphic4::kAppServiceID, 0), mSystem(systemCursor) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == nKRGraphic4::cIApp::kIID) return KRAnswerInterface<nKRGraphic4::cIApp>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    bool CreateImage(cITovBuffer** out) override {
        return cTovBuffer::Create()->QueryInterface(cITovBuffer::kIID, reinterpret_cast<void**>(out));
    }
    void SetCursorImage(cITovBuffer* image, int32_t x, int32_t y) override {
        cursorImage = image;
        hotSpot = {x, y};
    }
    bool UsesSystemCursor() override { return mSystem; }
    cITovBuffer* cursorImage = nullptr;
    std::pair<int32_t, int32_t> hotSpot{-1, -1};

private:
    bool mSystem;
};

class CursorTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        KRResetCachedServices();
        path = folder.Program("arrow.cur");
        std::vector<uint8_t> bytes = TwoByTwoCursor();
        std::ofstream(folder.HostPath("arrow.cur"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void TearDown() override {
        KRResetCachedServices();
        FrameWorkFixture::TearDown();
    }
    TempFolder folder;
    std::string path;
};

}  // namespace

TEST_F(CursorTest, DeviceDrawnFileCursorBecomesAnImageWithAlpha) {
    auto* graphics = new FakeGraphicsApp(false);
    ASSERT_TRUE(mFrameWork->AddSystemService(graphics));
    cKRAutoRef<cIBQCursor> cursor(new cBQFileCursor(path.c_str()));
    ASSERT_FALSE(cursor->IsSystemDrawn());
    cITovBuffer* image = cursor->GetImage();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->Lock(0));
    auto pixel = [&](int x, int y) { return reinterpret_cast<uint32_t*>(image->GetData() + y * image->GetPitch())[x]; };
    EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(1, 0), 0u);
    EXPECT_EQ(pixel(0, 1), 0xFF0000FFu);
    image->Unlock(0);
    cursor->Apply(true);
    EXPECT_EQ(graphics->cursorImage, image);
    EXPECT_EQ(graphics->hotSpot, std::make_pair(1, 0));
    cKRAutoRef<cIBQCursor> missing(new cBQFileCursor(folder.Program("none.cur").c_str()));
    EXPECT_EQ(missing->GetImage(), nullptr);
}

TEST_F(CursorTest, SystemDrawnCursorsGoThroughHandles) {
    cKRAutoRef<cIBQCursor> file(new cBQFileCursor(path.c_str()));
    EXPECT_TRUE(file->IsSystemDrawn());  // no graphics front: the system draws
    file->Apply(true);
    platform::CursorHandle fileHandle = platform::GetCursor();
    EXPECT_TRUE(platform::IsCursorHandle(fileHandle));
    cKRAutoRef<cIBQCursor> arrow(new cBQSystemCursor(kBQCursorArrow));
    arrow->Apply(true);
    EXPECT_EQ(platform::GetCursor(), platform::LoadSystemCursor(platform::eSystemCursor::Arrow));
    EXPECT_FALSE(arrow->LoadFromFile(path.c_str()));
    file = nullptr;  // a file cursor frees its handle
    EXPECT_FALSE(platform::IsCursorHandle(fileHandle));
}

TEST_F(CursorTest, CursorSetSelectsPushesAndCountsTheDisplay) {
    cKRAutoRef<cIBQCursorSet> set;
    ASSERT_TRUE(cBQCursorSet::Create()->QueryInterface(cIBQCursorSet::kIID, set.ReceiveVoid()));
    set->Init();
    cIBQCursor* arrow = set->Find(kBQCursorArrow);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(set->GetCurrent(), arrow);
    for (uint32_t id : {kBQCursorIBeam, kBQCursorWait, kBQCursorHelp, kBQCursorHand}) EXPECT_NE(set->Find(id), nullptr);
    EXPECT_EQ(set->Find(kBQCursorCross), nullptr);

    EXPECT_FALSE(set->SelectById(99));
    EXPECT_FALSE(set->Push(99));
    EXPECT_EQ(set->GetCurrent(), arrow);
    EXPECT_FALSE(set->Pop());  // the failed push left the stack empty
    EXPECT_TRUE(set->Push(kBQCursorWait));
    EXPECT_EQ(set->GetCurrent(), set->Find(kBQCursorWait));
    EXPECT_TRUE(set->Pop());
    EXPECT_EQ(set->GetCurrent(), arrow);
    EXPECT_FALSE(set->Pop());

    // Replacing a cursor releases the old one.
    cKRAutoRef<cIBQCursor> first(new cBQSystemCursor(kBQCursorCross)), second(new cBQSystemCursor(kBQCursorNo));
    set->Add(first, 40);
    uint32_t held = first->AddRef() - 1;
    first->Release();
    set->Add(second, 40);
    EXPECT_EQ(first->AddRef() - 1, held - 1);
    first->Release();
    EXPECT_EQ(set->Find(40), second.Get());
    EXPECT_TRUE(set->Remove(40));
    EXPECT_FALSE(set->Remove(40));

    for (int i = 0; i < 3; ++i) platform::ShowCursor(true);
    set->HideSystemCursor();
    EXPECT_EQ(platform::ShowCursor(true), 0);  // it was exactly -1
    set->ShowSystemCursor();
    EXPECT_TRUE(set->IsSystemCursorShowing());
    EXPECT_EQ(platform::ShowCursor(false), -1);  // it was exactly 0
    set->ShowSystemCursor();
    set->Shutdown();
    EXPECT_EQ(set->GetCurrent(), nullptr);
}
