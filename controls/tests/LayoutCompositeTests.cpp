// Layout scripts of the controls built of parts: the framed window's image and bars, the
// option group's fill, the tree view's nodes and the grid's columns and rows.
#include "controls/IKRWinFileBrowser.h"
#include "controls/IKRWinGrid.h"
#include "controls/IKRWinOptGrp.h"
#include "controls/IKRWinTreeView.h"
#include "controls/tests/LayoutScriptFixture.h"
#include "windows/IKRWinGen.h"

#include <gtest/gtest.h>

namespace {

using ctrltest::LayoutScriptFixture;

// Asks the window for interface T and hands back an owning reference. A null window, which Build
// returns when a script makes none, gives an empty reference, so a caller's ASSERT_TRUE reports it
// without a null call here.
template <class T>
cKRAutoRef<T> As(cIKRWin* window) {
    cKRAutoRef<T> out;
    if (window) window->QueryInterface(T::kIID, out.ReceiveVoid());
    return out;
}

class LayoutCompositeTest : public LayoutScriptFixture {
protected:
    // The tree's nodes depth first as "text(child, child)".
    static std::string Outline(cIKRWinTreeView* tree, uint32_t id) {
        // Recurses by node id, and a node without children returns its bare text with no
        // parentheses. A root R holding A and B, where A holds C, gives "R(A(C),B)".
        std::string text = tree->GetNodeText(id).CStr();
        const uint32_t count = tree->GetChildCount(id);
        if (count == 0) return text;
        std::vector<uint32_t> children(count);
        tree->GetChildIds(id, children.data());
        text += "(";
        // The comma goes before each child but the first and has no space after it, so expected
        // outlines must be written the same way. Children keep the order GetChildIds gives, which
        // makes sibling order part of the comparison.
        for (uint32_t i = 0; i < count; ++i) text += (i ? "," : "") + Outline(tree, children[i]);
        return text + ")";
    }
};

// Without the word the type is 0, the same as tiled. Any other text given here, even the number 5,
// ends as 1, so the value is matched as a word and not read as a number.
TEST_F(LayoutCompositeTest, FramedWindowBlitTypeKeepsTiledAndEdgeAndDrawsEverythingElseOnce) {
    const struct {
        const char* blt;
        int32_t expected;
    } kCases[] = {{"", 0}, {"blttype=tiled", 0}, {"blttype=edge", 2}, {"blttype=5", 1}, {"blttype=normal", 1}};
    for (const auto& c : kCases) {
        auto framed = As<cIKRWinGen>(Build(std::string("<LEGACY clsid=KRWinGen size=(50,50) image={1,2} ") + c.blt + ">"));
        ASSERT_TRUE(framed) << c.blt;
        // Starts at a value no case expects, so a call that leaves it unset cannot pass.
        int32_t blt = -1;
        cKRAutoRef<cITovBuffer> image;
        ASSERT_TRUE(framed->GetImageBlt(&blt, image.Receive())) << c.blt;
        EXPECT_EQ(blt, c.expected) << c.blt;
        EXPECT_TRUE(image) << c.blt;
    }
}

// The words are positive while the style bits are negative: titlebar=0 sets kStyleNoTitleBar, and
// fill=1 leaves kStyleNoFill clear. The plain window shows that an absent titlebar word is not
// taken as 0.
TEST_F(LayoutCompositeTest, FramedWindowNoWordsSetTheirBitsOnlyWhenGiven) {
    auto framed = As<cIKRWinGen>(Build("<LEGACY clsid=KRWinGen titlebar=0 fill=1>"));
    auto plain = As<cIKRWinGen>(Build("<LEGACY clsid=KRWinGen>"));
    ASSERT_TRUE(framed && plain);
    EXPECT_TRUE(framed->IsStyle(cIKRWinGen::kStyleNoTitleBar));
    EXPECT_FALSE(framed->IsStyle(cIKRWinGen::kStyleNoFill));
    EXPECT_EQ(plain->IsStyle(cIKRWinGen::kStyleNoTitleBar), false);
}

// The first number of an entry is the id of the child it makes. A divider needs two numbers and a
// bluebar five; a shorter entry makes no child, while the window and its complete entries are
// still built.
TEST_F(LayoutCompositeTest, FramedWindowBarsNeedEveryNumber) {
    cIKRWin* window = Build(
        "<LEGACY clsid=KRWinGen size=(100,100) divider=\"(21,30)\" divider=\"(22)\" "
        "bluebar=\"(23,1,2,50,4)\" bluebar=\"(24,1,2)\">");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->FindChild(21));
    EXPECT_FALSE(window->FindChild(22));
    EXPECT_TRUE(window->FindChild(23));
    EXPECT_FALSE(window->FindChild(24));
}

// In the table a type of -1 stands for the default. A size of -1 also means the default, and -2
// means the size is not compared. Automatic without autofillsize changes neither value, so the
// type stays at its default too.
TEST_F(LayoutCompositeTest, OptionGroupAutomaticFillNeedsItsSize) {
    const struct {
        const char* attributes;
        int32_t type, size;
    } kCases[] = {
        {"autofilltype=automatic", -1, -1},  // nothing changes
        {"autofilltype=automatic autofillsize=3", cIKRWinOptGrp::kFillAutomatic, -2},
        {"autofilltype=manual", cIKRWinOptGrp::kFillManual, -2},
    };
    // A group built with no fill words supplies the defaults, so the test does not depend on their
    // actual numbers.
    auto reference = As<cIKRWinOptGrp>(Build("<LEGACY clsid=KRWinOptGrp>"));
    int32_t defaultType = 0, defaultSize = 0;
    reference->GetAutoFill(&defaultType, &defaultSize);
    for (const auto& c : kCases) {
        auto group = As<cIKRWinOptGrp>(Build(std::string("<LEGACY clsid=KRWinOptGrp ") + c.attributes + ">"));
        ASSERT_TRUE(group);
        int32_t type = 0, size = 0;
        group->GetAutoFill(&type, &size);
        EXPECT_EQ(type, c.type < 0 ? defaultType : c.type) << c.attributes;
        if (c.size == -1) {
            EXPECT_EQ(size, defaultSize) << c.attributes;  // -2: the group lays out its own
        }
    }
}

// An entry reads id:text:parent, with Root for the top. A node whose parent is never found is
// dropped, not moved to the root. In the last row the second "a" is left out, yet the first keeps
// its text A and still takes Q as a child.
TEST_F(LayoutCompositeTest, TreeNodesGoUnderTheirParentsWhateverTheirOrder) {
    const struct {
        const char* nodes;
        const char* outline;
    } kCases[] = {
        {"node=\"c:C:a\" node=\"a:A:Root\" node=\"b:B:Root\"", "R(A(C),B)"},         // child before parent
        {"node=\"a:A:Root\" node=\"x:X:aa\"", "R(A)"},                               // misspelled parent
        {"node=\"a:A:Root\" node=\"y:Y:a\" node=\"z:Z:a\"", "R(A(Y,Z))"},            // siblings in order
        {"node=\"s:S:s\" node=\"t:T:Root\"", "R(T)"},                                // its own parent
        {"node=\"a:A:Root\" node=\"a:A2:a\" node=\"q:Q:a\"", "R(A(Q))"},  // naming itself as parent: out
    };
    for (const auto& c : kCases) {
        auto tree = As<cIKRWinTreeView>(
            Build(std::string("<LEGACY clsid=KRWinTreeView size=(100,100) roottext=R ") + c.nodes + ">"));
        ASSERT_TRUE(tree) << c.nodes;
        // Id 0 is the root node, whose text R comes from roottext.
        EXPECT_EQ(Outline(tree.Get(), 0), c.outline) << c.nodes;
    }
}

// Both entries read "2,5,n" but differ in effect. The column entry sets column 2 alone to 80, so
// column 3 keeps the default 50. The row entry covers rows 2 to 5 inclusive.
TEST_F(LayoutCompositeTest, GridColumnEntriesSizeOneColumnAndRowEntriesARange) {
    auto grid = As<cIKRWinGrid>(Build(
        "<LEGACY clsid=KRWinGrid size=(300,200) dcolwidth=50 drowheight=12 wingridcol=\"2,5,80\" "
        "wingridrow=\"2,5,30\" wingridrow=\"9,7,40\">"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->GetColumnsWidth(2, 1), 80);
    EXPECT_EQ(grid->GetColumnsWidth(3, 1), 50);
    EXPECT_EQ(grid->GetRowsHeight(1, 1), 12);
    // Four rows from row 2 add up to 120. Rows 1 and 6, checked on either side at the default 12,
    // pin both ends of the range.
    EXPECT_EQ(grid->GetRowsHeight(2, 4), 4 * 30);
    EXPECT_EQ(grid->GetRowsHeight(6, 1), 12);
    EXPECT_EQ(grid->GetRowsHeight(7, 3), 3 * 12);  // last before first: skipped
}

// The first two fields address the cell and the third decides how the rest is read: as literal
// text, as an image key or as a string key.
TEST_F(LayoutCompositeTest, GridCellsTakeTextImagesAndStringResources) {
    auto grid = As<cIKRWinGrid>(Build(
        "<LEGACY clsid=KRWinGrid size=(300,200) wingridcell=\"0,0,00040000,hello\" "
        "wingridcell=\"1,0,00002000,00000001,00000002\" wingridcell=\"2,0,00010000,00000001,00000007\" "
        "wingridcell=\"3,0,00040000\" wingridcell=\"4,0\">"));
    ASSERT_TRUE(grid);
    char text[32] = {};
    ASSERT_TRUE(grid->GetCellText(0, 0, text, sizeof(text)));
    EXPECT_STREQ(text, "hello");
    cKRAutoRef<cITovBuffer> image;
    EXPECT_TRUE(grid->GetCellImage(1, 0, image.Receive()) && image);
    ASSERT_TRUE(grid->GetCellText(2, 0, text, sizeof(text)));
    // The text comes from ScriptResources, which answers a key of group 1 and instance 7 with
    // "string 7".
    EXPECT_STREQ(text, "string 7");
    EXPECT_FALSE(grid->GetCellText(4, 0, text, sizeof(text)));  // fewer than four fields
}

// A filter reads pattern:number:image key. Both runs must give the same two filters, so reading
// them cannot depend on the background image being present.
TEST_F(LayoutCompositeTest, FileBrowserFiltersAreReadWithoutABackgroundImage) {
    for (const char* background : {"", "backgroundimage={1,2}"}) {
        auto browser = As<cIKRWinFileBrowser>(Build(std::string("<LEGACY clsid=KRWinFileBrowser size=(300,200) ") +
                                                    background + " filter=\"*.txt:3:{1,5}\" filter=\"*.doc:x\">"));
        ASSERT_TRUE(browser) << background;
        ASSERT_EQ(browser->GetFilterItemCount(0), 2) << background;
        cKRString pattern;
        cITovBuffer* icon = nullptr;
        int32_t value = -1;
        ASSERT_TRUE(browser->GetFilterItem(0, &pattern, &icon, &value, 0));
        EXPECT_STREQ(pattern.CStr(), "*.txt");
        EXPECT_EQ(value, 3);
        EXPECT_TRUE(icon);
        // The outputs still hold 3 and the first filter's icon, so the checks below also show that
        // the second call overwrites both when its entry has no readable number and no image.
        ASSERT_TRUE(browser->GetFilterItem(1, &pattern, &icon, &value, 0));
        EXPECT_STREQ(pattern.CStr(), "*.doc");
        EXPECT_EQ(value, 0);  // a number that does not read
        EXPECT_FALSE(icon);
    }
}

}  // namespace
