/*
 * Exercises the component system from class registration to object creation. Directors map class
 * ids to factories or creators and can be linked into a tree; a look-up walks the linked directors
 * before the director's own entries and ends in a QueryInterface on the new object. Widgets carry
 * a number that tells which registration answered, and their live counts show that refused or
 * released objects are gone. Further tests drive id generation with a fake clock, library loading,
 * service look-ups, and the root director's behaviour when a framework is deleted and another
 * takes its place.
 */
#include "FrameWorkTestSupport.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/com/KRUniqueID.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/text/KRString.h"

#include <cstdlib>
#include <new>

namespace {

class cIWidget : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1001;
    virtual int Which() = 0;
};

// A widget that says which director made it and counts live instances.
template <int kWhich>
class Widget : public cKRUnknownBase, public cIWidget {
public:
    Widget() { ++sLive; }
    ~Widget() override { --sLive; }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIWidget::kIID) return KRAnswerInterface<cIWidget>(this, out);
        return cKRUnknownBase::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }
    int Which() override { return kWhich; }
    // One counter per kWhich, since each instantiation has its own static member; checks over
    // several kinds must therefore add them up.
    static inline int sLive = 0;
};

template <int kWhich>
cIKRUnknown* MakeWidget() {
    // Widget holds two cIKRUnknown sub-objects, so a direct conversion would be ambiguous; going
    // through cKRUnknownBase picks one. The object is handed over with count zero, and whoever
    // queries it takes the first reference.
    return static_cast<cKRUnknownBase*>(new Widget<kWhich>);
}

// A creator does the whole look-up itself, id check included. Refusing before the allocation
// leaves nothing to free, and the query gives the caller the new widget's single reference.
bool CreatorAnswers(uint32_t iid, void** out) {
    if (iid != cIWidget::kIID) return false;
    auto* widget = new Widget<9>;
    return widget->QueryInterface(iid, out);
}

class TestDirector : public cKRCOMDirector {
public:
    explicit TestDirector(uint32_t id) : cKRCOMDirector(id) {}
};

constexpr uint32_t kShared = 0x5000, kParentOnly = 0x5001, kNoInterface = 0x5002, kCreator = 0x5003;

// Returns the number of the widget that answers, or -1 if the look-up fails. The holder releases
// the widget on return, after the number has been read, so a call leaves no live object behind.
int CreatedBy(uint32_t classId, cIKRCOMDirector* root) {
    cKRAutoRef<cIWidget> widget;
    if (!root->GetClassObject(classId, cIWidget::kIID, widget.ReceiveVoid())) return -1;
    return widget->Which();
}

}  // namespace

using ComponentSystemTest = FrameWorkFixture;

TEST_F(ComponentSystemTest, LinkedDirectorsAnswerChildrenFirstInLinkingOrder) {
    TestDirector parent(1), first(2), second(3), grandchild(4);
    parent.AddClass(kShared, &MakeWidget<1>);
    parent.AddClass(kParentOnly, &MakeWidget<1>);
    first.AddClass(kShared, &MakeWidget<2>);
    second.AddClass(kShared, &MakeWidget<3>);
    grandchild.AddClass(kShared, &MakeWidget<4>);
    // The grandchild is linked before its parent director joins the tree, so the root's list has
    // to take in both when the second child is added.
    second.AddDirector(&grandchild);
    parent.AddDirector(&first);
    parent.AddDirector(&second);

    // The grandchild is listed in the parent before its own parent.
    EXPECT_EQ(parent.Children(), (std::vector<cKRCOMDirector*>{&first, &grandchild, &second}));
    // All four directors know this id, and the first child wins. The parent's own entry, 1,
    // answers just when no child does, as with the next id.
    EXPECT_EQ(CreatedBy(kShared, &parent), 2);
    EXPECT_EQ(CreatedBy(kParentOnly, &parent), 1);
    EXPECT_EQ(CreatedBy(0x5999, &parent), -1);
    EXPECT_EQ(Widget<1>::sLive + Widget<2>::sLive, 0);
}

namespace {
// An object without the widget interface, from a factory counting its calls.
int gComponentRefusals = 0;
cIKRUnknown* MakeRefusingObject() {
    ++gComponentRefusals;
    return new cKRUnknownBase;
}
}  // namespace

// Look-ups remember which entry answers: linking a director, registering a class and a
// director made in a dropped one's place must each be seen, and an entry that does not
// answer leaves the look-up to the entries after it.
TEST_F(ComponentSystemTest, RememberedLookupsSeeLinksRegistrationsAndReplacedDirectors) {
    TestDirector parent(1), early(2), later(3);
    parent.AddClass(kShared, &MakeWidget<1>);
    later.AddClass(kShared, &MakeWidget<3>);
    EXPECT_EQ(CreatedBy(kShared, &parent), 1);
    // Asked twice, so that the second answer may come from what the first look-up remembered.
    EXPECT_EQ(CreatedBy(kShared, &parent), 1);
    parent.AddDirector(&early);
    parent.AddDirector(&later);
    // The early child has no classes yet, so the later one answers, ahead of the parent's own
    // entry that answered before the linking.
    EXPECT_EQ(CreatedBy(kShared, &parent), 3);
    // Registered after a look-up already settled on the later child: the early child comes first
    // in the list, so the answer must change from 3 to 2.
    early.AddClass(kShared, &MakeWidget<2>);
    EXPECT_EQ(CreatedBy(kShared, &parent), 2);

    // Placement new puts the second director at the very address of the first. A remembered answer
    // tied to the address alone would still find widget 5 there, instead of failing with -1.
    // Objects built this way need their destructors called by hand.
    alignas(TestDirector) unsigned char place[sizeof(TestDirector)];
    auto* dropped = new (place) TestDirector(5);
    dropped->AddClass(kParentOnly, &MakeWidget<5>);
    EXPECT_EQ(CreatedBy(kParentOnly, dropped), 5);
    dropped->~TestDirector();
    auto* replacement = new (place) TestDirector(6);
    EXPECT_EQ(CreatedBy(kParentOnly, replacement), -1);
    replacement->~TestDirector();

    TestDirector root(7), refusing(8);
    refusing.AddClass(kCreator, &MakeRefusingObject);
    root.AddClass(kCreator, &MakeWidget<7>);
    // The child is asked before the root's own entries, but its object lacks the widget interface,
    // so the look-up has to go on and reach widget 7.
    root.AddDirector(&refusing);
    gComponentRefusals = 0;
    EXPECT_EQ(CreatedBy(kCreator, &root), 7);
    EXPECT_EQ(CreatedBy(kCreator, &root), 7);
    EXPECT_EQ(gComponentRefusals, 2);  // asked once by each look-up
    EXPECT_EQ(Widget<1>::sLive + Widget<2>::sLive + Widget<3>::sLive + Widget<5>::sLive + Widget<7>::sLive, 0);
}

TEST_F(ComponentSystemTest, FactoryObjectWithoutTheInterfaceIsDestroyed) {
    TestDirector director(1);
    director.AddClass(kNoInterface, &MakeWidget<5>);
    // A marker that is never dereferenced; it shows that a failed look-up does not write to the
    // out pointer.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_FALSE(director.GetClassObject(kNoInterface, 0x7777, &out));
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
    // The factory's object had no reference when the query failed, so the director has to destroy
    // it or it would leak.
    EXPECT_EQ(Widget<5>::sLive, 0);
}

TEST_F(ComponentSystemTest, CreatorEntriesAnswerThemselvesAndFirstRegistrationWins) {
    TestDirector director(1);
    director.AddClassCreator(kCreator, &CreatorAnswers);
    director.AddClass(kCreator, &MakeWidget<1>);  // ignored: the id is taken
    EXPECT_EQ(CreatedBy(kCreator, &director), 9);
    EXPECT_EQ(Widget<9>::sLive, 0);
}

TEST_F(ComponentSystemTest, CreateInstanceGoesThroughTheRootDirector) {
    ASSERT_TRUE(mFrameWork->GetCOM()->Init());
    cKRCOMDirector* root = KRGetCOMDirector();
    // Static because the root director outlives the fixture's framework and keeps the link; a
    // local director would leave it pointing at a dead object. The flag prevents a second link if
    // the test is repeated in one process.
    static TestDirector module(0x77);
    static bool linked = false;
    if (!linked) {
        module.AddClass(kShared, &MakeWidget<7>);
        root->AddDirector(&module);
        linked = true;
    }
    EXPECT_EQ(module.GetCOM(), mFrameWork->GetCOM());
    EXPECT_EQ(module.GetFrameWork(), static_cast<cIKRFrameWork*>(mFrameWork));

    cKRAutoRef<cIWidget> widget;
    // No interface id is passed: it follows from the type of the pointer that receives the object.
    ASSERT_TRUE(KRCreateInstance(kShared, widget.Receive()));
    EXPECT_EQ(widget->Which(), 7);

    // Class id 1000 is the framework object itself.
    cKRAutoRef<cIKRFrameWork> framework;
    ASSERT_TRUE(KRCreateInstance(kKRFrameWorkClassID, framework.Receive()));
    EXPECT_EQ(framework.Get(), static_cast<cIKRFrameWork*>(mFrameWork));

    void* untouched = nullptr;
    EXPECT_FALSE(KRGetCOM()->CreateInstance(0x5abc, cIWidget::kIID, &untouched));
    EXPECT_EQ(untouched, nullptr);
}

TEST_F(ComponentSystemTest, DirectorsAndTheComponentSystemSurviveTheirCounts) {
    // This director lives on the stack, so a Release that reaches zero must not delete it. The
    // component system follows the same rule.
    TestDirector director(1);
    EXPECT_EQ(director.Release(), 0u);
    director.AddRef();
    EXPECT_EQ(director.Release(), 0u);
    cIKRCOM* com = mFrameWork->GetCOM();
    EXPECT_EQ(com->Release(), 0u);
    com->AddRef();
    EXPECT_EQ(com->Release(), 0u);
    // Declared after the director and so destroyed before it; the holder's release still finds a
    // living object.
    cKRAutoRef<cIKRFrameWorkHook> hook;
    EXPECT_TRUE(director.QueryInterface(cIKRFrameWorkHook::kIID, hook.ReceiveVoid()));
}

TEST_F(ComponentSystemTest, UniqueIdsShareABaseForEightIdsAndNeverShareASecond) {
    int64_t now = 1000;
    std::vector<uint32_t> sleeps;
    // Replaces the real clock, so the test neither waits nor depends on the date. Time 1000 gives
    // base 100, and a sleep is just recorded and moves the time on by one second.
    sKRIDClock clock;
    clock.nowSeconds = [&] { return now; };
    clock.localBase = [](int64_t t) { return t - 900; };
    clock.sleepMillis = [&](uint32_t ms) {
        sleeps.push_back(ms);
        now += 1;  // each look finds the clock a second later
    };
    auto* com = mFrameWork->GetCOMObject();
    com->SetIDClock(clock);

    uint32_t ids[20];
    ASSERT_TRUE(com->GenerateIDs(ids, 20));
    for (uint32_t i = 0; i < 20; ++i) {
        // The low 29 bits hold the base and the top three the position within it. Id 17, for
        // example, has base 100 + 17 / 8 = 102 and position 1.
        EXPECT_EQ(ids[i] & 0x1fffffffu, 100u + i / 8) << i;
        EXPECT_EQ(ids[i] >> 29, i & 7u) << i;
    }
    EXPECT_TRUE(sleeps.empty());
    // Three seconds were used: the next id waits until then.
    uint32_t id = 0;
    // Base 102 still had four free positions, but a new call starts a new base. Base 103 needs the
    // clock at 1003, three sleeps after 1000; the call after it takes one more sleep and ends at
    // 1004.
    ASSERT_TRUE(com->GenerateID(&id));
    EXPECT_EQ(now, 1003);
    EXPECT_EQ(id & 0x1fffffffu, 103u);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{250, 250, 250}));
    ASSERT_TRUE(com->GenerateID(&id));
    EXPECT_EQ(now, 1004);
    EXPECT_TRUE(com->GenerateIDs(nullptr, 0));
}

TEST(UniqueIDBase, CountsSecondsFromTheSecondOfFebruary1997) {
    // Whatever the zone, one day later is 86,400 more.
    int64_t t = 1700000000;
    EXPECT_EQ(KRUniqueIDBase(t + 86400) - KRUniqueIDBase(t), 86400);
    // The exact value depends on the local zone, so it is fixed to UTC, and tzset makes the C
    // library take it up. The setting stays for the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(KRUniqueIDBase(854841600), 0);  // 1997-02-02 00:00 UTC
    // One hour, one minute and one second later: 3600 + 60 + 1.
    EXPECT_EQ(KRUniqueIDBase(854841600 + 3661), 3661);
}

TEST_F(ComponentSystemTest, LibrariesLoadOnlyFromTheAllowedFolder) {
    auto* com = mFrameWork->GetCOMObject();
    ASSERT_TRUE(com->Init());
    EXPECT_FALSE(com->AddLibrary("/lib/x86_64-linux-gnu/libm.so.6"));  // outside the program folder
    EXPECT_FALSE(com->AddLibrary("/nonexistent/module.so"));
    EXPECT_FALSE(com->AddLibrary(""));
    uint32_t count = 0;
    EXPECT_EQ(com->GetLibraries(nullptr, &count), 2u);  // records stay, not loaded
    cIKRCOMLibrary* libraries[4] = {};
    // Goes in as the capacity of the array and then bounds the loop below, so it must come back as
    // the number of entries filled.
    count = 4;
    ASSERT_EQ(com->GetLibraries(libraries, &count), 2u);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_FALSE(libraries[i]->IsLoaded());
        // Each library in the array comes with a reference that the caller has to give back.
        libraries[i]->Release();
    }
}

#ifdef KR_TEST_MODULE_PATH
TEST_F(ComponentSystemTest, ALibraryModuleRegistersItsClassesOnce) {
    auto* com = mFrameWork->GetCOMObject();
    ASSERT_TRUE(com->Init());
    std::string path = KR_TEST_MODULE_PATH;
    // The allowed folder becomes the module's own, the path up to its last slash. This has to come
    // before AddLibrary, which refuses files from elsewhere.
    com->SetLibraryFolder(path.substr(0, path.rfind('/')).c_str());
    ASSERT_TRUE(com->AddLibrary(path.c_str()));
    ASSERT_TRUE(com->AddLibrary(path.c_str()));  // already there: loaded once
    uint32_t count = 0;
    EXPECT_EQ(com->GetLibraries(nullptr, &count), 1u);
    cKRAutoRef<cIKRUnknown> object;
    ASSERT_TRUE(com->CreateInstance(0x7e570001, cIKRUnknown::kIID, object.ReceiveVoid()));
    // The object's code lives in the library, so it is released before Shutdown and not by the
    // holder's destructor afterwards.
    object.Reset();
    com->Shutdown();
}
#endif

TEST_F(ComponentSystemTest, ServiceRefAndCachedLookupsFindOnlyRegisteredServices) {
    constexpr uint32_t kDirectoriesId = 0x2073215d, kDirectoriesIID = 0xe0203660;
    EXPECT_EQ(KRGetDirectories(), nullptr);

    // An interface without methods is enough: it adds a second sub-object, so the look-up must
    // return that sub-object's address and not the start of the service.
    class cIDirectoriesLike : public cIKRUnknown {};
    class DirectoriesService : public cKRSystemService, public cIDirectoriesLike {
    public:
        DirectoriesService() : cKRSystemService(kDirectoriesId, 2000000) {}
        bool QueryInterface(uint32_t iid, void** out) override {
            if (iid == kDirectoriesIID) return KRAnswerInterface<cIDirectoriesLike>(this, out);
            return cKRSystemService::QueryInterface(iid, out);
        }
        uint32_t AddRef() override { return cKRSystemService::AddRef(); }
        uint32_t Release() override { return cKRSystemService::Release(); }
    };
    auto* service = new DirectoriesService;
    ASSERT_TRUE(mFrameWork->AddSystemService(service));
    void* found = KRGetDirectories();
    EXPECT_EQ(found, static_cast<cIDirectoriesLike*>(service));
    EXPECT_EQ(service->GetRefCount(), 2u);  // the framework's two; the lookup keeps none
    {
        cKRServiceRef<cIKRSystemService> ref(kDirectoriesId);
        EXPECT_EQ(ref.Get(), static_cast<cIKRSystemService*>(service));
        EXPECT_EQ(service->GetRefCount(), 3u);
        cKRServiceRef<cIKRSystemService> absent(0x1234);
        EXPECT_FALSE(absent);
    }
    // The inner scope has ended, and the reference taken by the service holder has gone with it.
    EXPECT_EQ(service->GetRefCount(), 2u);
}

TEST(ServiceRefWithoutFrameWork, HoldsNull) {
    // A framework left set by another test would make this one meaningless, so its absence is
    // checked first.
    ASSERT_EQ(KRGetFrameWork(), nullptr);
    cKRServiceRef<cIKRSystemService> ref(0x2073215d);
    EXPECT_FALSE(ref);
}

// Tests (and a program that restarts its framework) delete frameworks: the root director
// must never hand out the component system of one that is gone.
TEST(ComponentDirector, ForgetsTheComponentSystemOfADeletedFramework) {
    auto* first = new cKRFrameWork;
    KRSetFrameWork(first);
    ASSERT_TRUE(static_cast<cKRCOM*>(first->GetCOM())->Init());
    EXPECT_EQ(KRGetCOM(), first->GetCOM());
    // The global pointer is cleared before the delete, so nothing can reach the framework through
    // it while it is being destroyed.
    KRClearFrameWork();
    delete first;
    EXPECT_EQ(KRGetCOM(), nullptr);
    EXPECT_EQ(KRGetCOMDirector()->GetFrameWork(), nullptr);

    // The new framework may get the address of the old one; the root director, which stayed alive
    // in between, has to report the new framework and its component system.
    auto* second = new cKRFrameWork;
    KRSetFrameWork(second);
    EXPECT_EQ(KRGetCOM(), second->GetCOM());
    EXPECT_EQ(KRGetCOMDirector()->GetFrameWork(), second);
    KRClearFrameWork();
    delete second;
    EXPECT_EQ(KRGetCOM(), nullptr);
}
