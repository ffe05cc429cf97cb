/*
 * Runs the whole check of scanned items against a checksum list fetched over HTTP, with a local
 * server as the web host and a fake main menu that records what it is told. The Synch helper
 * starts a check and dispatches posted messages on the test's thread; the menu passes them to the
 * cKPWebSynch, which calls back into the menu until an outcome is recorded. The tests then compare
 * the order of events, the items' status and flags, and the marker file left on disk.
 */
#include "app/ui/KPWebSynch.h"

#include "app/items/KPItemLabels.h"
#include "app/ui/KPChecksumList.h"
#include "content/net/BQConnectionManager.h"
#include "content/net/BQHTTPClient.h"
#include "content/net/tests/PythonHTTPServer.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The main menu reduced to what the check asks of it, and its message target.
class FakeMainMenu : public cIKPWebSynchView, public cIKRMessageTarget2 {
public:
    // The pointers refer to elements of this object's own items vector, so items must not grow or
    // shrink afterwards and the menu must not be copied.
    FakeMainMenu(sKPNoticeAnswer answer, std::vector<sKPItemRecord> records) : items(std::move(records)), mAnswer(answer) {
        for (sKPItemRecord& item : items) pointers.push_back(&item);
    }

    sKPNoticeAnswer AskBeforeConnecting() override {
        ++asked;
        return mAnswer;
    }
    // Records the cursor change without setting done, because going idle is not an outcome: the
    // wait in Synch has to continue until a dialog or the applied list follows.
    void SetBusyCursor(bool busy) override { events.push_back(busy ? "busy" : "idle"); }
    void ShowCheckFailed(uint32_t code) override {
        events.push_back("failed " + std::to_string(code));
        done = true;
    }
    void ShowNoConnection() override {
        events.push_back("no connection");
        done = true;
    }
    void ListApplied(const std::vector<size_t>& indices) override {
        listed = indices;
        events.push_back("applied");
        done = true;
    }

    // Answers for two interface ids only and hands out the same pointer for both. A successful
    // query adds a reference that the caller has to release.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRMessageTarget2::kIID) return false;
        *out = static_cast<cIKRMessageTarget2*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mReferences; }
    uint32_t Release() override { return --mReferences; }  // lives on the test's stack
    // With synch null, as it is outside the Synch helper, a message is reported as not handled.
    // Otherwise the synch receives the item pointers together with the message and can update the
    // records in place.
    bool DoMessage(cIKRMessage2* message) override { return synch && synch->HandleMessage(message, pointers); }

    cKPWebSynch* synch = nullptr;
    std::vector<sKPItemRecord> items;
    std::vector<sKPItemRecord*> pointers;
    std::vector<size_t> listed;
    std::vector<std::string> events;
    int asked = 0;
    bool done = false;

private:
    sKPNoticeAnswer mAnswer;
    std::atomic<uint32_t> mReferences{0};
};

std::string ListedChecksum(int i) {
    char text[33];
    // Two fields of 16 digits make 32 characters, and the buffer's 33rd byte holds the terminator.
    // For i = 2 the halves are 00000000abc00002 and 0000000000013c6e, since 2 * 40503 is 81006.
    std::snprintf(text, sizeof text, "%016x%016x", 0xabc00000u + unsigned(i), unsigned(i) * 40503u);
    return text;
}

// Four items, the even ones on the list; the last one is damaged.
std::vector<sKPItemRecord> Items() {
    std::vector<sKPItemRecord> items(5);
    for (int i = 0; i < 4; ++i) {
        items[size_t(i)].checksumText = ListedChecksum(i);
        items[size_t(i)].webStatus = "{18,18}";
    }
    // The fifth record gets no checksum, so no line of the list can name it, yet it starts with
    // the same status as the others.
    items[4].damaged = true;
    items[4].webStatus = "{18,18}";
    return items;
}

// Counts server log lines that hold a GET for the list. The opening quote and the space after the
// path make the match cover the whole path, so a longer path with the same beginning is not
// counted.
int CountGets(const std::string& log) {
    std::istringstream lines(log);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("\"GET " + std::string(kKPChecksumListPath) + " ") != std::string::npos) ++count;
    return count;
}

class WebSynchTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        // The base fixture has to run first, because the connection manager is added to its
        // mFrameWork.
        FrameWorkFixture::SetUp();
        auto* manager = new cBQConnectionManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(manager));
        manager->Init();
        // This server is not added to the framework here. Synch passes it to Start and dispatches
        // its messages by hand, so nothing is delivered behind the test's back.
        mServer = static_cast<cKRMessageServer2*>(static_cast<cIKRSystemService*>(cKRMessageServer2::Create()));
        std::filesystem::create_directories(mSite.HostPath("zums2_swapmoot"));
    }
    void TearDown() override {
        // Lets go of the message server while the framework still exists.
        mServer.Reset();
        FrameWorkFixture::TearDown();
    }
    void ServeList(const std::string& body) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a request can ask for it. Binary mode keeps the line ends exactly as the test
        // wrote them.
        std::ofstream(mSite.HostPath("zums2_swapmoot/velmoid_crcs.txt"), std::ios::binary) << body;
    }
    // StartSynch, then the main loop's ticks (bounded) until the menu has an outcome.
    bool Synch(FakeMainMenu& menu, const std::optional<sKPWebHost>& host, const std::string& markerPath) {
        cKPItemLabelTokens labels(1);
        cKPWebSynch synch(menu, labels);
        // Set before Start, so that a message dispatched to the menu finds its synch.
        menu.synch = &synch;
        const bool started = synch.Start(host, cKPSilentConnectMarker(markerPath), mServer.Get(), &menu);
        // A false result means no outcome will come, and waiting for one would only run into the
        // time limit.
        if (started) {
            EXPECT_TRUE(testsupport::WaitUntil([&] {
                // The condition does the work of the main loop as well: each poll delivers the
                // waiting messages before it looks at done.
                mServer->DispatchPostedMessages();
                return menu.done;
            }));
        }
        // The synch is a local object, so it is stopped and then unhooked from the menu before it
        // goes out of scope.
        synch.Stop();
        menu.synch = nullptr;
        return started;
    }

    TempFolder mSite;
    TempFolder mUser;
    cKRAutoRef<cKRMessageServer2> mServer;
};

TEST_F(WebSynchTest, TheNoticeOrTheMarkerThenTheListMarksTheItems) {
    // Item 2 is listed twice, the second time with a trailing space, and a blank line ends the
    // list. The expected result still names index 2 once.
    std::string list = "VelmorCRCList\n" + ListedChecksum(0) + "\n" + ListedChecksum(2) + "\n" + ListedChecksum(2) + " \n\n";
    ServeList(list);
    const std::string log = mUser.HostPath("server.log");
    PythonServer server(mSite.Host(), log);
    ASSERT_TRUE(server.WaitReady());
    sKPWebHost host;
    ASSERT_TRUE(KPParseWebHost("127.0.0.1:" + std::to_string(server.Port()), host));
    struct Case {
        const char* name;
        std::optional<std::string> marker;
        sKPNoticeAnswer answer;
        bool asked;
        bool checked;
        bool markerAfter;
    };
    // The marker counts only with both of its bytes, hence the explicit length 2 that keeps the
    // zero byte in the string. A one-byte marker leads to the question and stays on disk.
    // Declining with the toggle set writes no marker, so the toggle takes effect only together
    // with going on.
    const Case cases[] = {
        {"silent marker", std::string("1\0", 2), {false, false}, false, true, true},
        {"go on, don't show again", std::nullopt, {true, true}, true, true, true},
        {"go on", std::nullopt, {true, false}, true, true, false},
        {"a marker of one byte asks", std::string("1"), {true, false}, true, true, true},
        {"declined with the toggle", std::nullopt, {false, true}, true, false, false},
    };
    int gets = 0;
    for (const Case& c : cases) {
        const std::string markerHost = mUser.HostPath(kKPSilentConnectMarkerName);
        // Clears what the previous case left; the marker written by "go on, don't show again"
        // would otherwise silence the question in the next case.
        std::filesystem::remove(markerHost);
        if (c.marker) std::ofstream(markerHost, std::ios::binary) << *c.marker;
        FakeMainMenu menu(c.answer, Items());
        EXPECT_EQ(Synch(menu, host, mUser.Program(kKPSilentConnectMarkerName)), c.checked) << c.name;
        EXPECT_EQ(menu.asked, c.asked ? 1 : 0) << c.name;
        EXPECT_EQ(std::filesystem::exists(markerHost), c.markerAfter) << c.name;
        if (!c.checked) {
            EXPECT_TRUE(menu.events.empty()) << c.name;
            continue;
        }
        ++gets;
        EXPECT_EQ(menu.events, (std::vector<std::string>{"busy", "idle", "applied"})) << c.name;
        EXPECT_EQ(menu.listed, (std::vector<size_t>{0, 2})) << c.name;
        // The second number turns from 18 into 30 for a listed item and 31 for an unlisted one.
        // The damaged fifth item also gets 31.
        const char* statuses[] = {"{18,30}", "{18,31}", "{18,30}", "{18,31}", "{18,31}"};
        for (size_t i = 0; i < menu.items.size(); ++i) {
            EXPECT_EQ(menu.items[i].webStatus, statuses[i]) << c.name << " " << i;
            EXPECT_EQ(menu.items[i].listedOnWeb, i == 0 || i == 2) << c.name << " " << i;
        }
    }
    // One GET per check that went on, none for the declined one.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return CountGets(testsupport::ReadHostFile(log)) == gets; }))
        << testsupport::ReadHostFile(log);
}

TEST_F(WebSynchTest, FailuresShowTheirDialogsAndLeaveTheItemsAsScanned) {
    PythonServer server(mSite.Host());
    ASSERT_TRUE(server.WaitReady());
    ClosedLoopbackPort closed;
    const std::string up = "127.0.0.1:" + std::to_string(server.Port());
    struct Case {
        const char* name;
        std::optional<std::string> list;
        std::string host;
        std::vector<std::string> events;
    };
    // The lower-case header shows that the first line is compared with case. The codes tell a
    // wrong list (9999) from an empty one (999). A refused connection gives its own dialog with no
    // cursor change at all, and https ends in a failure without the cursor ever having turned
    // busy.
    const Case cases[] = {
        {"not a list", "velmorcrclist\n" + ListedChecksum(0), up, {"busy", "idle", "failed 9999"}},
        {"empty body", "", up, {"busy", "idle", "failed 999"}},
        {"not found", std::nullopt, up, {"busy", "idle", "failed " + std::to_string(kHTTPStatusServerError)}},
        {"server down", "VelmorCRCList\n", "127.0.0.1:" + std::to_string(closed.Port()), {"no connection"}},
        {"https", "VelmorCRCList\n", "https://" + up, {"idle", "failed " + std::to_string(kHTTPStatusNoSocket)}},
    };
    const std::string marker = mUser.Program(kKPSilentConnectMarkerName);
    // The full two-byte marker lets these cases run without the question.
    std::ofstream(mUser.HostPath(kKPSilentConnectMarkerName), std::ios::binary) << std::string("1\0", 2);
    for (const Case& c : cases) {
        // Removes the previous body, so that the row without a list really requests a file that is
        // not there.
        std::filesystem::remove(mSite.HostPath("zums2_swapmoot/velmoid_crcs.txt"));
        if (c.list) ServeList(*c.list);
        sKPWebHost host;
        ASSERT_TRUE(KPParseWebHost(c.host, host)) << c.name;
        FakeMainMenu menu({true, false}, Items());
        // Start reports true even for checks that fail, because the failure arrives later as an
        // event.
        EXPECT_TRUE(Synch(menu, host, marker)) << c.name;
        EXPECT_EQ(menu.events, c.events) << c.name;
        for (const sKPItemRecord& item : menu.items) {
            EXPECT_EQ(item.webStatus, "{18,18}") << c.name;
            EXPECT_FALSE(item.listedOnWeb) << c.name;
        }
    }
    // Without a host nothing is asked and nothing starts.
    FakeMainMenu menu({true, true}, Items());
    // The marker also suppresses the question. With it gone, asked staying 0 can only come from
    // the missing host, and the answer {true, true} would have written a new marker had it been
    // used.
    std::filesystem::remove(mUser.HostPath(kKPSilentConnectMarkerName));
    EXPECT_FALSE(Synch(menu, std::nullopt, marker));
    EXPECT_EQ(menu.asked, 0);
    EXPECT_FALSE(std::filesystem::exists(mUser.HostPath(kKPSilentConnectMarkerName)));
}

}  // namespace
