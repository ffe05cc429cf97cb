/*
 * Checks the process framework from service registration to a full start-up and shutdown. Each
 * test gets a new framework from the fixture, while test services, hooks and a test application
 * write what happens to them into one shared journal. The order of its entries is the main
 * evidence of the start-up tests, since services start in bands chosen by priority and stop in
 * reverse. Those tests hand the application to KRSetApp before KRFrameWorkInit, because start-up
 * calls back into it to add services.
 */
#include "FrameWorkTestSupport.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/files/KRStream.h"
#include "framework/text/KRCommandLine.h"
#include "framework/com/KRNameMap.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"

namespace {

using FrameWorkTest = FrameWorkFixture;

// Adds the services to the framework in order; the framework's references keep them.
void AddAll(cKRFrameWork* framework, std::initializer_list<cIKRSystemService*> services) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after
    // the call still run.
    for (cIKRSystemService* service : services) ASSERT_TRUE(framework->AddSystemService(service));
}

class NameCollector : public cIKRServiceEnumerator {
public:
    bool OnService(cIKRUnknown* identity, uintptr_t a, uintptr_t b) override {
        cKRAutoRef<cIKRSystemService> service;
        if (identity->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()))
            ids.push_back(service->GetServiceID());
        sum = a + b;
        return true;
    }
    std::vector<uint32_t> ids;
    uintptr_t sum = 0;
};

// Records the framework state at each hook stage.
class StateHook : public cKRCOMDirector {
public:
    explicit StateHook(Journal* journal) : cKRCOMDirector(0x4000), mJournal(journal) {}
    bool PreFrameWorkInit(cIKRFrameWork* f) override { return Note("PreFrameWorkInit", f); }
    bool PreAppInit(cIKRFrameWork* f) override { return Note("PreAppInit", f); }
    bool PostAppInit(cIKRFrameWork* f) override { return Note("PostAppInit", f); }
    bool PreAppShutdown(cIKRFrameWork* f) override { return Note("PreAppShutdown", f); }
    bool PostAppShutdown(cIKRFrameWork* f) override { return Note("PostAppShutdown", f); }
    bool PostSystemServiceShutdown(cIKRFrameWork* f) override { return Note("PostSystemServiceShutdown", f); }

private:
    bool Note(const char* stage, cIKRFrameWork* framework) {
        mJournal->Add(std::string("hook ") + stage + " " + std::to_string(framework->GetState()));
        return true;
    }
    Journal* mJournal;
};

class TestApp : public cKRApp {
public:
    TestApp(Journal* journal, bool initResult) : cKRApp(0x0a99, "TestApp"), mJournal(journal), mInitResult(initResult) {}
    std::function<void(TestApp*)> early;
    bool CreateEarlyServices() override {
        mJournal->Add("app CreateEarlyServices");
        if (early) early(this);
        return true;
    }
    void LinkDirectors() override { mJournal->Add("app LinkDirectors"); }
    void PreInit() override { mJournal->Add("app PreInit"); }
    bool LoadConfiguration() override {
        mJournal->Add("app LoadConfiguration");
        return true;
    }
    bool PostInit() override {
        mJournal->Add("app PostInit");
        return true;
    }
    bool PreShutdown() override {
        mJournal->Add("app PreShutdown");
        return true;
    }
    bool Init() override {
        mJournal->Add("init app");
        return mInitResult;
    }
    bool Shutdown() override {
        mJournal->Add("shutdown app");
        return true;
    }

private:
    Journal* mJournal;
    bool mInitResult;
};

}  // namespace

TEST_F(FrameWorkTest, RegistryRefusesDuplicateIdsAndAnswersLookups) {
    auto* first = new TestService(0x100, 5, &mJournal, "first");
    auto* twin = new TestService(0x100, 7, &mJournal, "twin");
    // The twin is offered again at the end of the test, so this reference keeps it alive past the
    // refused add.
    cKRAutoRef<cIKRSystemService> holdTwin(twin);
    EXPECT_FALSE(mFrameWork->AddSystemService(nullptr));
    ASSERT_TRUE(mFrameWork->AddSystemService(first));
    EXPECT_FALSE(mFrameWork->AddSystemService(twin));
    EXPECT_EQ(first->GetRefCount(), 2u);  // service order and service index

    cKRAutoRef<cIKRSystemService> found;
    ASSERT_TRUE(mFrameWork->GetSystemService(0x100, cIKRSystemService::kIID, found.ReceiveVoid()));
    EXPECT_EQ(found.Get(), static_cast<cIKRSystemService*>(first));
    cKRAutoRef<cIKRUnknown> identity;
    ASSERT_TRUE(mFrameWork->GetSystemService(0x100, cIKRUnknown::kIID, identity.ReceiveVoid()));
    EXPECT_EQ(identity.Get(), first->GetIdentity());
    // A recognisable non-null value that is never dereferenced: finding it unchanged proves that a
    // failed lookup does not write to the out pointer.
    void* untouched = reinterpret_cast<void*>(0x5);
    EXPECT_FALSE(mFrameWork->GetSystemService(0x999, cIKRSystemService::kIID, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<void*>(0x5));
    // Both references must go before the removal, or the service would outlive it. After
    // RemoveSystemService the pointer first is dangling and may not be used.
    found.Reset();
    identity.Reset();

    EXPECT_TRUE(mFrameWork->RemoveSystemService(first));  // the last references go here
    EXPECT_FALSE(mFrameWork->GetSystemService(0x100, cIKRSystemService::kIID, &untouched));
    EXPECT_TRUE(mFrameWork->AddSystemService(twin));
}

TEST_F(FrameWorkTest, EnumerationIsDescendingWithLaterServicesFirstAtEqualPriority) {
    AddAll(mFrameWork, {new TestService(1, 1000, &mJournal, "a"), new TestService(2, 1000, &mJournal, "b"),
                        new TestService(3, 5000, &mJournal, "c"), new TestService(4, -5, &mJournal, "d")});
    NameCollector collector;
    EXPECT_TRUE(mFrameWork->EnumSystemServices(&collector, 3, 4));
    // Service 3 leads with 5000, then 2 comes before 1 because both have 1000 and 2 was added
    // later, and 4 is last with -5.
    EXPECT_EQ(collector.ids, (std::vector<uint32_t>{3, 2, 1, 4}));
    EXPECT_EQ(collector.sum, 7u);
}

TEST_F(FrameWorkTest, ReleaseNeverDestroysTheFrameWork) {
    EXPECT_EQ(mFrameWork->Release(), 0u);  // count 1 (the process reference)
    EXPECT_EQ(mFrameWork->Release(), 0u);
    // The answer 2 shows that the two releases left the count at 1, although both reported 0.
    EXPECT_EQ(mFrameWork->AddRef(), 2u);
    EXPECT_EQ(mFrameWork->Release(), 1u);
    cKRAutoRef<cIKRFrameWorkW32> w32;
    ASSERT_TRUE(mFrameWork->QueryInterface(cIKRFrameWorkW32::kIID, w32.ReceiveVoid()));
    EXPECT_EQ(w32->GetFrameWork(), static_cast<cIKRFrameWork*>(mFrameWork));
}

TEST_F(FrameWorkTest, DebugLevelGoesToTheEnvironment) {
    EXPECT_EQ(mFrameWork->GetDebugLevel(), 2);
    mFrameWork->SetDebugLevel(3);
    EXPECT_EQ(mFrameWork->GetDebugLevel(), 3);
    EXPECT_EQ(platform::GetEnvironmentValue("KRFRAMEWORK_DEBUG_LEVEL").value_or(""), "3");
}

TEST_F(FrameWorkTest, StandardStreamsAreCreatedOnDemandAndReplaceable) {
    cIKROStream* out0 = mFrameWork->GetStream0();
    ASSERT_NE(out0, nullptr);
    EXPECT_EQ(mFrameWork->GetStream0(), out0);
    EXPECT_NE(mFrameWork->GetStream1(), out0);
    EXPECT_NE(mFrameWork->GetStream2(), nullptr);
    void* out = nullptr;
    // Kinds run from 0 to 2, so 3 here and -1 below are the nearest values outside the range.
    EXPECT_FALSE(mFrameWork->QueryStream(3, cIKRUnknown::kIID, &out));
    EXPECT_FALSE(mFrameWork->SetStream(-1, nullptr));
    // Null is accepted for a valid kind and empties its place. The stream made next is not
    // compared with out0, as it may get the same address.
    EXPECT_TRUE(mFrameWork->SetStream(0, nullptr));
    EXPECT_NE(mFrameWork->GetStream0(), nullptr);  // recreated
    // An input stream does not answer for an output kind.
    EXPECT_FALSE(mFrameWork->SetStream(1, mFrameWork->GetStream2()));
}

// Priorities choose the band: b1-low at -1999999 is still in band 1, b2 at -2000001 is in band 2,
// and b3 at exactly -3000000 is already in band 3. The application starts ahead of b2 in band 2.
TEST_F(FrameWorkTest, BandsStartDescendingAndStopAscendingAroundTheApplication) {
    auto* app = new TestApp(&mJournal, true);
    app->early = [this](TestApp* self) {
        self->AddSystemService(new TestService(11, -1999999, &mJournal, "b1-low"));
        self->AddSystemService(new TestService(12, 1000, &mJournal, "b1-old"));
        self->AddSystemService(new TestService(13, 1000, &mJournal, "b1-new"));
        self->AddSystemService(new TestService(21, -2000001, &mJournal, "b2"));
        self->AddSystemService(new TestService(31, -3000000, &mJournal, "b3", false));
    };
    cKRAutoRef<cIKRApp> appInterface;
    ASSERT_TRUE(app->QueryInterface(cIKRApp::kIID, appInterface.ReceiveVoid()));
    KRSetApp(appInterface);
    // The hook is a local object, so the shutdown that calls it runs inside this test and is not
    // left to the fixture.
    StateHook hook(&mJournal);
    mFrameWork->AddHook(&hook);

    ASSERT_TRUE(KRFrameWorkInit("-switch:1", false));
    EXPECT_EQ(mFrameWork->GetState(), 6);
    EXPECT_TRUE(mFrameWork->IsIdleTickingOn());
    // The command line gets the executable's path in its first place.
    ASSERT_NE(mFrameWork->GetCommandLine(), nullptr);
    ASSERT_EQ(mFrameWork->GetCommandLine()->GetArgCount(), 2u);
    EXPECT_NE(std::string(mFrameWork->GetCommandLine()->GetArg(0)).find("framework_com_tests"), std::string::npos);
    EXPECT_TRUE(mFrameWork->GetCommandLine()->HasSwitch("switch"));
    cKRAutoRef<cIKRSystemService> com;
    ASSERT_TRUE(mFrameWork->GetSystemService(0xa3cd8db3, cIKRSystemService::kIID, com.ReceiveVoid()));
    EXPECT_TRUE(com->IsServiceRunning());
    // The test's own references go before shutdown, so that they do not keep the service or the
    // application alive through it.
    com.Reset();
    appInterface.Reset();

    ASSERT_TRUE(KRFrameWorkShutdown());
    // Only the process pointer is cleared; the object lives until the fixture deletes it. The null
    // pointer also keeps the fixture from shutting down a second time.
    EXPECT_EQ(KRGetFrameWork(), nullptr);
    EXPECT_EQ(KRGetApp(), nullptr);
    EXPECT_EQ(mFrameWork->GetState(), 14);
    EXPECT_FALSE(mFrameWork->IsIdleTickingOn());
    EXPECT_EQ(TestService::sLive, 0);

    // The number after a hook's name is the framework state, which rises from 1 to 6 in the
    // start-up hooks and from 10 to 12 in the shutdown hooks. Services stop in the exact reverse
    // of their start.
    const std::vector<std::string> expected = {
        "app CreateEarlyServices", "app LinkDirectors", "app PreInit", "app LoadConfiguration",
        "hook PreFrameWorkInit 1",
        "init b1-new", "init b1-old", "init b1-low",  // band 1: later of equal priority first
        "hook PreAppInit 3",
        "init app", "init b2",                         // band 2
        "init b3",                                     // band 3 (its failure is only noted)
        "app PostInit", "hook PostAppInit 6",
        "hook PreAppShutdown 10", "app PreShutdown",
        "shutdown b3",                                 // never started, still shut down
        "shutdown b2", "shutdown app", "hook PostAppShutdown 11",
        "shutdown b1-low", "shutdown b1-old", "shutdown b1-new",
        "hook PostSystemServiceShutdown 12",
    };
    EXPECT_EQ(mJournal.events, expected);
}

TEST_F(FrameWorkTest, FailingApplicationStartAbortsStartUpWithExitCodeMinusOne) {
    auto* app = new TestApp(&mJournal, false);
    app->early = [this](TestApp* self) {
        self->AddSystemService(new TestService(11, 5, &mJournal, "b1"));
        // At -2500000 it belongs to band 2 but comes after the application, whose failure ends
        // start-up, so its Init is never reached.
        self->AddSystemService(new TestService(21, -2500000, &mJournal, "b2-after"));
        self->AddSystemService(new TestService(31, -3000001, &mJournal, "b3"));
    };
    cKRAutoRef<cIKRApp> appInterface;
    ASSERT_TRUE(app->QueryInterface(cIKRApp::kIID, appInterface.ReceiveVoid()));
    KRSetApp(appInterface);
    appInterface.Reset();

    EXPECT_FALSE(KRFrameWorkInit("", false));
    EXPECT_EQ(KRGetExitCode(), -1);
    EXPECT_EQ(mJournal.With("init "), (std::vector<std::string>{"b1", "app"}));
    EXPECT_FALSE(mFrameWork->IsIdleTickingOn());

    EXPECT_FALSE(KRFrameWorkShutdown());  // answers whether the exit code is 0
    // All four are shut down, although b2-after and b3 were never started, so a service's Shutdown
    // has to cope with a missing Init.
    EXPECT_EQ(mJournal.With("shutdown "), (std::vector<std::string>{"b3", "b2-after", "app", "b1"}));
    EXPECT_EQ(TestService::sLive, 0);
}

TEST_F(FrameWorkTest, ServicesAddedDuringABandWaitForTheNextBand) {
    auto* adder = new TestService(1, 100, &mJournal, "adder");
    class AddingService : public TestService {
    public:
        using TestService::TestService;
        bool Init() override {
            TestService::Init();
            // Added while band 1 is being started. Its priority of 200 ranks above the running
            // service's 100, yet it must not be started in this pass.
            KRGetFrameWork()->AddSystemService(new TestService(2, 200, journal, "late"));
            return true;
        }
        // Needed because mJournal is private to TestService. It has to be set before
        // StartServices, as Init passes it on to the new service.
        Journal* journal = nullptr;
    };
    auto* adding = new AddingService(3, 100, &mJournal, "adding");
    adding->journal = &mJournal;
    AddAll(mFrameWork, {adder, adding});
    EXPECT_TRUE(mFrameWork->StartServices(1));
    // The later of two equal priorities goes first, so "late" was already registered when "adder"
    // started and was still passed over.
    EXPECT_EQ(mJournal.With("init "), (std::vector<std::string>{"adding", "adder"}));
    cKRAutoRef<cIKRSystemService> late;
    EXPECT_TRUE(mFrameWork->GetSystemService(2, cIKRSystemService::kIID, late.ReceiveVoid()));
    EXPECT_FALSE(late->IsServiceRunning());
}

TEST_F(FrameWorkTest, HooksAreKeptOnceAndRemoved) {
    StateHook hook(&mJournal);
    EXPECT_TRUE(mFrameWork->AddHook(&hook));
    EXPECT_FALSE(mFrameWork->AddHook(&hook));
    EXPECT_TRUE(mFrameWork->RunHooks(eKRHookStage::PreAppInit));
    EXPECT_TRUE(mFrameWork->RemoveHook(&hook));
    EXPECT_FALSE(mFrameWork->RemoveHook(&hook));
    // With no hook left the run still answers true and adds nothing, so the journal holds only the
    // entry of the first run.
    EXPECT_TRUE(mFrameWork->RunHooks(eKRHookStage::PreAppInit));
    EXPECT_EQ(mJournal.events, (std::vector<std::string>{"hook PreAppInit 0"}));
}

TEST_F(FrameWorkTest, ReportExceptionRestoresIdleTicking) {
    platform::ScriptedMessageBoxes boxes;
    // Both starting values are tried, since code that merely switched ticking on or off at the end
    // would pass one of them.
    for (bool before : {false, true}) {
        mFrameWork->SetIdleTicking(before);
        mFrameWork->ReportException(nullptr);
        EXPECT_EQ(mFrameWork->IsIdleTickingOn(), before);
    }
    ASSERT_EQ(boxes.Count(), 2u);
    auto request = boxes.Requests()[0];
    EXPECT_EQ(request.caption, "Exception encountered");
    EXPECT_EQ(request.text, "??? Unknown exception ???");
    EXPECT_EQ(request.flags, platform::MB_OK | platform::MB_ICONWARNING);
}

TEST_F(FrameWorkTest, ExceptionPromptAsksYesOrNo) {
    // The scripted answers are used up in order: the first prompt gets No and returns false, the
    // second gets Yes and returns true.
    platform::ScriptedMessageBoxes boxes{platform::IDNO, platform::IDYES};
    cIBQExceptionPrompt* prompt = mFrameWork->GetExceptionPrompt();
    EXPECT_FALSE(prompt->AskThrow(nullptr, 12));
    EXPECT_TRUE(prompt->AskThrow("Resources", 7));
    auto requests = boxes.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].caption, "Exception about to be thrown, accept?");
    EXPECT_EQ(requests[0].text, "Module: not specified\nLine: 12");
    EXPECT_EQ(requests[1].text, "Module: Resources\nLine: 7");
    EXPECT_EQ(requests[0].flags, platform::MB_YESNO | platform::MB_ICONWARNING);
}

TEST_F(FrameWorkTest, AbortiveQuitRunsItsHooksAndEndsTheProcess) {
    class ExitHook : public cKRCOMDirector {
    public:
        ExitHook() : cKRCOMDirector(0x4001) {}
        // Writes to stderr rather than a journal, because the quit runs in a child process whose
        // memory the test can't see, while its stderr is matched below.
        bool AbortiveQuit(cIKRFrameWork*) override {
            std::fputs("abortive hook ran\n", stderr);
            return true;
        }
    };
    // Static because the hook is never removed, and the fixture still shuts the framework down
    // after the test body has returned.
    static ExitHook hook;
    mFrameWork->AddHook(&hook);
    // EXPECT_EXIT runs the call in a child process, so this one survives. The pattern also fixes
    // the order: the banner, then the hook, then the message about exit().
    EXPECT_EXIT(mFrameWork->AbortiveQuit(3), ::testing::ExitedWithCode(3),
                "cKRFrameWork::AbortiveQuit\\(\\)\n(.|\n)*abortive hook ran\n(.|\n)*Calling exit\\(\\)");
}
