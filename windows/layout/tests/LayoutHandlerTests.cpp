/*
 * Runs one-element scripts through the fixture's reader and checks the window each one gives: its
 * class, area, flags, id, caption, colour and the values recorded on it as properties. A recorded
 * value is read back in two steps, GetProperty for the object and then QueryInterface for the
 * variant. Two tests plug in a piece of their own for the parse, an applier and a resource source,
 * and take it out again before their first assertion. The input test also reads the journal and
 * the painted screen of the window fixture.
 */
#include "framework/text/KRVariant.h"
#include "windows/layout/KRWinCustom.h"
#include "windows/layout/KRWinKeywords.h"
#include "windows/layout/KRWinScriptResources.h"
#include "windows/layout/KRWinScriptValues.h"
#include "windows/layout/tests/LayoutTestSupport.h"

namespace {

// The number recorded under property id, or 0xdead.
uint32_t RecordedNumber(cIKRWin* window, uint32_t id) {
    cKRAutoRef<cIKRUnknown> object;
    cKRAutoRef<cIKRVariant> value;
    // The order matters: object is only filled when GetProperty succeeds, and the || keeps a
    // missing property from being dereferenced.
    if (!window->GetProperty(id, object.Receive()) || !object->QueryInterface(cIKRVariant::kIID, value.ReceiveVoid()))
        return 0xdead;
    return value->GetUint32();
}

}  // namespace

// Which class an element gets: its own, the one registered for its interface, else a custom
// window; the class asked for is recorded either way.
TEST_F(LayoutFixture, ElementClassFallsBackThroughTheInterfaceToTheCustomWindow) {
    // custom tells whether the built window answers to cIKRWinCustom. A recorded number of 0xdead
    // means that the property is expected to be absent.
    struct Case {
        const char* attributes;
        bool custom;
        uint32_t recordedClass, recordedInterface;
    };
    // With clsid=KRWinText the window built is a custom one, yet 0x592 is recorded, and so is the
    // interface registered for that class, 0x212cdc1f, although the script gives no iid. In the
    // third row the interface comes from the script. KRWin and 0x12345678 alone have no interface
    // from either side, so nothing is recorded for it.
    const std::vector<Case> cases = {
        {"clsid=KRWin", false, 0xe2ba00ee, 0xdead},
        {"clsid=KRWinCustom", true, 0x478d1e6f, 0x678d1e84},
        {"clsid=0x12345678 iid=IKRWinCustom", true, 0x12345678, 0x678d1e84},
        {"clsid=0x12345678", true, 0x12345678, 0xdead},
        // Controls live in a library above this one; without it the text falls back too.
        {"clsid=KRWinText", true, 0x592, 0x212cdc1f},
    };
    for (const Case& c : cases) {
        auto result = Parse(std::string("<LEGACY id=5 ") + c.attributes + ">");
        // These are ASSERTs because the lines after them use the result and the window; a failure
        // ends the whole test, not just this case.
        ASSERT_TRUE(result) << c.attributes;
        ASSERT_EQ(result->GetCount(), 1u) << c.attributes;
        cIKRWin* window = result->GetWindow(0);
        ASSERT_TRUE(window) << c.attributes;
        cKRAutoRef<cIKRWinCustom> custom;
        EXPECT_EQ(window->QueryInterface(cIKRWinCustom::kIID, custom.ReceiveVoid()), c.custom) << c.attributes;
        EXPECT_EQ(RecordedNumber(window, kKRWinScriptPropClassId), c.recordedClass) << c.attributes;
        EXPECT_EQ(RecordedNumber(window, kKRWinScriptPropInterfaceId), c.recordedInterface) << c.attributes;
        // No parent was set on the reader, so the window belongs directly under the root.
        EXPECT_EQ(window->GetParent(), root);
    }
    // The parse itself still has to give a result, since GetWindow is called on it at once; it is
    // the first window that is null.
    EXPECT_FALSE(Parse("<LEGACY id=5>")->GetWindow(0));  // no class, no window
}

TEST_F(LayoutFixture, AreaWinsOverPositionAndSize) {
    struct Case {
        const char* attributes;
        cKRRect area;
    };
    // An area holds left, top, right and bottom, while size is added to pos: (3,4) with (30,40)
    // ends at 3+30=33 and 4+40=44. The last row swaps the two attributes to show that their order
    // does not count.
    const std::vector<Case> cases = {
        {"area=(10,20,110,220) pos=(1,1) size=(5,5)", {10, 20, 110, 220}},
        {"pos=(3,4) size=(30,40)", {3, 4, 33, 44}},
        {"size=(30,40) pos=(3,4) ", {3, 4, 33, 44}},
    };
    for (const Case& c : cases) {
        auto result = Parse(std::string("<LEGACY clsid=KRWinCustom ") + c.attributes + ">");
        ASSERT_TRUE(result && result->GetWindow(0)) << c.attributes;
        cKRRect area;
        result->GetWindow(0)->GetArea(&area);
        EXPECT_EQ(area, c.area) << c.attributes;
    }
}

// on and off are bit masks of flags that must be set or clear. A flag in neither mask is left
// unchecked, so each row names just what it is about.
TEST_F(LayoutFixture, FlagsDefaultAndScriptFlags) {
    struct Case {
        const char* attributes;
        uint32_t on, off;
    };
    // The row without attributes pins the defaults. In the second row yes, on and the plain number
    // 2 all set a flag; in the third 0 and false both clear one.
    const std::vector<Case> cases = {
        {"", kKRWinFlagVisible | kKRWinFlagPixelBuffer | kKRWinFlagAcceptFocus | kKRWinFlagBufferTransparent |
                 kKRWinFlagBufferErase | kKRWinFlagEnabled,
         kKRWinFlagSortable | kKRWinFlagAlphaBlend | kKRWinFlagPremulAlpha},
        {"winflag_acceptfocus=no winflag_sortable=yes winflag_moveable=2 winflag_container=on",
         kKRWinFlagSortable | kKRWinFlagMoveable | kKRWinFlagContainer, kKRWinFlagAcceptFocus},
        {"winflag_visible=0 winflag_pbuff=0 winflag_enabled=false", 0,
         kKRWinFlagVisible | kKRWinFlagPixelBuffer | kKRWinFlagEnabled},
        {"winflag_pbufftrans=0 transparent", 0, kKRWinFlagBufferTransparent},  // pass 0 comes last
    };
    for (const Case& c : cases) {
        auto result = Parse(std::string("<LEGACY clsid=KRWinCustom ") + c.attributes + ">");
        ASSERT_TRUE(result && result->GetWindow(0)) << c.attributes;
        cIKRWin* window = result->GetWindow(0);
        // The single bit moves up until the shift pushes it out of the 32-bit value and leaves 0,
        // so bit 31 is tested too. Going bit by bit lets a failure name the flag.
        for (uint32_t bit = 1; bit; bit <<= 1) {
            if (c.on & bit) {
                EXPECT_TRUE(window->TestFlag(bit)) << c.attributes << " bit " << bit;
            }
            if (c.off & bit) {
                EXPECT_FALSE(window->TestFlag(bit)) << c.attributes << " bit " << bit;
            }
        }
    }
}

namespace {

// The script below spells this number out in its iid attribute, so the two must be changed
// together.
constexpr uint32_t kWatchedInterface = 0x7e57a001;
// An applier is a plain function without user data, so its notes have to go to a variable outside
// the test.
std::vector<std::string> sPasses;

// Notes in which pass it runs, whether the window is enabled and whether it is in the tree.
bool WatchPasses(cIKRWin* window, const tKRMarkupAttributeList&, uint32_t pass) {
    // One note reads, for example, "1 enabled alone": the pass, the enabled state at that moment,
    // and no parent yet.
    sPasses.push_back(std::to_string(pass) + (window->IsEnabled() ? " enabled" : " disabled") +
                      (window->GetParent() ? " in tree" : " alone"));
    return true;
}

}  // namespace

// Pass 1 must come while the window has no parent and pass 0 once it has one. Both still see the
// window enabled although the script says winflag_enabled=0; it is disabled only by the time the
// result is returned.
TEST_F(LayoutFixture, AppliersRunAroundInitAndDisablingWaitsForTheTree) {
    KRWinScriptSetApplier(kWatchedInterface, &WatchPasses);
    // The list outlives the test, so a repeated run would otherwise start with the old notes.
    sPasses.clear();
    auto result = Parse("<LEGACY clsid=KRWinCustom iid=0x7e57a001 winflag_enabled=0>");
    // Taken out before the first ASSERT, which would leave the test early with the applier still
    // registered.
    KRWinScriptSetApplier(kWatchedInterface, nullptr);
    ASSERT_TRUE(result && result->GetWindow(0));
    EXPECT_EQ(sPasses, (std::vector<std::string>{"1 enabled alone", "0 enabled in tree"}));
    EXPECT_FALSE(result->GetWindow(0)->IsEnabled());
}

TEST_F(LayoutFixture, TypedValuesAreRecordedInOrder) {
    // Only the entries for 0x10 and 0x12 are kept. The type name in capitals, the id 0, the id
    // beyond 32 bits and the bare 5 are passed over without failing the parse.
    auto result = Parse(
        "<LEGACY clsid=KRWinCustom wparam=\"0x10,uint8,300\" wparam=\"0x11,UINT8,7\" wparam=\"0,uint8,1\" "
        "wparam=\"0x12,uint32,1\" wparam=\"0x12,string,second\" wparam=\"0x100000013,uint8,1\" wparam=5>");
    ASSERT_TRUE(result && result->GetWindow(0));
    cIKRWin* window = result->GetWindow(0);
    cKRAutoRef<cIKRUnknown> object;
    cKRAutoRef<cIKRVariant> value;
    ASSERT_TRUE(window->GetProperty(0x10, object.Receive()));
    ASSERT_TRUE(object->QueryInterface(cIKRVariant::kIID, value.ReceiveVoid()));
    EXPECT_EQ(value->GetType(), kKRVariantUint8);
    cKRVariant converted;
    // 300 does not fit in eight bits. The expected value is taken from the variant itself, so this
    // test follows its conversion instead of fixing a number.
    converted.SetFromString("300", kKRVariantUint8, 1, ',');  // the variant's own conversion
    EXPECT_EQ(value->GetUint8(), converted.GetUint8());
    EXPECT_FALSE(window->GetProperty(0x11, object.Receive()));
    EXPECT_FALSE(window->GetProperty(0, object.Receive()));
    // 0x100000013 would become 0x13 if its upper bits were cut off; the entry has to be dropped
    // instead.
    EXPECT_FALSE(window->GetProperty(0x13, object.Receive()));
    ASSERT_TRUE(window->GetProperty(0x12, object.Receive()));
    ASSERT_TRUE(object->QueryInterface(cIKRVariant::kIID, value.ReceiveVoid()));
    // Two entries name 0x12, first a uint32 and then a string. The later one replaces the earlier.
    EXPECT_EQ(value->GetType(), kKRVariantString);
}

TEST_F(LayoutFixture, IdCaptionColourAndRecordsOfTheWriter) {
    auto result = Parse(
        "<LEGACY clsid=KRWinCustom id=0x42 caption=\"Name &amp; size\" fillcolor=(1,2,300) comments=first "
        "commentskd=last>");
    ASSERT_TRUE(result && result->GetWindow(0));
    cIKRWin* window = result->GetWindow(0);
    EXPECT_EQ(window->GetId(), 0x42u);
    EXPECT_STREQ(window->GetCaption(), "Name & size");
    uint8_t rgb[3] = {};
    window->GetFillColor(&rgb[0], &rgb[1], &rgb[2]);
    // Colour parts keep their low byte: 300 - 256 = 44.
    EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>({1, 2, 44}));
    cKRAutoRef<cIKRUnknown> object;
    cKRAutoRef<cIKRVariant> value;
    ASSERT_TRUE(window->GetProperty(kKRWinScriptPropCaptionKey, object.Receive()));
    ASSERT_TRUE(object->QueryInterface(cIKRVariant::kIID, value.ReceiveVoid()));
    EXPECT_EQ(value->GetCount(), 8u);  // zeros: no "captionres"
    ASSERT_TRUE(window->GetProperty(kKRWinScriptPropComments, object.Receive()));
    ASSERT_TRUE(object->QueryInterface(cIKRVariant::kIID, value.ReceiveVoid()));
    const auto* chars = static_cast<const char*>(value->GetArrayData());
    // "first" and seven zeros make 12 characters, "last" and its closing zero make 17. The length
    // is given explicitly because a string built from the literal alone would stop at the first
    // zero.
    EXPECT_EQ(std::string(chars, value->GetCount()), std::string("first\0\0\0\0\0\0\0last\0", 17));
}

TEST_F(LayoutFixture, CustomWindowHandsInputToItsParentAndFillsItself) {
    auto* parent = Add(cKRRect{0, 0, 300, 300}, nullptr, 0, new TestWin(&journal, "parent"));
    // From here on the script's top window goes under this parent instead of the root.
    ASSERT_TRUE(reader->SetParent(parent));
    auto result = Parse("<LEGACY clsid=KRWinCustom pos=(40,50) size=(20,10) fillcolor=(0,0,255)>");
    ASSERT_TRUE(result && result->GetWindow(0));
    cIKRWin* custom = result->GetWindow(0);
    cKRWinMessage click{kKRWinLeftDown, 5, 6, 0};
    custom->DoMessage(&click);
    // The click at (5,6) inside the window reaches the parent in the parent's coordinates: 40+5=45
    // and 50+6=56.
    EXPECT_EQ(journal, (std::vector<std::string>{"parent kind 7", "parent left 45,56"}));
    const auto pixels = PaintScreen(0xff000000);
    // Row 55, column 45 lies inside the window, which covers columns 40 to 59 and rows 50 to 59.
    // The parent starts at (0,0), so its coordinates are also those of the screen.
    EXPECT_EQ(pixels[size_t(55) * kScreenWidth + 45], 0xff0000ffu);
    EXPECT_EQ(pixels[size_t(60) * kScreenWidth + 45], parent->color);  // below the custom window
}

namespace {

// Resolves string keys in place of the resource manager.
class StringSource final : public cIKRWinScriptResourceSource {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != 1 && iid != cIKRWinScriptResourceSource::kIID) return false;
        return KRAnswerInterface<cIKRWinScriptResourceSource>(this, out);
    }
    uint32_t AddRef() override { return ++refs; }
    // The object lives on the test's stack, so Release only counts and never deletes. The count
    // starts at 0 and must return there once nobody holds the source.
    uint32_t Release() override { return --refs; }
    bool GetImage(const cKRResKey&, cITovBuffer**) override { return false; }
    bool GetString(const cKRResKey& key, cKRString& out) override {
        // Exactly one key is known. For any other key out stays untouched, and the caption of the
        // script has to survive.
        if (key != cKRResKey{kKRWinScriptStringType, 0xab, 0xcd}) return false;
        out = cKRString("From the table");
        return true;
    }
    uint32_t refs = 0;
};

}  // namespace

TEST_F(LayoutFixture, CaptionResourceIsLookedUpAndItsKeyRecorded) {
    StringSource source;
    reader->SetResourceSource(&source);
    auto found = Parse("<LEGACY clsid=KRWinCustom caption=Plain captionres={ab,cd}>");
    auto missing = Parse("<LEGACY clsid=KRWinCustom caption=Plain captionres={ab,ce}>");
    // The source is a local variable, so the reader must let go of it before the test ends,
    // including an end through a failed ASSERT.
    reader->SetResourceSource(nullptr);
    ASSERT_TRUE(found && found->GetWindow(0) && missing && missing->GetWindow(0));
    EXPECT_STREQ(found->GetWindow(0)->GetCaption(), "From the table");
    EXPECT_STREQ(missing->GetWindow(0)->GetCaption(), "Plain");
    // The key is recorded whether or not the lookup found a string. The last number differs
    // between the two windows (cd and ce) and is not compared.
    for (cIKRWin* window : {found->GetWindow(0), missing->GetWindow(0)}) {
        cKRAutoRef<cIKRUnknown> object;
        cKRAutoRef<cIKRVariant> value;
        ASSERT_TRUE(window->GetProperty(kKRWinScriptPropCaptionResKey, object.Receive()));
        ASSERT_TRUE(object->QueryInterface(cIKRVariant::kIID, value.ReceiveVoid()));
        ASSERT_EQ(value->GetCount(), 16u);
        const auto* words = static_cast<const uint32_t*>(value->GetArrayData());
        EXPECT_EQ(words[0], kKRWinScriptStringType);
        EXPECT_EQ(words[1], 0xabu);
    }
    // Both results go first, so that the count below also covers references they or their windows
    // might hold.
    found.Reset();
    missing.Reset();
    EXPECT_EQ(source.refs, 0u);
}
