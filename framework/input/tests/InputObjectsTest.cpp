/*
 * Checks the key state object against its own marks and against a replaced system keyboard, and
 * the cursor file parser against good, altered and shortened files. The key test presses and
 * releases keys in sequence, so its later expectations depend on the earlier calls. The cursor
 * test builds a two by two picture in memory, compares the decoded pixels at two colour depths,
 * then changes one byte or cuts the end and expects a refusal with an error text.
 */
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/input/BQKeyState.h"
#include "platform/CursorFile.h"
#include "platform/tests/CursorFileBuilder.h"
#include "platform/KeyboardState.h"
#include "platform/VirtualKeys.h"
#include "platform/tests/TempFolder.h"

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

}  // namespace

TEST(KeyState, MarksModifiersAndTheSystemState) {
    cBQKeyState keys;
    keys.MarkDown('A');
    keys.MarkDown('A');
    keys.MarkDown(VK_SHIFT);
    // The second press of A adds no entry, and keys are listed in the order pressed: A (65) stands
    // before VK_SHIFT (16).
    EXPECT_EQ(keys.GetMarkedKeys(), (std::vector<uint32_t>{'A', VK_SHIFT}));
    keys.MarkUp('B');
    keys.MarkUp(300);
    EXPECT_EQ(keys.GetMarkedKeys().size(), 2u);
    keys.MarkDown(VK_MENU);
    EXPECT_EQ(keys.GetModifiers(), kBQModifierShift | kBQModifierAlt);
    EXPECT_TRUE(keys.IsDownWith('A', 5));
    // 1 is one of the bits of 5, yet it is refused while 5 is accepted, so the held modifiers must
    // match exactly.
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
    // The source is a local of this test and must be taken out before it goes out of scope.
    platform::SetKeySource(nullptr);
}

TEST(CursorFile, ReadsPicturesAndRefusesDamagedFiles) {
    for (uint16_t bits : {24, 32}) {
        std::vector<uint8_t> file = TwoByTwoCursor(bits);
        if (bits == 32) {  // widen the colour rows to 4 bytes per pixel
            file = TwoByTwoCursor(24);
            // Rows run bottom up in blue, green, red order, so this is blue, white, then red,
            // green. The fourth bytes are all 0, yet three pixels are expected opaque: the mask
            // decides, and it hides the green one.
            std::vector<uint8_t> rows = {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
            file.erase(file.begin() + 62, file.begin() + 78);
            file.insert(file.begin() + 62, rows.begin(), rows.end());
            file[22 + 14] = 32;
            // The picture's size field: a 40-byte header, two colour rows of 8 bytes and two mask
            // rows of 4, 64 in all.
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
    // The cuts fall in the file header, in the 16-byte directory entry that ends at 22, and on the
    // last byte.
    for (size_t cut : {size_t(3), size_t(20), file.size() - 1}) {
        platform::CursorImage image;
        std::string error;
        EXPECT_FALSE(platform::ParseCursorFile(file.data(), cut, &image, &error)) << cut;
        EXPECT_FALSE(error.empty());
    }
}
