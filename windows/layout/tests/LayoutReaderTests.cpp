/*
 * Follows whole scripts from text, file or resource to the window tree: where nested windows end
 * up, what remains after an error, and who takes the windows away. Windows from a parse leave the
 * tree with its result object, while those from LoadLayout stay after the call. ChildIds serves as
 * the picture of the tree. The resource tests add a resource manager with a segment in memory,
 * whose list of opened keys shows which layout was chosen.
 */
#include "platform/tests/TempFolder.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/tests/MemorySegment.h"
#include "windows/layout/KRWinCustom.h"
#include "windows/layout/KRWinKeywords.h"
#include "windows/layout/tests/LayoutTestSupport.h"

#include <fstream>
#include <regex>

namespace {

// "W(n)" stands for a custom window with id n.
std::string Expand(const std::string& script) {
    // $1 is the captured number, so W(12) becomes <LEGACY clsid=KRWinCustom id=12>. Text around
    // it, such as <children>, passes through unchanged.
    return std::regex_replace(script, std::regex("W\\((\\d+)\\)"), "<LEGACY clsid=KRWinCustom id=$1>");
}

}  // namespace

TEST_F(LayoutFixture, TopLevelWindowsGoToTheRootAndLeaveWithTheResult) {
    auto result = Parse(Expand("W(1) some text W(2)"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetCount(), 2u);
    EXPECT_EQ(ChildIds(root), "1,2");
    EXPECT_EQ(result->FindWindowById(2), result->GetWindow(1));
    // Index 2 is one past the last window and answers null.
    EXPECT_EQ(result->GetHolder(2), nullptr);
    // Dropping the result takes its windows out of the tree.
    result.Reset();
    EXPECT_EQ(ChildIds(root), "");
}

// Where the windows of a script end up: each line "parent: children" (ids in ascending order).
TEST_F(LayoutFixture, ChildrenNesting) {
    struct Case {
        const char* script;
        bool withParent;  // the script's windows go under a window with id 99
        std::vector<std::string> tree;  // children of root, 99, 1, 2, ... that have any
    };
    // A children block belongs to the window before it, but a second block right after the first
    // opens no new level, so W(3) lands beside W(1). An element without a class builds no window:
    // its child 2 goes to the root even with a parent set, and 3 goes back under 99. Unclosed
    // blocks and surplus closing tags are accepted. The last row follows rows with a parent, which
    // must not carry over.
    const std::vector<Case> cases = {
        {"W(1)<children>W(2)W(3)</children>W(4)", false, {"root: 1,4", "1: 2,3"}},
        {"W(1)<children><children>W(2)</children>W(3)", false, {"root: 1,3", "1: 2"}},
        {"W(1)<children>W(2)", false, {"root: 1", "1: 2"}},
        {"W(1)<children>W(2)</children><children>W(3)</children>W(4)", false, {"root: 1,3,4", "1: 2"}},
        {"W(1)<children>W(2)</children><children>W(3)</children>W(4)", true, {"root: 99", "99: 1,3,4", "1: 2"}},
        {"<LEGACY id=7><children>W(2)</children>W(3)", true, {"root: 2,99", "99: 3"}},
        {"</children></children>W(1)", false, {"root: 1"}},
    };
    for (const Case& c : cases) {
        cKRAutoRef<cIKRWin> top;
        if (c.withParent) {
            top = Add(cKRRect{0, 0, 10, 10});
            top->SetId(99);
            ASSERT_TRUE(reader->SetParent(top));
        }
        auto result = Parse(Expand(c.script));
        ASSERT_TRUE(result) << c.script;
        std::vector<std::string> tree;
        std::vector<std::pair<std::string, cIKRWin*>> parents = {{"root", root}};
        if (top) parents.push_back({"99", top});
        // The root comes first, then 99, then the windows in script order, which fixes the order
        // of the lines in tree. Elements without a window are skipped.
        for (uint32_t i = 0; i < result->GetCount(); ++i)
            if (cIKRWin* window = result->GetWindow(i)) parents.push_back({std::to_string(window->GetId()), window});
        for (const auto& [name, window] : parents)
            if (!ChildIds(window).empty()) tree.push_back(name + ": " + ChildIds(window));
        EXPECT_EQ(tree, c.tree) << c.script;
        // The next case needs an empty root: the result removes the script's windows, and the
        // parent, which is not part of it, is removed by hand.
        result.Reset();
        if (top) root->RemoveChild(top);
        EXPECT_EQ(ChildIds(root), "") << c.script;
    }
}

TEST_F(LayoutFixture, SyntaxErrorTakesAwayWhatWasBuilt) {
    // Windows 1 to 3 stand before the faulty element, and none of them may stay behind.
    EXPECT_FALSE(Parse(Expand("W(1)<children>W(2)</children>W(3)<LEGACY id = = 4>W(5)")));
    EXPECT_EQ(ChildIds(root), "");
}

TEST_F(LayoutFixture, ParseFileReadsTheWholeFileAndAnEmptyFileAnswersNone) {
    TempFolder folder;
    // HostPath names the file for the standard streams, Program names the same file for the
    // reader.
    const std::string full = folder.HostPath("dialog.layout");
    const std::string empty = folder.HostPath("empty.layout");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // reader opens the file.
    std::ofstream(full) << Expand("W(1)<children>W(2)</children>\n");
    std::ofstream(empty).close();
    cKRAutoRef<cIKRWinScriptResult> result;
    result.Adopt(reader->ParseFile(folder.Program("dialog.layout").c_str()));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetCount(), 2u);
    result.Adopt(reader->ParseFile(folder.Program("empty.layout").c_str()));
    EXPECT_FALSE(result);
    result.Adopt(reader->ParseFile(folder.Program("missing.layout").c_str()));
    EXPECT_FALSE(result);
}

namespace {

constexpr uint32_t kNestingInterface = 0x7e57a002;
cKRWinScriptReader* sReader = nullptr;
// Starts as true so that the test also fails when the applier never runs.
bool sNestedAnswered = true;

// Asks the reader for another parse from inside a property application.
bool ParseAgain(cIKRWin*, const tKRMarkupAttributeList&, uint32_t pass) {
    // The applier runs in more than one pass; asking once is enough.
    if (pass != 1) return true;
    cKRAutoRef<cIKRWinScriptResult> nested;
    nested.Adopt(sReader->ParseText(cKRString("<LEGACY clsid=KRWinCustom id=50>")));
    sNestedAnswered = nested || sReader->LoadLayout(cKRResKey{1, 2, 3}, nullptr, 50);
    return true;
}

}  // namespace

TEST_F(LayoutFixture, ParseFromInsideAParseAnswersNone) {
    KRWinScriptSetApplier(kNestingInterface, &ParseAgain);
    sReader = reader.Get();
    auto result = Parse("<LEGACY clsid=KRWinCustom iid=0x7e57a002 id=1><children><LEGACY clsid=KRWinCustom id=2>");
    KRWinScriptSetApplier(kNestingInterface, nullptr);
    EXPECT_FALSE(sNestedAnswered);
    ASSERT_TRUE(result);
    // The refused inner calls must not disturb the outer parse, which still builds and nests both
    // windows.
    EXPECT_EQ(result->GetCount(), 2u);
    EXPECT_EQ(result->GetWindow(1)->GetParent(), result->GetWindow(0));
}

// Adds a resource manager with one in-memory segment to the layout fixture. The base SetUp runs
// first because the framework must exist before a service is added, and TearDown goes the other
// way round.
class LayoutResourceTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        resources = new cKRPersistResourceManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(static_cast<cIKRSystemService*>(resources.Get())));
        segment = new MemorySegment(1);
        resources->AddSegment(segment);
    }
    void TearDown() override {
        resources->Shutdown();
        segment.Reset();
        resources.Reset();
        LayoutFixture::TearDown();
    }
    void Put(const cKRResKey& key, const std::string& script) {
        segment->Put(key, std::vector<uint8_t>(script.begin(), script.end()));
    }

    cKRAutoRef<cKRPersistResourceManager> resources;
    cKRAutoRef<MemorySegment> segment;
};

TEST_F(LayoutResourceTest, LoadLayoutPrefersTheScreenSizeGroup) {
    // The decimal digits of each size are read as hexadecimal: 1024 becomes 0x1024 in the upper
    // half and 768 becomes 0x0768 in the lower.
    EXPECT_EQ(cKRWinScriptReader::ScreenSizeGroup(1024, 768), 0x10240768u);
    EXPECT_EQ(cKRWinScriptReader::ScreenSizeGroup(800, 600), 0x08000600u);
    // The size of the root decides which group LoadLayout tries, here 0x10240768 in place of
    // 0x1234.
    root->SetArea(0, 0, 1024, 768);
    constexpr uint32_t kLayoutType = 0x7e57aa00;
    const cKRResKey general{kLayoutType, 0x1234, 7};
    Put(general, Expand("W(1)<children>W(2)</children>"));
    cKRAutoRef<cIKRWin> window;
    window.Adopt(reader->LoadLayout(general, nullptr, 2));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetParent()->GetId(), 1u);
    // No record for the screen size exists yet, so the general one is the first to be opened.
    EXPECT_EQ(segment->OpenedKeys().front(), general);

    // With a layout for the screen size, that one is built.
    Put(cKRResKey{kLayoutType, 0x10240768, 7}, Expand("W(3)"));
    cIKRWin* host = Add(cKRRect{0, 0, 5, 5});
    cKRAutoRef<cIKRWinCustom> custom;
    EXPECT_TRUE(reader->LoadLayoutAndQuery(general, host, 3, cIKRWinCustom::kIID, custom.ReceiveVoid()));
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->GetWindow()->GetParent(), host);
    EXPECT_EQ(segment->OpenedKeys().back(), (cKRResKey{kLayoutType, 0x10240768, 7}));

    // No window with the id: none, but the layout stays in the tree.
    window.Adopt(reader->LoadLayout(general, nullptr, 77));
    EXPECT_FALSE(window);
    // 1 comes from the first load and 3 from the load just now; the 3 of the second load sits
    // under the host.
    EXPECT_EQ(ChildIds(root), "0,1,3");  // the host is 0

    // An empty record reads like an empty file.
    Put(cKRResKey{kLayoutType, 0x10240768, 8}, "");
    cKRAutoRef<cIKRWinScriptResult> result;
    result.Adopt(reader->ParseResource(cKRResKey{kLayoutType, 0x10240768, 8}));
    EXPECT_FALSE(result);
}
