// A three-level tree with icons, tree lines and a selected node on screen, against a picture
// of the same rows made with pixman (frames, lines, icons, the highlight) and FreeType (the
// texts).
#include "controls/KRWinColors.h"
#include "controls/tests/PictureReference.h"
#include "controls/tests/TreeViewFixture.h"

using namespace treetest;
using ctrltest::FreeTypeFace;
using ctrltest::FreeTypeInk;
using ctrltest::FreeTypeWidth;
using ctrltest::PixelSet;
using controltest::PixmanPicture;

namespace {

constexpr uint32_t kBackground = 0xff305070;
constexpr uint32_t kWhite = 0xffffffff, kBlack = 0xff000000, kGrey = 0xff808080;
constexpr uint32_t kIconMark = 0xff603000;
constexpr int32_t kIconSide = 10;

class TreePicture : public TreeFixture {
protected:
    // A square icon of the colour with a mark in its top-left corner.
    int32_t AddIcon(uint32_t argb) {
        cKRAutoRef<cITovBuffer> image = Make(kIconSide, kIconSide, kTovFormatA8R8G8B8);
        EXPECT_TRUE(image->Lock(kTovLockWrite | 1));
        image->Clear(argb, nullptr);
        image->FillRectXY(kIconMark, 0, 0, 3, 3, nullptr);
        image->Unlock(kTovLockWrite | 1);
        return tree->AddIcon(image, nullptr);
    }
};

// Rows (root hidden, box 9, gutter 3, icons 11 wide, so a pad of 1 and 13 pixels a level):
//   0 Downloads (expanded)  1 Objects (expanded)  2 Sofa (selected)  3 Lamp  4 Teleport (collapsed)
TEST_F(TreePicture, ThreeLevelsWithIconsLinesAndASelection) {
    const int32_t open = AddIcon(0xff40c040), closed = AddIcon(0xffe0c040), leaf = AddIcon(0xff4060e0),
                  chosen = AddIcon(0xffe04040);
    ASSERT_EQ(open, 4);
    tree->SetTreeLineStyle(KRWinPackDeviceColor(kGrey), 1);
    const auto node = [&](uint32_t parent, const char* text, int32_t icon, int32_t selectedIcon, bool expanded) {
        const int32_t id = tree->AddNode(parent, kKRTreeLast, text, icon, selectedIcon, icon, selectedIcon);
        EXPECT_GE(id, 0);
        tree->SetExpanded(uint32_t(id), expanded);
        return uint32_t(id);
    };
    const uint32_t downloads = node(0, "Downloads", open, -1, true);
    const uint32_t objects = node(downloads, "Objects", open, -1, true);
    const uint32_t sofa = node(objects, "Sofa", leaf, chosen, false);
    node(objects, "Lamp", leaf, chosen, false);
    const uint32_t teleport = node(0, "Teleport", closed, -1, false);
    node(teleport, "Gate", leaf, chosen, false);
    ASSERT_TRUE(tree->Select(sofa, true));
    ASSERT_EQ(tree->GetRowHeight(), kRowHeight);

    FreeTypeFace ft(controltest::kDejaVuSans, 12);
    ASSERT_NE(ft.face, nullptr);
    // Content coordinates start at the tree's corner plus its gutters.
    const int32_t ox = kTreeArea.left + 3, oy = kTreeArea.top + 3;
    PixmanPicture reference(kScreenWidth, kScreenHeight);
    reference.Fill(kWhite, kTreeArea);
    const auto fill = [&](uint32_t argb, cKRRect r) {
        reference.Fill(argb, {r.left + ox, r.top + oy, r.right + ox, r.bottom + oy});
    };
    const auto frame = [&](cKRRect r) {
        fill(kGrey, {r.left, r.top, r.right, r.top + 1});
        fill(kGrey, {r.left, r.bottom - 1, r.right, r.bottom});
        fill(kGrey, {r.left, r.top, r.left + 1, r.bottom});
        fill(kGrey, {r.right - 1, r.top, r.right, r.bottom});
    };
    // Expand boxes with their minus (and the plus of the collapsed one), from x + 2 for 4 pixels.
    for (const auto& [x, y] : {std::pair{1, 0}, std::pair{14, 16}, std::pair{1, 64}}) {
        frame({x, y + 3, x + 9, y + 12});
        fill(kGrey, {x + 2, y + 7, x + 6, y + 8});
    }
    fill(kGrey, {5, 64 + 5, 6, 64 + 9});
    // The lines from an expanded node's icon down to its children's column.
    fill(kGrey, {18, 8, 19, 16});
    fill(kGrey, {31, 16 + 8, 32, 32});
    // Downloads has a sibling below: its column runs through the rows of its children.
    fill(kGrey, {5, 16, 6, 64});
    // Sofa (a sibling follows) and Lamp (the last): the column and the stub to the icon.
    fill(kGrey, {31, 32, 32, 48});
    fill(kGrey, {31, 48, 32, 48 + 7});
    fill(kGrey, {31, 32 + 7, 39, 32 + 8});
    fill(kGrey, {31, 48 + 7, 39, 48 + 8});

    struct Label {
        const char* text;
        int32_t column, top;
        uint32_t icon;
        bool selected;
    };
    const Label labels[] = {{"Downloads", 13, 0, 0xff40c040, false},
                            {"Objects", 26, 16, 0xff40c040, false},
                            {"Sofa", 39, 32, 0xffe04040, true},
                            {"Lamp", 39, 48, 0xff4060e0, false},
                            {"Teleport", 13, 64, 0xffe0c040, false}};
    PixelSet theirs;
    int32_t bound = 0;
    cKRRect selectedBox;
    for (const Label& l : labels) {
        // The icon centred in the 11-pixel icon column and the row.
        const int32_t iconLeft = l.column + (11 - kIconSide) / 2;
        const int32_t iconTop = l.top + (int32_t(kRowHeight) - kIconSide) / 2;
        fill(l.icon, {iconLeft, iconTop, iconLeft + kIconSide, iconTop + kIconSide});
        fill(kIconMark, {iconLeft, iconTop, iconLeft + 3, iconTop + 3});
        const int32_t left = l.column + 3 + 11;
        const cKRRect box{left, l.top, left + FreeTypeWidth(ft.face, l.text) + 3, l.top + int32_t(kRowHeight)};
        if (l.selected) {
            fill(kBlack, box);
            selectedBox = {box.left + ox, box.top + oy, box.right + ox, box.bottom + oy};
        }
        const PixelSet ink =
            FreeTypeInk(ft.face, l.text, box.left + 3 + ox, l.top + 1 + oy + font->GetBaseline(), &bound);
        theirs.insert(ink.begin(), ink.end());
    }

    const std::vector<uint32_t> ours = PaintScreen(kBackground);
    PixelSet ink;
    for (int32_t y = kTreeArea.top; y < kTreeArea.bottom; ++y)
        for (int32_t x = kTreeArea.left; x < kTreeArea.right; ++x) {
            const uint32_t pixel = ours[size_t(y) * kScreenWidth + x] | 0xff000000u;
            const bool inSelection = x >= selectedBox.left && x < selectedBox.right && y >= selectedBox.top &&
                                     y < selectedBox.bottom;
            if (pixel == (inSelection ? kWhite : kBlack))
                ink.insert({x, y});
            else
                ASSERT_EQ(pixel, reference.At(x, y) | 0xff000000u) << x << "," << y;
        }
    ASSERT_GT(theirs.size(), 150u);
    int32_t differing = 0;
    for (const auto& p : ink) differing += !theirs.count(p);
    for (const auto& p : theirs) differing += !ink.count(p);
    EXPECT_LE(differing, bound) << ink.size() << " ink pixels against " << theirs.size();
    std::printf("tree labels: %d of %zu ink pixels differ from FreeType (bound %d)\n", differing, theirs.size(), bound);
}

}  // namespace
