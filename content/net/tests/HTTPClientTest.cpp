#include "content/net/BQConnectionManager.h"
#include "content/net/BQHTTPClient.h"

#include "content/net/tests/HTTPTestServer.h"
#include "content/net/tests/PythonHTTPServer.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "platform/Drives.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace std::string_literals;

namespace {

// What a completed request looked like when the listener heard of it.
struct Done {
    int32_t id = 0;
    int32_t status = -1;
    int32_t attempts = 0;
    int32_t percent = 0;
    int32_t userValue = 0;
    int32_t bodyBytesReceived = 0;
    int32_t bodyBytesSent = 0;
    uint32_t success = 0;
    bool bodyInFile = false;
    std::string body;  // the bytes, read from the file when spilled
    std::string bodyPath;
    uint32_t bodyFileMode = 0;
    std::string url, initialUrl;
    int32_t redirects = 0;
    std::thread::id thread;
};

class HTTPListener : public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRMessageTarget2::kIID) return false;
        *out = static_cast<cIKRMessageTarget2*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mReferences; }
    uint32_t Release() override { return --mReferences; }  // lives on the test's stack
    uint32_t References() const { return mReferences.load(); }
    bool DoMessage(cIKRMessage2* message) override {
        if (message->GetType() == cBQHTTPClient::kMessageProgress) {
            cBQHTTPProgressRecord* progress = cBQHTTPClient::ProgressOf(message);
            std::lock_guard<std::mutex> lock(mMutex);
            if (progress) mProgress.push_back(progress->percent);
            return true;
        }
        if (message->GetType() != cBQHTTPClient::kMessageRequestDone) return false;
        cBQHTTPRequestRecord* record = cBQHTTPClient::RecordOf(message);
        Done done;
        done.id = record->id;
        done.status = record->status;
        done.attempts = record->attempts;
        done.percent = record->percent;
        done.userValue = record->userValue;
        done.bodyBytesReceived = record->bodyBytesReceived;
        done.bodyBytesSent = record->bodyBytesSent;
        done.success = message->GetData2();
        done.thread = std::this_thread::get_id();
        if (cBQHTTPMessage* response = record->response) {
            done.bodyInFile = response->IsBodyInFile();
            if (done.bodyInFile) {
                std::string host;
                platform::HostPathFromProgramPath(response->GetBody(), host);
                done.bodyPath = host;
                done.body = testsupport::ReadHostFile(host);
                struct stat st {};
                if (stat(host.c_str(), &st) == 0) done.bodyFileMode = st.st_mode & 0777;
            } else {
                done.body = response->GetBody();
            }
            done.url = response->GetURL().ToStdString();
            done.initialUrl = response->GetInitialURL().ToStdString();
            done.redirects = response->GetRedirects();
        }
        std::lock_guard<std::mutex> lock(mMutex);
        mDone.push_back(done);
        mChanged.notify_all();
        return true;
    }
    bool WaitFor(size_t count, int seconds = 20) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(seconds), [&] { return mDone.size() >= count; });
    }
    std::vector<Done> All() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mDone;
    }
    std::vector<int32_t> Progress() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mProgress;
    }

private:
    std::atomic<uint32_t> mReferences{0};
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Done> mDone;
    std::vector<int32_t> mProgress;
};

// A framework with the connection manager, a client listening, and a private folder for
// spilled bodies.
class HTTPClientTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        auto* manager = new cBQConnectionManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(manager));
        manager->Init();
        mClient = new cBQHTTPClient;
        mClient->AddRef();
        mClient->Init();
        mClient->SetTimeout(10);
        mClient->SetListener(&mListener);
        mClient->SetBodyFileDirectory(cKRString((mFolder.Program() + "\\").c_str()));
    }
    void TearDown() override {
        mClient->Shutdown();
        mClient->Release();
        // A worker that has just emptied the queue may still hold the client for a moment;
        // its last release lets go of the listener, which must happen before the fixture goes.
        EXPECT_TRUE(testsupport::WaitUntil([this] { return mListener.References() == 0; }))
            << "the client let go of its listener";
        FrameWorkFixture::TearDown();
    }
    // Gets one URL and waits for its completion.
    Done Fetch(const std::string& url) {
        size_t before = mListener.All().size();
        EXPECT_NE(mClient->Get(cKRString(url.c_str()), 7), 0);
        EXPECT_TRUE(mListener.WaitFor(before + 1));
        std::vector<Done> all = mListener.All();
        return all.size() > before ? all[before] : Done{};
    }

    TempFolder mFolder;
    HTTPListener mListener;
    cBQHTTPClient* mClient = nullptr;
};

TEST_F(HTTPClientTest, RefusesWhatCannotBeSent) {
    EXPECT_EQ(mClient->Get(cKRString(""), 0), 0);
    EXPECT_EQ(mClient->Request(kHTTPMethodPatch, cKRString("http://127.0.0.1/"), nullptr, false, nullptr, 0, 0), 0);
    EXPECT_EQ(mClient->Request(kHTTPMethodPut, cKRString("http://127.0.0.1/"), nullptr, false, nullptr, 0, 0), 0);
    Done done = Fetch("https://127.0.0.1:1/list.txt");
    EXPECT_EQ(done.status, kHTTPStatusNoSocket);
    EXPECT_EQ(done.success, 0u);
}

// Each answer's status and body as the client gives them back.
TEST_F(HTTPClientTest, ResponsesGiveTheirStatusAndBody) {
    struct Case {
        const char* name;
        std::string reply;
        bool close;
        const char* method;
        int32_t status;
        std::string body;
    };
    const Case cases[] = {
        {"length", LengthReply("hello"), false, "GET", kHTTPStatusSuccess, "hello"},
        {"over-long body is cut", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", true, "GET", 0, "abc"},
        {"1.0 close without length reads to the end", "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nuntil close", true,
         "GET", 0, "until close"},
        {"HEAD has no body", "HTTP/1.0 200 OK\r\nConnection: close\r\nContent-Length: 9\r\n\r\n", true, "HEAD", 0, ""},
        {"Keep-Alive without length has no body", "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\n\r\n", false, "GET", 0,
         ""},
        {"chunked with trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n",
         false, "GET", 0, "hello"},
        {"chunks joined", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
         false, "GET", 0, "abcde"},
        {"304", LengthReply("", "304 Not Modified"), false, "GET", kHTTPStatusServerError, ""},
        {"401", LengthReply("no", "401 Unauthorized"), false, "GET", kHTTPStatusUnauthorized, "no"},
        {"404", LengthReply("gone", "404 Not Found"), false, "GET", kHTTPStatusServerError, "gone"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", true, "GET", kHTTPStatusTransferFailed,
         ""},
        {"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFF\r\nabc", false, "GET",
         kHTTPStatusTransferFailed, ""},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, "GET",
         kHTTPStatusTransferFailed, ""},
        {"interim answers come before the final one",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\n" + LengthReply("final"), false,
         "GET", kHTTPStatusSuccess, "final"},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde", true,
         "GET", kHTTPStatusTransferFailed, ""},
        {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabc", false,
         "GET", kHTTPStatusSuccess, "abc"},
        {"coding names ignore case", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         true, "GET", kHTTPStatusSuccess, "hello"},
        {"a zero byte in a header name", "HTTP/1.1 200 OK\r\nContent-Length\0: 2\r\n\r\nok"s, true, "GET",
         kHTTPStatusTransferFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](const std::string&, int) { return ScriptedServer::Reply{c.reply, c.close}; });
        size_t before = mListener.All().size();
        uint32_t method = HTTPMethodFromName(c.method, -1);
        ASSERT_NE(mClient->Request(method, cKRString(server.Url("/list.txt").c_str()), nullptr, false, nullptr, 0, 3), 0);
        ASSERT_TRUE(mListener.WaitFor(before + 1));
        Done done = mListener.All()[before];
        EXPECT_EQ(done.status, c.status);
        EXPECT_EQ(done.success, c.status == 0 ? 1u : 0u);
        EXPECT_EQ(done.body, c.body);
        EXPECT_EQ(done.percent, 100);
        EXPECT_EQ(done.userValue, 3);
        EXPECT_NE(done.thread, std::this_thread::get_id());
        mClient->Shutdown();  // drop the kept connection before the next server
        mClient->Init();
    }
}

TEST_F(HTTPClientTest, KeepAliveReusesOneConnection) {
    // The first answer waits until both requests are queued, so that one worker runs both.
    std::atomic<bool> bothQueued{false};
    ScriptedServer server([&](const std::string&, int i) {
        while (!bothQueued.load()) std::this_thread::yield();
        return ScriptedServer::Reply{LengthReply(i ? "two" : "one")};
    });
    int32_t first = mClient->Get(cKRString(server.Url("/a").c_str()), 0);
    int32_t second = mClient->Get(cKRString(server.Url("/b").c_str()), 0);
    bothQueued = true;
    EXPECT_EQ(second, first + 1);
    ASSERT_TRUE(mListener.WaitFor(2));
    EXPECT_EQ(mListener.All()[0].body, "one");
    EXPECT_EQ(mListener.All()[1].body, "two");
    EXPECT_EQ(server.Accepted(), 1);
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].rfind("GET /b HTTP/1.1\r\n", 0), 0u) << requests[1];
    EXPECT_NE(requests[1].find("Host: 127.0.0.1:" + std::to_string(server.Port())), std::string::npos);
}

TEST_F(HTTPClientTest, RedirectsFollowTheSameHostUpToTheLimit) {
    ScriptedServer server([](const std::string& head, int) {
        if (head.rfind("GET /new ", 0) == 0) return ScriptedServer::Reply{LengthReply("moved here")};
        if (head.rfind("GET /loop ", 0) == 0)
            return ScriptedServer::Reply{"HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"};
        return ScriptedServer::Reply{"HTTP/1.1 302 Found\r\nLocation: /new\r\nContent-Length: 0\r\n\r\n"};
    });
    Done moved = Fetch(server.Url("/old"));
    EXPECT_EQ(moved.status, kHTTPStatusSuccess);
    EXPECT_EQ(moved.body, "moved here");
    EXPECT_EQ(moved.url, server.Url("/new"));
    EXPECT_EQ(moved.initialUrl, server.Url("/old"));
    EXPECT_EQ(moved.redirects, 1);
    EXPECT_EQ(moved.attempts, 2);

    Done loop = Fetch(server.Url("/loop"));
    EXPECT_EQ(loop.status, kHTTPStatusServerError);
    EXPECT_EQ(loop.redirects, cBQHTTPClient::kMaxRedirects);
}

// Another host or port is followed too, but what identifies the caller to the first server
// (its credentials, cookies and host name) does not go along.
TEST_F(HTTPClientTest, RedirectsToAnotherHostCarryNoCredentials) {
    ScriptedServer other([](const std::string&, int) { return ScriptedServer::Reply{LengthReply("elsewhere")}; });
    const std::string otherAuthority = "127.0.0.1:" + std::to_string(other.Port());
    ScriptedServer server([&](const std::string& head, int) {
        std::string location = "http://" + otherAuthority + "/landing";
        if (head.rfind("GET /secure ", 0) == 0) location = "https://127.0.0.1:1/x";
        if (head.rfind("GET /same ", 0) == 0) location = "/here";
        if (head.rfind("GET /here ", 0) == 0) return ScriptedServer::Reply{LengthReply("here")};
        if (head.rfind("GET /netpath ", 0) == 0) location = "//" + otherAuthority + "/landing";
        return ScriptedServer::Reply{"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n"};
    });
    const cBQHTTPMessage::tHeader secrets[] = {{"Authorization", "Basic dXNlcjpzZWNyZXQ="}, {"Cookie", "session=42"}};
    auto fetchWithSecrets = [&](const std::string& url) {
        size_t before = mListener.All().size();
        EXPECT_NE(mClient->Request(kHTTPMethodGet, cKRString(url.c_str()), nullptr, false, secrets, 2, 0), 0);
        EXPECT_TRUE(mListener.WaitFor(before + 1));
        std::vector<Done> all = mListener.All();
        return all.size() > before ? all[before] : Done{};
    };

    Done away = fetchWithSecrets(server.Url("/away"));
    EXPECT_EQ(away.status, kHTTPStatusSuccess);
    EXPECT_EQ(away.body, "elsewhere");
    EXPECT_EQ(away.redirects, 1);
    ASSERT_EQ(other.Requests().size(), 1u);
    const std::string landed = other.Requests()[0];
    EXPECT_EQ(landed.find("Authorization"), std::string::npos) << landed;
    EXPECT_EQ(landed.find("Cookie"), std::string::npos) << landed;
    EXPECT_NE(landed.find("Host: " + otherAuthority + "\r\n"), std::string::npos) << landed;

    Done same = fetchWithSecrets(server.Url("/same"));
    EXPECT_EQ(same.body, "here");
    const std::string kept = server.Requests().back();
    EXPECT_NE(kept.find("Authorization: Basic dXNlcjpzZWNyZXQ="), std::string::npos) << "the same host keeps them";
    EXPECT_NE(kept.find("Cookie: session=42"), std::string::npos) << kept;

    // A reference without a scheme takes the user of the first URL unless it is dropped.
    std::string withUser = server.Url("/netpath");
    withUser.insert(withUser.find("//") + 2, "user:secret@");
    Done netpath = fetchWithSecrets(withUser);
    EXPECT_EQ(netpath.body, "elsewhere");
    EXPECT_EQ(netpath.url, "http://" + otherAuthority + "/landing");

    Done secure = fetchWithSecrets(server.Url("/secure"));
    EXPECT_EQ(secure.status, kHTTPStatusNoSocket) << "https has no transport here";
}

// Bytes a server sends beyond its answer are no answer to the next request. The first body
// is longer than the head's read, so that its reader takes no byte past it; the first answer
// waits until both requests are queued, so that one worker runs both.
TEST_F(HTTPClientTest, AKeptConnectionWithUnreadBytesIsNotReused) {
    const std::string first(3000, '1');
    std::atomic<bool> bothQueued{false};
    ScriptedServer server([&](const std::string&, int i) {
        if (i > 0) return ScriptedServer::Reply{LengthReply("two")};
        while (!bothQueued.load()) std::this_thread::yield();
        return ScriptedServer::Reply{LengthReply(first) + LengthReply("stale")};
    });
    ASSERT_NE(mClient->Get(cKRString(server.Url("/a").c_str()), 0), 0);
    ASSERT_NE(mClient->Get(cKRString(server.Url("/b").c_str()), 0), 0);
    bothQueued = true;
    ASSERT_TRUE(mListener.WaitFor(2));
    EXPECT_EQ(mListener.All()[0].body, first);
    Done second = mListener.All()[1];
    EXPECT_EQ(second.body, "two");
    EXPECT_EQ(second.attempts, 1);
    EXPECT_EQ(server.Accepted(), 2);
}

// Every body byte counts, however many writes the body takes. The server reads no body
// until the socket's one-second send time-out has cut the client's first write short; the
// request's own time-out is raised by then, so the request goes on.
TEST_F(HTTPClientTest, BodyBytesSentCountEveryWrite) {
    constexpr auto kStallMs = std::chrono::milliseconds(1500);
    mClient->SetTimeout(1);
    ScriptedServer server([](const std::string&, int) { return ScriptedServer::Reply{LengthReply("stored")}; },
                          [&] {
                              mClient->SetTimeout(30);
                              std::this_thread::sleep_for(kStallMs);
                          });
    const std::string body(3 * 1024 * 1024 + 17, 'b');
    const std::string length = std::to_string(body.size());
    const cBQHTTPMessage::tHeader headers[] = {{"Content-Length", length}};
    for (uint32_t method : {uint32_t(kHTTPMethodPost), uint32_t(kHTTPMethodPut)}) {
        SCOPED_TRACE(HTTPMethodName(method));
        size_t before = mListener.All().size();
        cKRString text(body.c_str());
        ASSERT_NE(mClient->Request(method, cKRString(server.Url("/upload").c_str()), &text, false, headers, 1, 0), 0);
        ASSERT_TRUE(mListener.WaitFor(before + 1));
        Done done = mListener.All()[before];
        EXPECT_EQ(done.status, kHTTPStatusSuccess);
        EXPECT_EQ(done.body, "stored");
        EXPECT_EQ(done.bodyBytesSent, int32_t(body.size()));
    }
    EXPECT_EQ(server.BodyBytes(), 2 * body.size());
}

TEST_F(HTTPClientTest, EarlyClosesAreRetriedTwiceAfterAn11Answer) {
    ScriptedServer server([](const std::string&, int) { return ScriptedServer::Reply{"", true}; });
    Done done = Fetch(server.Url("/a"));
    EXPECT_EQ(done.status, kHTTPStatusTransferFailed);
    EXPECT_EQ(done.attempts, 3);
    EXPECT_EQ(server.Accepted(), 3);
}

TEST_F(HTTPClientTest, NoRetryAfterAn10Answer) {
    // The first answer waits until both requests are queued, so that one worker runs both.
    std::atomic<bool> bothQueued{false};
    ScriptedServer server([&](const std::string&, int i) {
        if (i == 0) {
            while (!bothQueued.load()) std::this_thread::yield();
            return ScriptedServer::Reply{LengthReply("old", "200 OK", "HTTP/1.0"), true};
        }
        return ScriptedServer::Reply{"", true};
    });
    ASSERT_NE(mClient->Get(cKRString(server.Url("/a").c_str()), 0), 0);
    ASSERT_NE(mClient->Get(cKRString(server.Url("/b").c_str()), 0), 0);
    bothQueued = true;
    ASSERT_TRUE(mListener.WaitFor(2));
    EXPECT_EQ(mListener.All()[0].status, kHTTPStatusSuccess);
    Done done = mListener.All()[1];
    EXPECT_EQ(done.status, kHTTPStatusTransferFailed);
    EXPECT_EQ(done.attempts, 1);
    EXPECT_EQ(server.Accepted(), 2);
}

TEST_F(HTTPClientTest, LargeBodiesSpillIntoAPrivateFile) {
    std::string large(20000, 'x');
    for (size_t i = 0; i < large.size(); ++i) large[i] = char('a' + i % 26);
    ScriptedServer server([&](const std::string& head, int) {
        return ScriptedServer::Reply{LengthReply(head.find("/small") != std::string::npos ? std::string(10000, 's') : large)};
    });
    Done small = Fetch(server.Url("/small.txt"));
    EXPECT_FALSE(small.bodyInFile);
    EXPECT_EQ(small.body.size(), 10000u);

    Done spilled = Fetch(server.Url("/list.txt"));
    ASSERT_TRUE(spilled.bodyInFile);
    EXPECT_EQ(spilled.body, large);
    EXPECT_EQ(spilled.bodyBytesReceived, 20000);
    EXPECT_EQ(spilled.bodyPath.rfind(mFolder.Host() + "/", 0), 0u) << spilled.bodyPath;
    EXPECT_EQ(spilled.bodyPath.substr(spilled.bodyPath.size() - 8), ".txt.tmp");
    EXPECT_EQ(spilled.bodyFileMode, 0600u);
    mClient->Shutdown();
    struct stat st {};
    EXPECT_EQ(stat(spilled.bodyPath.c_str(), &st), -1) << "the file goes with the response";
}

// A request that takes at most 20,000 body bytes: a larger body, announced or not, ends it
// with its own status and no file in the body folder, whether it was spilled or not; a body
// of exactly the limit arrives.
TEST_F(HTTPClientTest, ABodyOverTheRequestsLimitFailsAndLeavesNoFile) {
    constexpr int64_t kLimit = 20000;
    const std::string chunk = "2710\r\n" + std::string(10000, 'c') + "\r\n";
    struct Case {
        const char* name;
        std::string reply;
        int32_t status;
        size_t bodyBytes;
    };
    const Case cases[] = {
        {"announced one byte over", LengthReply(std::string(kLimit + 1, 'a')), kHTTPStatusBodyTooLarge, 0},
        {"announced far over, body never sent", "HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\nabc",
         kHTTPStatusBodyTooLarge, 0},
        {"until close, over", "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + std::string(2 * kLimit, 'u'),
         kHTTPStatusBodyTooLarge, 0},
        {"chunked, over", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk + chunk + chunk + "0\r\n\r\n",
         kHTTPStatusBodyTooLarge, 0},
        {"announced, exactly the limit", LengthReply(std::string(kLimit, 'e')), kHTTPStatusSuccess, size_t(kLimit)},
        {"until close, exactly the limit", "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + std::string(kLimit, 'u'),
         kHTTPStatusSuccess, size_t(kLimit)},
        {"chunked, exactly the limit",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk + chunk + "0\r\n\r\n", kHTTPStatusSuccess,
         size_t(kLimit)},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](const std::string&, int) { return ScriptedServer::Reply{c.reply, true}; });
        const size_t before = mListener.All().size();
        ASSERT_NE(mClient->Get(cKRString(server.Url("/velmoid_crcs.txt").c_str()), 7, kLimit), 0) << c.name;
        ASSERT_TRUE(mListener.WaitFor(before + 1)) << c.name;
        const Done done = mListener.All()[before];
        EXPECT_EQ(done.status, c.status) << c.name;
        EXPECT_EQ(done.attempts, 1) << c.name;
        EXPECT_EQ(done.body.size(), c.bodyBytes) << c.name;
        if (c.status != kHTTPStatusSuccess) {
            EXPECT_FALSE(done.bodyInFile) << c.name;
            EXPECT_TRUE(std::filesystem::is_empty(mFolder.Host())) << c.name << ": a body file was left";
        }
    }
}

TEST_F(HTTPClientTest, ProgressOfAnnouncedBody) {
    ScriptedServer server([](const std::string&, int) { return ScriptedServer::Reply{LengthReply(std::string(300000, 'p'))}; });
    EXPECT_EQ(Fetch(server.Url("/big")).status, kHTTPStatusSuccess);
    std::vector<int32_t> progress = mListener.Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i] - progress[i - 1], 10);
}

TEST_F(HTTPClientTest, StallEndsWithTheTimeOut) {
    mClient->SetTimeout(1);
    ScriptedServer server([](const std::string&, int) { return ScriptedServer::Reply{"", false, true}; });
    Done done = Fetch(server.Url("/slow"));
    EXPECT_EQ(done.status, kHTTPStatusTimedOut);
}

TEST_F(HTTPClientTest, HostileHeadFailsCleanly) {
    std::string flood = "HTTP/1.1 200 OK\r\n";
    while (flood.size() < 10 * 1024 * 1024) flood += "X-Filler: 0123456789abcdef0123456789abcdef\r\n";
    ScriptedServer server([&](const std::string&, int) { return ScriptedServer::Reply{flood, true}; });
    Done done = Fetch(server.Url("/a"));
    EXPECT_EQ(done.status, kHTTPStatusTransferFailed);
    EXPECT_EQ(done.attempts, 1) << "a broken server is not asked again";
    EXPECT_LT(mClient->GetTotalBytesReceived(), 4u * 1024 * 1024);
}

TEST_F(HTTPClientTest, ShutdownWithARequestInFlightReportsNothing) {
    std::atomic<bool> seen{false};
    ScriptedServer server([&](const std::string&, int) {
        seen = true;
        return ScriptedServer::Reply{"", false, true};
    });
    ASSERT_NE(mClient->Get(cKRString(server.Url("/slow").c_str()), 0), 0);
    while (!seen.load()) std::this_thread::yield();
    mClient->Shutdown();
    EXPECT_TRUE(mListener.All().empty());
}

TEST(HTTPRedactionTest, CredentialsNeverReachATrace) {
    std::string text =
        "GET / HTTP/1.1\r\nauthorization: Basic dXNlcjpzZWNyZXQ=\r\nProxy-Authorization: x\r\n"
        "Location: http://user:secret@host/path\r\n\r\n";
    std::string shown = RedactHTTPCredentials(text);
    EXPECT_EQ(shown.find("dXNlcjpzZWNyZXQ="), std::string::npos) << shown;
    EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    EXPECT_NE(shown.find("authorization: [redacted]\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("http://user:[redacted]@host/path"), std::string::npos) << shown;
    EXPECT_EQ(RedactHTTPCredentials("GET /a:b@c HTTP/1.1"), "GET /a:b@c HTTP/1.1");
}

}  // namespace

namespace {

TEST_F(HTTPClientTest, DownloadsFromPythonHttpServerByteForByte) {
    TempFolder site;
    std::string small = "checksum list\n0123456789abcdef  a.package\n";
    std::string large(300000, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = char((i * 7919u) >> 3);
    std::ofstream(site.HostPath("list.txt"), std::ios::binary) << small;
    std::ofstream(site.HostPath("big.bin"), std::ios::binary).write(large.data(), std::streamsize(large.size()));
    PythonServer server(site.Host());
    ASSERT_TRUE(server.WaitReady());

    Done text = Fetch(server.Url("list.txt"));
    EXPECT_EQ(text.status, kHTTPStatusSuccess);
    EXPECT_FALSE(text.bodyInFile);
    EXPECT_EQ(text.body, small);
    Done binary = Fetch(server.Url("big.bin"));
    EXPECT_EQ(binary.status, kHTTPStatusSuccess);
    EXPECT_TRUE(binary.bodyInFile);
    EXPECT_TRUE(binary.body == large) << "sizes " << binary.body.size() << " and " << large.size();
    EXPECT_EQ(Fetch(server.Url("missing.txt")).status, kHTTPStatusServerError);
}

}  // namespace
