/*
 * Runs the web check against servers on the loopback address and looks at what its target
 * receives, on which thread and with which result. Run starts a check and dispatches the message
 * server on the test's own thread until the target holds a result. On the way the connected
 * message makes the target start the download, and the finished download is read into its checksum
 * set. The target lives on the stack, so Run detaches the check from it before returning.
 */
#include "app/ui/KPWebCheck.h"

#include "app/ui/KPChecksumList.h"
#include "content/net/BQConnectionManager.h"
#include "content/net/tests/PythonHTTPServer.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/text/KRMessage2.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The main menu's part, reduced: what arrives, on which thread; a connection starts the
// download and a finished download is read into the set.
class MainThreadTarget : public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRMessageTarget2::kIID) return false;
        *out = static_cast<cIKRMessageTarget2*>(this);
        AddRef();
        return true;
    }
    // The count is kept so that a test can see that no reference is left over at the end.
    uint32_t AddRef() override { return ++mReferences; }
    uint32_t Release() override { return --mReferences; }  // lives on the test's stack
    bool DoMessage(cIKRMessage2* message) override {
        types.push_back(message->GetType());
        // Once a message has come on another thread the flag stays false, whatever follows.
        onMainThread = onMainThread && std::this_thread::get_id() == mMainThread;
        // A connection alone sets no result, so Run goes on waiting; the other two messages set it
        // and end the wait.
        switch (message->GetType()) {
        case cKPWebCheck::kMessageConnected: check->StartDownload(); break;
        case cKPWebCheck::kMessageNoConnection: result = ~0u; break;
        case cKPWebCheck::kMessageDownloadDone: result = cKPWebCheck::ReadDownload(message, set); break;
        }
        return true;
    }

    // Borrowed from Run, which sets it before the start and clears it after detaching.
    cKPWebCheck* check = nullptr;
    cKPChecksumSet set;
    std::optional<uint32_t> result;  // ~0u: no connection
    std::vector<uint32_t> types;
    bool onMainThread = true;
    std::atomic<uint32_t> mReferences{0};

private:
    // Taken when the target is made, so a target must be constructed on the thread that dispatches
    // the messages.
    std::thread::id mMainThread = std::this_thread::get_id();
};

constexpr uint32_t kNoConnection = ~0u;

class WebCheckTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        auto* manager = new cBQConnectionManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(manager));
        manager->Init();
        mServer = static_cast<cKRMessageServer2*>(static_cast<cIKRSystemService*>(cKRMessageServer2::Create()));
    }
    void TearDown() override {
        mServer.Reset();
        FrameWorkFixture::TearDown();
    }
    // Runs one check against the host text and ticks the message server (bounded) until
    // the target has its result.
    void Run(const std::string& hostText, MainThreadTarget& target) {
        sKPWebHost host;
        ASSERT_TRUE(KPParseWebHost(hostText, host)) << hostText;
        cKRAutoRef<cKPWebCheck> check;
        check.Adopt(cKPWebCheck::Create(mServer.Get(), &target, host));
        // This must come before Start, because the connected message uses the pointer to begin the
        // download.
        target.check = check.Get();
        ASSERT_TRUE(check->Start());
        // Dispatching here is what brings the messages to the test's thread; without it no result
        // would arrive.
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            mServer->DispatchPostedMessages();
            return target.result.has_value();
        })) << hostText;
        // Reached after a timeout too, since the expectation above does not return; a late message
        // then has no target to go to.
        check->Detach();
        target.check = nullptr;
    }

    cKRAutoRef<cKRMessageServer2> mServer;
};

std::string Checksum(int i) {
    // Two halves of 16 hexadecimal digits and the closing zero make 33 characters. For 1 the text
    // is 000000005eed0001 followed by 000000009e3779b1.
    char text[33];
    std::snprintf(text, sizeof text, "%016x%016x", 0x5eed0000u + unsigned(i), unsigned(i) * 2654435761u);
    return text;
}

int CountGets(const std::string& log, const std::string& path) {
    std::istringstream lines(log);
    int count = 0;
    // The quote before GET and the space after the path make the match exact, so a longer path
    // that starts the same is not counted.
    for (std::string line; std::getline(lines, line);)
        if (line.find("\"GET " + path + " ") != std::string::npos) ++count;
    return count;
}

TEST_F(WebCheckTest, TheListIsFetchedOnceAndReadOnTheMainThread) {
    // The second list is large enough for the client to spill it into its private file.
    struct Case {
        const char* name;
        int lines;
    };
    // Each line takes 34 bytes and the heading 15, so the lists are 151 and 68015 bytes long.
    const Case cases[] = {{"in memory", 4}, {"spilled to a file", 2000}};
    for (const Case& c : cases) {
        TempFolder site;
        std::filesystem::create_directories(site.HostPath("zums2_swapmoot"));
        std::string list = "VelmorCRCList\r\n";
        // Just the even numbers are listed, so Checksum(1) can be used below as one that must be
        // missing.
        for (int i = 0; i < c.lines; ++i) list += Checksum(2 * i) + "\r\n";
        std::ofstream(site.HostPath("zums2_swapmoot/velmoid_crcs.txt"), std::ios::binary) << list;
        TempFolder logs;
        PythonServer server(site.Host(), logs.HostPath("server.log"));
        ASSERT_TRUE(server.WaitReady());
        MainThreadTarget target;
        Run("127.0.0.1:" + std::to_string(server.Port()), target);
        EXPECT_EQ(target.result, kKPWebCheckSuccess) << c.name;
        EXPECT_EQ(target.set.Size(), size_t(c.lines)) << c.name;
        EXPECT_TRUE(target.set.Contains(Checksum(0))) << c.name;
        EXPECT_FALSE(target.set.Contains(Checksum(1))) << c.name;
        EXPECT_TRUE(target.onMainThread) << c.name;
        EXPECT_EQ(target.types, (std::vector<uint32_t>{cKPWebCheck::kMessageConnected, cKPWebCheck::kMessageDownloadDone}))
            << c.name;
        // After Run the check is detached and released, and each reference it took must have been
        // given back.
        EXPECT_EQ(target.mReferences.load(), 0u) << c.name;
        // The log is polled because the server may write its line later than the client gets the
        // answer.
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            return CountGets(testsupport::ReadHostFile(logs.HostPath("server.log")), std::string(kKPChecksumListPath)) == 1;
        })) << c.name << ": " << testsupport::ReadHostFile(logs.HostPath("server.log"));
    }
}

TEST_F(WebCheckTest, EveryFailureReachesTheMainThreadWithItsCode) {
    struct Case {
        const char* name;
        // An empty string still creates a file, of no length, which is a different case from
        // having no file.
        std::optional<std::string> list;  // nothing: no list on the server
        uint32_t result;
    };
    const Case cases[] = {
        {"first line in other case", "velmorcrclist\n" + Checksum(0) + "\n", kKPWebCheckNotAList},
        {"empty body", "", kKPWebCheckNoBody},
        {"not found", std::nullopt, uint32_t(kHTTPStatusServerError)},
    };
    for (const Case& c : cases) {
        TempFolder site;
        std::filesystem::create_directories(site.HostPath("zums2_swapmoot"));
        if (c.list) std::ofstream(site.HostPath("zums2_swapmoot/velmoid_crcs.txt"), std::ios::binary) << *c.list;
        PythonServer server(site.Host());
        ASSERT_TRUE(server.WaitReady());
        MainThreadTarget target;
        Run("127.0.0.1:" + std::to_string(server.Port()), target);
        EXPECT_EQ(target.result, c.result) << c.name;
        EXPECT_TRUE(target.onMainThread) << c.name;
        EXPECT_EQ(target.set.Size(), 0u) << c.name;
    }
    // A list over its bound is not taken in at all: the request asks for no more.
    {
        TempFolder site;
        std::filesystem::create_directories(site.HostPath("zums2_swapmoot"));
        const std::string path = site.HostPath("zums2_swapmoot/velmoid_crcs.txt");
        std::ofstream(path, std::ios::binary) << "VelmorCRCList\r\n";
        // The heading is valid and the file is one byte over the bound, so its size is the reason
        // for the failure.
        std::filesystem::resize_file(path, kKPChecksumListMaxBytes + 1);
        PythonServer server(site.Host());
        ASSERT_TRUE(server.WaitReady());
        MainThreadTarget target;
        Run("127.0.0.1:" + std::to_string(server.Port()), target);
        EXPECT_EQ(target.result, uint32_t(kHTTPStatusBodyTooLarge));
        EXPECT_EQ(target.set.Size(), 0u);
    }
    // Nobody listens: no connection, and nothing is downloaded.
    {
        ClosedLoopbackPort closed;
        MainThreadTarget target;
        Run("127.0.0.1:" + std::to_string(closed.Port()), target);
        EXPECT_EQ(target.result, kNoConnection);
        // The whole list is compared: neither a connected message nor a finished download may
        // appear.
        EXPECT_EQ(target.types, std::vector<uint32_t>{cKPWebCheck::kMessageNoConnection});
    }
    // A secure host gets the client's answer that it has no secure transport.
    {
        MainThreadTarget target;
        Run("https://127.0.0.1:1", target);
        EXPECT_EQ(target.result, uint32_t(kHTTPStatusNoSocket));
        EXPECT_TRUE(target.onMainThread);
    }
}

TEST_F(WebCheckTest, NothingReachesADetachedTarget) {
    MainThreadTarget target;
    sKPWebHost host;
    ASSERT_TRUE(KPParseWebHost("127.0.0.1:1", host));
    cKRAutoRef<cKPWebCheck> check;
    // The check is not started, so no connection is tried; the messages are handed to it directly.
    check.Adopt(cKPWebCheck::Create(mServer.Get(), &target, host));
    // A notification from a worker, then the target goes before the next tick.
    cKRAutoRef<cIKRMessage2> connected(static_cast<cIKRMessage2*>(new cKRMessage2));
    connected->SetType(cKPWebCheck::kMessageConnected);
    connected->SetData2(uint32_t(0));
    // The message is accepted, but it does not reach the target before the server's next dispatch,
    // which leaves room for the detach in between.
    EXPECT_TRUE(check->DoMessage(connected));
    check->Detach();
    // After the detach a message is still accepted, though it must lead nowhere.
    EXPECT_TRUE(check->DoMessage(connected));
    mServer->DispatchPostedMessages();
    EXPECT_TRUE(target.types.empty());
    // With the target gone, a download is refused as well.
    EXPECT_FALSE(check->StartDownload());
    EXPECT_EQ(target.mReferences.load(), 0u);
}

}  // namespace
