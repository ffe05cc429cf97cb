// The layout loader: screen-size variants, the application's adjustments, conditions over
// the global properties, keep conditions and the handler of the first window.
#include "app/ui/KRMessageTargetBase.h"
#include "app/ui/NQConditionScalar.h"
#include "app/ui/tests/UiTestSupport.h"
#include "framework/script/KRCommand.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRVariant.h"
#include "windows/IKRWinBtn.h"

namespace {

using namespace uitest;

// Loads layouts and evaluates their conditions on the headless window system, against a small set
// of global properties the fixture publishes first. Condition texts are stored on windows as
// string variants; the tests evaluate them directly, apply them to window flags, and finally let a
// whole layout load trigger them. The cheat system takes part because a condition can refer to its
// variables. Other tests choose between layout variants by the size of the root window and follow
// a handler to the window it is attached to.
class LayoutLoader : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // One property of each kind the conditions meet: the tests rely on lod being 2, so "lod=2"
        // holds and "lod=3" does not.
        properties->SetProperty("lod", AnySint32(2));
        properties->SetProperty("name", AnyString("Keepall"));
        properties->SetProperty("scale", AnyFloat32(0.5f));
        properties->SetProperty("web", AnyBoolean(true));
        properties->SetProperty("count", AnyUint32(7));
        // An empty string set is not a single scalar, so a condition on it can't be evaluated at
        // all, which differs from being false.
        AnyStringSet set;
        properties->SetProperty("tags", set);
    }
    // A window holding the condition text under the property.
    cIKRWin* WindowWithCondition(uint32_t property, const std::string& text) {
        cIKRWin* window = Add(cKRRect{0, 0, 10, 10});
        cKRAutoRef<cKRVariant> value(new cKRVariant);
        value->SetFromString(text.c_str(), kKRVariantString, 1, ',');
        window->SetProperty(property, value.Get());
        return window;
    }
};

// A command whose run the test would see.
class RecordingCommand final : public cKRCommand {
public:
    // Counts runs instead of doing anything, under a name that one of the conditions uses as its
    // value.
    int32_t Execute(cKRCommandArgs&) override {
        ++runs;
        return 0;
    }
    const char* GetName() override { return "quit"; }
    // Static, so the test can read it although it holds the command only through its interface;
    // the test resets it before use.
    static inline int runs = 0;
};

TEST_F(LayoutLoader, ConditionsCompareGlobalPropertiesAsOneScalarEach) {
    // Gives "lod=$level" something to expand to; $nothing stays undefined and makes its condition
    // fail.
    cheats->SetVariableExpanded("level", "2");
    cKRAutoRef<cIKRCommand> command(new RecordingCommand);
    cheats->AddCommand(command.Get());
    RecordingCommand::runs = 0;
    // Evaluated says whether the text could be worked out, result what it came to. An unanswered
    // property counts as false, so "a=1 or lod=2" is still true, while a bad operator, a list or
    // an incomplete sum makes the whole evaluation fail. In "lod=2 and lod=2 lod=3" the last term
    // has no connective and is joined by the earlier "and": true, true, false gives 0.
    const struct {
        const char* text;
        bool evaluated;
        uint8_t result;
    } cases[] = {
        {"lod=2", true, 1},
        {"lod=3", true, 0},
        {"lod!=2", true, 0},
        {"lod=1+1", true, 1},
        {"lod=$level", true, 1},
        {"a=1 or lod=2", true, 1},
        {"lod=2 or a=1", true, 1},
        {"lod=2 and a=1", true, 0},
        {"lod=2 and lod=2 lod=3", true, 0},  // the "and" carries over
        {"missing=2", true, 0},               // nobody answers the query
        {"name=KEEPALL", true, 1},
        {"name!=keepall", true, 0},
        {"scale=0.5", true, 1},
        {"web=1", true, 1},
        {"count=7", true, 1},
        {"lod=2 xor lod=2", false, 0},
        {"tags=1", false, 0},
        {"lod=(1,2)", false, 0},
        {"lod=2+", false, 0},
        {"lod=quit", false, 0},
        {"lod=$nothing", false, 0},
    };
    for (const auto& c : cases) {
        cIKRWin* window = WindowWithCondition(kNQLayoutPropVisibleIf, c.text);
        uint8_t result = 0;
        EXPECT_EQ(NQEvaluateCondition(kNQLayoutPropVisibleIf, window, &result), c.evaluated) << c.text;
        // The result is compared only after a successful evaluation; for the other texts the
        // table's 0 is a placeholder.
        if (c.evaluated) {
            EXPECT_EQ(result, c.result) << c.text;
        }
    }
    // A value that names a command must not execute it, although "quit" was registered all along.
    EXPECT_EQ(RecordingCommand::runs, 0);
    cheats->RemoveCommandObject(command.Get());
}

TEST_F(LayoutLoader, ConditionsNeedTheirPropertyTheCheatSystemAndThePropertyService) {
    uint8_t result = 0;
    EXPECT_FALSE(NQEvaluateCondition(kNQLayoutPropVisibleIf, nullptr, &result));
    // A window without the property has no condition to evaluate, which is reported as a failure
    // and not as true.
    EXPECT_FALSE(NQEvaluateCondition(kNQLayoutPropVisibleIf, Add(cKRRect{0, 0, 1, 1}), &result));
    // Built while the cheat system is still there, and with a text that holds, so the later
    // failure can only come from removing the service.
    cIKRWin* window = WindowWithCondition(kNQLayoutPropVisibleIf, "lod=2");
    cheats->Shutdown();
    mFrameWork->RemoveSystemService(static_cast<cIKRSystemService*>(cheats.Get()));
    EXPECT_FALSE(NQEvaluateCondition(kNQLayoutPropVisibleIf, window, &result));
}

TEST_F(LayoutLoader, ApplyingConditionsSetsTheFlagsOrLeavesTheWindowAsItWas) {
    // A null text leaves that property unset. Applied is true as soon as one of the two conditions
    // could be evaluated: "lod=3" for visibility alone hides the window and leaves it enabled.
    const struct {
        const char* visible;
        const char* enabled;
        bool applied;
        bool isVisible;
        bool isEnabled;
    } cases[] = {
        {"lod=2", "lod=3", true, true, false},
        {"lod=3", nullptr, true, false, true},
        {nullptr, "lod=3", true, true, false},
        {"lod=2 xor lod=3", "lod=1+", false, true, true},
        {nullptr, nullptr, false, true, true},
    };
    for (const auto& c : cases) {
        // Both flags start set, so a condition that is absent or fails shows as a flag that is
        // still on.
        cIKRWin* window = Add(cKRRect{0, 0, 10, 10}, nullptr, kKRWinFlagVisible | kKRWinFlagEnabled);
        for (auto [property, text] : {std::pair{kNQLayoutPropVisibleIf, c.visible}, {kNQLayoutPropEnabledIf, c.enabled}})
            if (text) {
                cKRAutoRef<cKRVariant> value(new cKRVariant);
                value->SetFromString(text, kKRVariantString, 1, ',');
                window->SetProperty(property, value.Get());
            }
        EXPECT_EQ(NQApplyLayoutConditions(window), c.applied);
        EXPECT_EQ(window->TestFlag(kKRWinFlagVisible), c.isVisible) << (c.visible ? c.visible : "-");
        EXPECT_EQ(window->TestFlag(kKRWinFlagEnabled), c.isEnabled) << (c.enabled ? c.enabled : "-");
    }
}

TEST_F(LayoutLoader, PrefersTheVariantOfTheScreenSize) {
    constexpr uint32_t kLayout = 0xbeca0100;
    PutLayout(kLayout, "<LEGACY clsid=KRWin id=1>");
    PutLayout(kLayout, "<LEGACY clsid=KRWin id=2>", 0x12801024);
    PutLayout(kLayout, "<LEGACY clsid=KRWin id=3>", 0x08000600);
    // The group's hexadecimal digits spell the size: 0x12801024 is 1280 by 1024. A 1280 x 720
    // screen takes the 800 x 600 group, and 1024 x 768 gets a group of its own for which no
    // variant was stored, so window 1 of the plain layout is loaded.
    const struct {
        int32_t width, height;
        bool variant;
        uint32_t group;
        uint32_t loaded;
    } cases[] = {
        {1280, 1024, true, 0x12801024, 2},
        {1280, 720, true, 0x08000600, 3},
        {1024, 768, true, 0x10240768, 1},  // no variant for it: the layout group
        {1280, 1024, false, 0, 1},
    };
    for (const auto& c : cases) {
        root->SetArea(0, 0, c.width, c.height);
        // The root's area stands for the screen, so the remembered size is dropped after each
        // change and before the next load.
        NQForgetScreenSize();
        cIKRWin* parent = Add(cKRRect{0, 0, 100, 100});
        ASSERT_TRUE(NQLoadLayout(kLayout, parent, nullptr, nullptr, c.variant)) << c.width << "x" << c.height;
        if (c.variant) {
            EXPECT_EQ(NQScreenSizeGroup(), c.group);
        }
        EXPECT_NE(parent->FindChild(c.loaded), nullptr) << c.width << "x" << c.height;
        // Exactly one child, so a variant replaces the plain layout and is not added to it.
        EXPECT_EQ(parent->GetChildCount(), 1);
    }
    EXPECT_FALSE(NQLoadLayout(0xbeca0101, nullptr, nullptr, nullptr, true));
}

// Accepts the window it is attached to and counts how often that happens, so a handler attached
// twice, or to the wrong window, is noticed.
class CountingHandler final : public cKRMessageTargetBase {
public:
    int attached = 0;

protected:
    bool OnAttached(cIKRWin*, cKRWinMessage*) override {
        ++attached;
        return true;
    }
};

TEST_F(LayoutLoader, AdjustsControlsAppliesConditionsAndAttachesTheHandler) {
    constexpr uint32_t kDialog = 0xbeca0102;
    // Each child tests one step. The button asks for the focus, which loading takes away; property
    // 0x030000F2 carries a keep condition and 0x030000F0 a visibility condition, once with a plain
    // false and once with a text that can't be evaluated.
    PutLayout(kDialog,
              "<LEGACY clsid=KRWinGen id=0x10000 area=(0,0,200,100)><children>"
              "<LEGACY clsid=KRWinBtn id=0x10001 area=(0,0,50,20) winflag_acceptfocus=yes>"
              "<LEGACY clsid=KRWin id=0x10002 wparam=\"0x030000F2,string,lod=3\">"
              "<LEGACY clsid=KRWin id=0x10003 wparam=\"0x030000F0,string,lod=3\">"
              "<LEGACY clsid=KRWin id=0x10004 wparam=\"0x030000F2,string,lod=2 nonsense lod=2\">"
              "<LEGACY clsid=KRWin id=0x10005 wparam=\"0x030000F0,string,lod=2+*\">"
              "</children>");
    // A plain window comes first and the framed one second, for the handler rule tested at the
    // end.
    PutLayout(0xbeca0103, "<LEGACY clsid=KRWin id=0x20000><LEGACY clsid=KRWinGen id=0x20001>");
    cIKRWin* parent = Add(cKRRect{0, 0, 400, 300});
    cKRAutoRef<CountingHandler> handler(new CountingHandler);
    ASSERT_TRUE(NQLoadLayout(kDialog, parent, handler.Get(), nullptr, false));
    cKRAutoRef<cIKRWinGen> framed;
    ASSERT_TRUE(parent->FindDescendantAs(0x10000, cIKRWinGen::kIID, framed.ReceiveVoid()));
    EXPECT_FALSE(framed->IsStyle(cIKRWinGen::kStyleDefaultKeys));
    EXPECT_EQ(framed->GetHandler(), handler.Get());
    EXPECT_EQ(handler->attached, 1);
    EXPECT_FALSE(parent->FindDescendant(0x10001)->TestFlag(kKRWinFlagAcceptFocus));
    EXPECT_EQ(parent->FindDescendant(0x10002), nullptr);           // kept only while lod is 3
    EXPECT_FALSE(parent->FindDescendant(0x10003)->IsVisible());     // shown only while lod is 3
    EXPECT_NE(parent->FindDescendant(0x10004), nullptr);           // a condition that fails keeps it
    EXPECT_TRUE(parent->FindDescendant(0x10005)->IsVisible());      // a bad value leaves it as loaded

    // The handler goes only to a framed first window.
    cKRAutoRef<CountingHandler> second(new CountingHandler);
    cIKRWinScriptResult* list = nullptr;
    ASSERT_TRUE(NQLoadLayout(0xbeca0103, parent, second.Get(), &list, false));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 2u);
    // The second window is framed but still gets no handler, since only the first one is
    // considered.
    EXPECT_EQ(second->attached, 0);
    // The caller owns the list: dropping it takes the windows away.
    list->Release();
    EXPECT_EQ(parent->FindDescendant(0x20000), nullptr);
}

}  // namespace
