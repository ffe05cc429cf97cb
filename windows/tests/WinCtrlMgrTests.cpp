#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/text/KRString.h"
#include "windows/KRWinCtrlMgr.h"
#include "windows/tests/WinTestSupport.h"

#include <functional>

namespace {

// The reference count of an object, read without changing it.
uint32_t CountOf(cIKRUnknown* object) {
    // AddRef answers the raised count, so one is taken off again: an object held once gives 2 and
    // then 1. The caller must already hold the object, or the Release would drop its last
    // reference.
    const uint32_t count = object->AddRef();
    object->Release();
    return count - 1;
}

// A window creator that writes down its starts and stops and makes nothing but its class.
class TestCreator final : public cKRUnknownBase, public cIKRWinCreator {
public:
    // With startable false, Start still writes its journal line but reports failure, which shows
    // how the manager treats a creator that cannot start.
    TestCreator(std::string name, std::vector<std::string>* journal, uint32_t clsid, bool startable = true)
        : mName(std::move(name)), mJournal(journal), mClass(clsid), mStartable(startable) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRWinCreator::kIID) return KRAnswerInterface<cIKRWinCreator>(this, out);
        return cKRUnknownBase::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }
    bool Start() override {
        mJournal->push_back(mName + " start");
        return mStartable;
    }
    bool Stop() override {
        mJournal->push_back(mName + " stop");
        return true;
    }
    bool CreateWindow(uint32_t clsid, uint32_t, void** out) override {
        // The journal line comes before the class check, so a creator that declines is recorded
        // too and the order of asking can be read from the journal.
        mJournal->push_back(mName + " asked");
        if (clsid != mClass) return false;
        *out = this;  // any recognisable pointer: the caller only compares it
        return true;
    }

private:
    std::string mName;
    std::vector<std::string>* mJournal;
    uint32_t mClass;
    bool mStartable;
};

// A control as the controls library would register it: answers its own interface with
// itself and keeps the house settings it is given. Made only while a test says the
// controls exist.
struct HouseSeen {
    uint32_t clsid;
    sKRWinHouseSettings settings;
};
std::vector<HouseSeen> gHouseSeen;
bool gControlsAvailable = false;

// CLSID serves to label the record in gHouseSeen, and IID is the one interface id added to those
// TestWin answers. Each pair of values gives a type of its own, so a dynamic_cast can tell which
// control was made.
template <uint32_t CLSID, uint32_t IID>
class StandIn final : public TestWin {
public:
    // While the switch is off the class is registered but yields no object, which is how the tests
    // play a controls library that is not there.
    static cIKRUnknown* Create() { return gControlsAvailable ? static_cast<cIKRWin*>(new StandIn) : nullptr; }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == IID) return KRAnswerInterface<cIKRWin>(this, out);
        return TestWin::QueryInterface(iid, out);
    }
    bool DispatchMessage(cKRWinMessage* m) override {
        if (m->type != kKRWinHouseSettings) return TestWin::DispatchMessage(m);
        // param1 carries the address of the settings. The struct is copied so that the test can
        // read it after the call, but its image is a bare pointer that holds no reference.
        gHouseSeen.push_back({CLSID, *reinterpret_cast<const sKRWinHouseSettings*>(m->param1)});
        return true;
    }
};
using ButtonStandIn = StandIn<cIKRWinCtrlMgr::kButtonCLSID, cIKRWinCtrlMgr::kButtonIID>;
using TextStandIn = StandIn<cIKRWinCtrlMgr::kTextCLSID, cIKRWinCtrlMgr::kTextIID>;
using FramedStandIn = StandIn<cIKRWinCtrlMgr::kFramedWindowCLSID, cIKRWinCtrlMgr::kFramedWindowIID>;
using ImageStandIn = StandIn<cIKRWinCtrlMgr::kImageCLSID, cIKRWinCtrlMgr::kImageIID>;

// Only four classes are registered. Others, such as the scroll bar, are left out so that a test
// can ask for a control whose class is missing.
class StandInControls final : public cKRCOMDirector {
public:
    StandInControls() : cKRCOMDirector(0x7e57c0de) {
        AddClass(cIKRWinCtrlMgr::kButtonCLSID, &ButtonStandIn::Create);
        AddClass(cIKRWinCtrlMgr::kTextCLSID, &TextStandIn::Create);
        AddClass(cIKRWinCtrlMgr::kFramedWindowCLSID, &FramedStandIn::Create);
        AddClass(cIKRWinCtrlMgr::kImageCLSID, &ImageStandIn::Create);
    }
};

class WinCtrlMgr : public WinFixture {
protected:
    void SetUp() override {
        WinFixture::SetUp();
        controls.Adopt(static_cast<cKRWinCtrlMgr*>(static_cast<cIKRSystemService*>(cKRWinCtrlMgr::Create())));
        // Adopt does not count, so this AddRef supplies the reference that the fixture gives back
        // in TearDown.
        controls->AddRef();
        ASSERT_TRUE(mFrameWork->AddSystemService(controls.Get()));
        ASSERT_TRUE(controls->Init());
        ASSERT_EQ(KRGetWinCtrlMgr(), static_cast<cIKRWinCtrlMgr*>(controls.Get()));
        // One director serves every test in the process and is linked anew in each SetUp; what it
        // can make is decided by the switch cleared below.
        static StandInControls standIns;
        LinkDirectors({&standIns});
        gControlsAvailable = false;
        gHouseSeen.clear();
    }
    void TearDown() override {
        gControlsAvailable = false;
        gHouseSeen.clear();
        // Some tests shut the manager down themselves, so this may be the second call on the same
        // object.
        if (controls) controls->Shutdown();
        controls.Reset();
        WinFixture::TearDown();
    }
    uint32_t Color(uint32_t id) {
        // The odd starting value makes a lookup that wrote nothing stand out in the comparison
        // that follows.
        uint32_t rgb = 0xdeadbeef;
        EXPECT_TRUE(controls->GetColor(id, &rgb)) << std::hex << id;
        return rgb;
    }

    cKRAutoRef<cKRWinCtrlMgr> controls;
};

TEST_F(WinCtrlMgr, StartsWithTheHouseColoursAndPacksThemForTheScreen) {
    const struct {
        uint32_t id, rgb;
    } cases[] = {{0x68963f7d, 0x000000}, {0x28963fc5, 0x800000}, {0x48963f84, 0x808040}, {0xa8963fad, 0x404040},
                 {0x08963faf, 0xc0c0c0}, {0x08963fb9, 0xa0a0a0}, {0x28963f93, 0xc0c0c0}, {0x08963fa5, 0x00ffff}};
    for (const auto& c : cases) EXPECT_EQ(Color(c.id), c.rgb) << std::hex << c.id;
    // The transparent key is the application's to register.
    uint32_t untouched = 7;
    EXPECT_FALSE(controls->GetColor(cIKRWinCtrlMgr::kTransparentColorID, &untouched));
    EXPECT_EQ(untouched, 7u);
    // A colour that is not registered packs to 0, fully transparent black. A registered one gets
    // an opaque alpha byte: 0x800000 becomes 0xff800000.
    EXPECT_EQ(controls->GetDeviceColor(cIKRWinCtrlMgr::kTransparentColorID), 0u);
    EXPECT_EQ(controls->GetDeviceColor(0x28963fc5), 0xff800000u);

    // Red lands in the high byte and blue in the low one, so 1, 2, 3 reads back as 0x010203.
    // Setting the same id again overwrites the colour.
    EXPECT_TRUE(controls->SetColor(0x1234, 1, 2, 3));
    EXPECT_EQ(Color(0x1234), 0x00010203u);
    EXPECT_TRUE(controls->SetColor(0x1234, 4, 5, 6));
    EXPECT_EQ(Color(0x1234), 0x00040506u);
    // The device form comes with an alpha byte, which is dropped on the way in: 0xff102030 is kept
    // as 0x102030.
    EXPECT_TRUE(controls->SetDeviceColor(0x1234, 0xff102030));
    EXPECT_EQ(Color(0x1234), 0x00102030u);

    EXPECT_EQ(controls->GetDoubleClickInterval(), 750u);
    controls->SetDoubleClickInterval(400);
    EXPECT_EQ(controls->GetDoubleClickInterval(), 400u);
}

TEST_F(WinCtrlMgr, SharedObjectsAreHeldByIdReplacedAndReleased) {
    cKRAutoRef<cIKRString> first(new cKRString("first")), second(new cKRString("second"));
    EXPECT_TRUE(controls->SetString(0x5377be31, first));
    EXPECT_EQ(controls->GetString(0x5377be31), first.Get());
    // One reference is the test's own and the other is the manager's. GetString hands out a plain
    // pointer and adds none, or the count would be 3 here.
    EXPECT_EQ(CountOf(first), 2u);
    EXPECT_TRUE(controls->SetString(0x5377be31, second));
    EXPECT_EQ(CountOf(first), 1u);
    EXPECT_EQ(controls->GetString(0x5377be31), second.Get());
    EXPECT_TRUE(controls->SetString(0x5377be31, second));  // the same object again stays held
    EXPECT_EQ(CountOf(second), 2u);
    // A null object clears the entry, and the manager's reference goes with it.
    EXPECT_TRUE(controls->SetString(0x5377be31, nullptr));
    EXPECT_EQ(controls->GetString(0x5377be31), nullptr);
    EXPECT_EQ(CountOf(second), 1u);

    cKRAutoRef<cITovBuffer> image = Make(4, 4, kTovFormatA8R8G8B8);
    EXPECT_TRUE(controls->SetImage(0xe8963ef1, image));
    EXPECT_EQ(controls->GetImage(0xe8963ef1), image.Get());
    EXPECT_EQ(controls->GetImage(0xe8963ef3), nullptr);
    EXPECT_EQ(controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID), nullptr);

    // Shutdown lets go of everything.
    EXPECT_TRUE(controls->SetName(5, first));
    EXPECT_TRUE(controls->Shutdown());
    EXPECT_EQ(CountOf(first), 1u);
    EXPECT_EQ(CountOf(image), 1u);
    EXPECT_EQ(controls->GetImage(0xe8963ef1), nullptr);
    EXPECT_FALSE(controls->GetColor(0x28963fc5, nullptr));
}

// The ids go in from high to low, so the answer 0x200 for main9 cannot come from taking the first
// name entered. Zero stands for no match: a different case, a shorter text, a trailing blank and
// an empty name each give it.
TEST_F(WinCtrlMgr, FindNameIdWantsTheExactTextAndTakesTheLowestId) {
    for (auto [id, name] : {std::pair{0x300u, "main9"}, {0x200u, "main9"}, {0x100u, "Main"}}) {
        cKRAutoRef<cIKRString> text(new cKRString(name));
        ASSERT_TRUE(controls->SetName(id, text));
    }
    const struct {
        const char* name;
        uint32_t id;
    } cases[] = {{"main9", 0x200}, {"Main", 0x100}, {"MAIN9", 0}, {"main", 0}, {"main9 ", 0}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(controls->FindNameId(cKRString(c.name)), c.id) << c.name;
}

// Adding a second time stops and starts it without a second entry, so the count stays at 2. The
// creator whose Start fails leaves its journal line but is not kept.
TEST_F(WinCtrlMgr, CreatorsAreAskedFrontFirstAndARepeatedOneIsRestartedOnce) {
    cKRAutoRef<TestCreator> a(new TestCreator("a", &journal, 0x11)), b(new TestCreator("b", &journal, 0x22));
    cKRAutoRef<TestCreator> broken(new TestCreator("broken", &journal, 0x33, false));
    cKRAutoRef<cIKRString> notACreator(new cKRString("x"));
    EXPECT_TRUE(controls->AddCreator(static_cast<cIKRWinCreator*>(a.Get())));
    EXPECT_TRUE(controls->AddCreator(static_cast<cIKRWinCreator*>(b.Get())));
    EXPECT_TRUE(controls->AddCreator(static_cast<cIKRWinCreator*>(a.Get())));
    EXPECT_FALSE(controls->AddCreator(static_cast<cIKRWinCreator*>(broken.Get())));
    // A string does not answer the creator interface, so it is turned down before anything is
    // started; the journal below has no line for it.
    EXPECT_FALSE(controls->AddCreator(notACreator));
    EXPECT_FALSE(controls->AddCreator(nullptr));
    EXPECT_EQ(controls->GetCreatorCount(), 2u);
    EXPECT_EQ(journal, (std::vector<std::string>{"a start", "b start", "a stop", "a start", "broken start"}));

    journal.clear();
    void* out = nullptr;
    EXPECT_TRUE(controls->CreateWindow(0x22, 0, &out));
    EXPECT_EQ(out, static_cast<void*>(b.Get()));
    // The creator a is asked first and declines 0x22, then b takes it. Adding a again has
    // therefore not moved it behind b.
    EXPECT_EQ(journal, (std::vector<std::string>{"a asked", "b asked"}));

    // Nobody makes it and no standard control has that id: out keeps its value.
    void* untouched = &journal;
    EXPECT_FALSE(controls->CreateWindow(0x44, 0, &untouched));
    EXPECT_FALSE(controls->CreateStandardControl(0x12345678, 0, &untouched));
    EXPECT_EQ(untouched, static_cast<void*>(&journal));

    // The refused request for 0x44 went to the creators as well, so their lines are cleared before
    // the stops are checked.
    journal.clear();
    EXPECT_TRUE(controls->RemoveCreator(static_cast<cIKRWinCreator*>(b.Get())));
    EXPECT_FALSE(controls->RemoveCreator(static_cast<cIKRWinCreator*>(b.Get())));
    EXPECT_TRUE(controls->Shutdown());
    // The first stop comes from RemoveCreator and the second from Shutdown. Removing b again fails
    // and must not stop it twice.
    EXPECT_EQ(journal, (std::vector<std::string>{"b stop", "a stop"}));
    EXPECT_EQ(CountOf(static_cast<cIKRWinCreator*>(a.Get())), 1u);
}

TEST_F(WinCtrlMgr, StandardControlsAreMadeByClassIdOnlyWhenTheirClassExists) {
    constexpr uint32_t kFramedWindow = 0x88963e39;
    constexpr uint32_t kFramedIID = cIKRWinCtrlMgr::kFramedWindowIID;
    // The address of the journal serves as a marker: if a failed call wrote to out, even a null,
    // the comparison below would show it.
    void* out = &journal;
    // No factory answers for the class yet: nothing is made and out keeps its value.
    EXPECT_FALSE(controls->CreateStandardControl(kFramedWindow, kFramedIID, &out));
    EXPECT_FALSE(controls->CreateWindow(kFramedWindow, kFramedIID, &out));
    EXPECT_FALSE(controls->CreateButton(2, 1, "OK", nullptr, 0, 0, &out));
    EXPECT_FALSE(controls->CreateSpinner(1, 0, 0, 0, 0, 0, &out));
    EXPECT_EQ(out, static_cast<void*>(&journal));

    gControlsAvailable = true;
    // A control that does not answer the interface asked for is not handed out (and not leaked).
    EXPECT_FALSE(controls->CreateStandardControl(kFramedWindow, 0x0badf00d, &out));
    EXPECT_EQ(out, static_cast<void*>(&journal));

    // With no creator registered, CreateWindow falls through to the standard controls, so both
    // calls must give the same kind of window.
    for (bool throughCreateWindow : {false, true}) {
        cIKRWin* made = nullptr;
        EXPECT_TRUE(throughCreateWindow
                        ? controls->CreateWindow(kFramedWindow, kFramedIID, reinterpret_cast<void**>(&made))
                        : controls->CreateStandardControl(kFramedWindow, kFramedIID, reinterpret_cast<void**>(&made)));
        ASSERT_NE(made, nullptr);
        cKRAutoRef<cIKRWin> held;
        // The call hands over one reference. Adopt takes it as it is, so the count checked below
        // is 1 and the window is released at the end of each round.
        held.Adopt(made);
        EXPECT_NE(dynamic_cast<FramedStandIn*>(made), nullptr);
        EXPECT_EQ(CountOf(made), 1u);  // the caller's reference only
        EXPECT_EQ(made->GetId(), 0u);
        EXPECT_TRUE(manager->IsWindowValid(made));
    }
}

TEST_F(WinCtrlMgr, ControlsGetTheirWindowSettingsAndTheHouseSettings) {
    gControlsAvailable = true;
    cKRAutoRef<cITovBuffer> buttonImage = Make(8, 8, kTovFormatA8R8G8B8), ownImage = Make(5, 3, kTovFormatA8R8G8B8);
    ASSERT_TRUE(controls->SetImage(0xe8963ef1, buttonImage));
    // Takes over the reference that a create call handed out, so the window is released when the
    // returned holder leaves its scope.
    auto take = [](cIKRWin* made) {
        cKRAutoRef<cIKRWin> held;
        held.Adopt(made);
        return held;
    };

    cIKRWin* button = nullptr;
    // The arguments are the style 3, the window id 0x77, the caption, no image, the data word 42
    // and the hot key 0x41; the checks below find each of them again.
    ASSERT_TRUE(controls->CreateButton(3, 0x77, "OK", nullptr, 42, 0x41, reinterpret_cast<void**>(&button)));
    cKRAutoRef<cIKRWin> heldButton = take(button);
    EXPECT_EQ(button->GetId(), 0x77u);
    EXPECT_STREQ(button->GetCaption(), "OK");
    EXPECT_EQ(button->GetHotKey(), 0x41u);
    uint32_t face = 0;
    ASSERT_TRUE(button->GetFillColorWord(&face));
    // The mask drops the top byte, so only red, green and blue are compared.
    EXPECT_EQ(face & 0xffffff, 0xc0c0c0u);  // the shared face colour
    ASSERT_EQ(gHouseSeen.size(), 1u);
    EXPECT_EQ(gHouseSeen[0].clsid, cIKRWinCtrlMgr::kButtonCLSID);
    EXPECT_EQ(gHouseSeen[0].settings.control, eKRWinHouseControl::Button);
    EXPECT_EQ(gHouseSeen[0].settings.image, buttonImage.Get());  // the shared one when none is given
    EXPECT_EQ(gHouseSeen[0].settings.style, 3);
    EXPECT_EQ(gHouseSeen[0].settings.data, 42u);

    cIKRWin* image = nullptr;
    ASSERT_TRUE(controls->CreateImage(9, ownImage, true, reinterpret_cast<void**>(&image)));
    cKRAutoRef<cIKRWin> heldImage = take(image);
    // The window takes its size from the picture, which was made 5 wide and 3 high.
    EXPECT_EQ(image->GetWidth(), 5);
    EXPECT_EQ(image->GetHeight(), 3);
    EXPECT_EQ(gHouseSeen.back().settings.image, ownImage.Get());

    // The standard buttons and the text by id, each with its style.
    const struct {
        uint32_t id, iid;
        eKRWinHouseControl control;
        int32_t style;
    } cases[] = {{0x68963e21, cIKRWinCtrlMgr::kButtonIID, eKRWinHouseControl::Button, 3},
                 {0x88963e15, cIKRWinCtrlMgr::kButtonIID, eKRWinHouseControl::Button, 2},
                 {0xc8963e1d, cIKRWinCtrlMgr::kButtonIID, eKRWinHouseControl::Button, 2},
                 {0xe8963e24, cIKRWinCtrlMgr::kButtonIID, eKRWinHouseControl::Button, 3},
                 {0x68963e48, cIKRWinCtrlMgr::kButtonIID, eKRWinHouseControl::Button, 4},
                 {0x48963e33, cIKRWinCtrlMgr::kTextIID, eKRWinHouseControl::Text, 0},
                 {0xe8963e4d, cIKRWinCtrlMgr::kImageIID, eKRWinHouseControl::Image, 0}};
    for (const auto& c : cases) {
        // Clearing before each control makes the count of 1 below prove that the settings were
        // sent exactly once, and record 0 belong to this control.
        gHouseSeen.clear();
        cIKRWin* made = nullptr;
        ASSERT_TRUE(controls->CreateStandardControl(c.id, c.iid, reinterpret_cast<void**>(&made))) << std::hex << c.id;
        cKRAutoRef<cIKRWin> held = take(made);
        ASSERT_EQ(gHouseSeen.size(), 1u);
        EXPECT_EQ(gHouseSeen[0].settings.control, c.control) << std::hex << c.id;
        EXPECT_EQ(gHouseSeen[0].settings.style, c.style) << std::hex << c.id;
    }
    // A standard control whose class is missing stays unmade even when others exist.
    void* untouched = &journal;
    EXPECT_FALSE(controls->CreateStandardControl(0x28963e2c, cIKRWinCtrlMgr::kScrollbarIID, &untouched));
    EXPECT_EQ(untouched, static_cast<void*>(&journal));
}

TEST_F(WinCtrlMgr, TransparentWindowBuffersTakeTheSharedTransparentColour) {
    // Reads the colour key from the window's pixel buffer without its top byte. A window without a
    // buffer fails the check inside and gives 0.
    auto keyOf = [&](cIKRWin* window) {
        uint32_t key = 0;
        EXPECT_TRUE(window->GetPixelBuffer() && window->GetPixelBuffer()->GetColorKey(&key));
        return key & 0xffffff;
    };
    TestWin* before = Add(cKRRect(0, 0, 8, 8), nullptr, kKRWinFlagPixelBuffer | kKRWinFlagBufferTransparent);
    EXPECT_EQ(keyOf(before), 0xff00ffu);  // magenta while the application has not set one
    ASSERT_TRUE(controls->SetColor(cIKRWinCtrlMgr::kTransparentColorID, 0, 255, 0));
    // This window is added after the colour was set, so its buffer gets the new key: 0, 255, 0
    // gives 0x00ff00.
    TestWin* after = Add(cKRRect(10, 0, 18, 8), nullptr, kKRWinFlagPixelBuffer | kKRWinFlagBufferTransparent);
    EXPECT_EQ(keyOf(after), 0x00ff00u);
}

}  // namespace
