/*
 * Exercises cBQHTTPMessage together with the free functions for method names, header names and
 * unique files. Most tests are tables of input and expected result: each row gets its own message,
 * so no header or body carries over, and SCOPED_TRACE names the row that failed. The unique file
 * test puts a fixed clock in place of the real one for its duration. The body test writes to the
 * temp directory and follows the file until its message is gone.
 */
#include "content/net/BQHTTPMessage.h"

#include "framework/files/KRFileSystem.h"
#include "platform/FileIO.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Messages are destroyed through Release only.
struct MessageRef {
    cBQHTTPMessage* message = new cBQHTTPMessage;
    // Takes the one reference that the destructor gives back. A copied MessageRef would give back
    // a reference it never took, so each test keeps its own in place.
    MessageRef() { message->AddRef(); }
    ~MessageRef() { message->Release(); }
    cBQHTTPMessage* operator->() const { return message; }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Method lookup is case-sensitive and returns 0 for an unknown name, so "get" gives 0. The last
// method is 10 and header names run from 1 to 54; an index outside the table gives nullptr.
TEST(HTTPMessageTest, NameTables) {
    EXPECT_EQ(HTTPMethodFromName("PATCH", -1), 8u);
    EXPECT_EQ(HTTPMethodFromName("get", -1), 0u);
    // The second argument limits how much of the name is read, and -1 reads it whole. With 3,
    // "GETX" is read as "GET" and gives 2; with 2, "GET" is only "GE" and gives 0.
    EXPECT_EQ(HTTPMethodFromName("GETX", 3), 2u);
    EXPECT_EQ(HTTPMethodFromName("GET", 2), 0u);
    EXPECT_STREQ(HTTPMethodName(10), "UNLINK");
    EXPECT_EQ(HTTPMethodName(11), nullptr);
    EXPECT_EQ(HTTPHeaderName(0), nullptr);
    EXPECT_EQ(HTTPHeaderName(55), nullptr);
    EXPECT_STREQ(HTTPHeaderName(50), "URI");
    EXPECT_STREQ(HTTPHeaderName(1), "Cache-Control");
    EXPECT_STREQ(HTTPHeaderName(54), "Cookie");
}

TEST(HTTPMessageTest, SplitsHeadTexts) {
    const struct {
        const char* text;
        Headers expected;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n",
         {{"HTTP/1.1 200 OK", ""}, {"Content-Length", "5"}}},
        // A continuation joins its value directly, without the line end and its blanks.
        {"X-Long: one\r\n \t two\r\nNext: n\r\n", {{"X-Long", "onetwo"}, {"Next", "n"}}},
        // Only the first colon separates; later ones are value bytes.
        {"Location: http://h:80/x\n", {{"Location", "http://h:80/x"}}},
        // An empty value stays, unless it is the last line and has no line end.
        {"Empty:\r\nA: b\r\n", {{"Empty", ""}, {"A", "b"}}},
        {"A: b\r\nEmpty:", {{"A", "b"}}},
        {"A: b", {{"A", "b"}}},
        {"\r\n\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MessageRef message;
        // The status line counts as an entry too: it has no colon, so it becomes a name with an
        // empty value, and the first row yields 2.
        EXPECT_EQ(message->ParseHeaders(c.text), int32_t(c.expected.size()));
        EXPECT_EQ(message->GetHeaders(), c.expected);
    }
}

TEST(HTTPMessageTest, StatusAndVersion) {
    const struct {
        std::string line;
        int32_t status, major, minor;
    } cases[] = {
        {"HTTP/1.0 302 Found", 302, 1, 0},
        {"HTTP/1.1 404", 404, 1, 1},
        {"HTTP/1.1 404x Odd", 404, 1, 1},
        {"HTTP/1.1 x12", 0, 1, 1},
        {"HTTP/1.1", 0, 1, 1},
        {"HTTP/x.1 200", 200, 0, 1},
        {"HTT 200", 200, 0, 0},
        {"HTTP/1.1 200 " + std::string(380, 'a'), 0, 1, 1},
    };
    // The status is read up to the first character that is not a digit, so "404x" still gives 404.
    // A version part that is no number reads as 0. The last row is 393 characters long: its status
    // comes out as 0 while its version is still 1.1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        MessageRef message;
        message->ParseHeaders(c.line + "\r\nLocation: /x\r\n\r\n");
        EXPECT_EQ(message->GetStatusCode(), c.status);
        // GetVersion succeeds even for "HTT 200", which has no version. Starting at -1 proves that
        // the zeros were written by the call.
        int32_t major = -1, minor = -1;
        EXPECT_TRUE(message->GetVersion(&major, &minor));
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
    MessageRef empty;
    EXPECT_EQ(empty->GetStatusCode(), 0);
}

TEST(HTTPMessageTest, FindsAndRemovesHeadersByIndex) {
    MessageRef message;
    message->ParseHeaders("Content-Length: 1\r\nX: y\r\ncontent-length: 2\r\n");
    std::string value = "old";
    // The index counts only headers of the same name, in any case: index 1 skips the first
    // Content-Length and does not count X.
    EXPECT_TRUE(message->FindHeader("content-length", &value, 1));
    EXPECT_EQ(value, "2");
    EXPECT_TRUE(message->GetHeader(kHTTPHeaderContentLength, &value, 0));
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(message->GetHeader(55, &value, 0));
    // Removing occurrence 0 moves the later one down, so the value "2" is now found at index 0 and
    // index 1 finds nothing.
    EXPECT_TRUE(message->RemoveHeader(kHTTPHeaderContentLength, 0));
    value = "old";
    EXPECT_FALSE(message->FindHeader("Content-Length", &value, 1));
    // A miss empties the output string instead of leaving the old value in it.
    EXPECT_EQ(value, "");
    EXPECT_TRUE(message->FindHeader("Content-Length", &value, 0));
    EXPECT_EQ(value, "2");
    EXPECT_FALSE(message->RemoveHeader(kHTTPHeaderHost, 0));
}

TEST(HTTPMessageTest, ComposesRequestHeadsByteForByte) {
    const struct {
        const char* method;
        const char* url;
        Headers extra;
        const char* head;
    } cases[] = {
        {"GET", "http://h/a/b.txt?x=1", {}, "GET /a/b.txt?x=1 HTTP/1.1\r\nHost: h\r\n\r\n"},
        {"OPTIONS", "http://h/a", {}, "OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n"},
        {"HEAD", "http://h/p;k?q#f", {}, "HEAD /p;k?q#f HTTP/1.1\r\nHost: h\r\n\r\n"},
        // A port other than the scheme's default stays in the Host header.
        {"GET", "http://127.0.0.1:8080/x", {}, "GET /x HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n"},
        {"GET", "http://h:80/x", {}, "GET /x HTTP/1.1\r\nHost: h\r\n\r\n"},
        {"GET", "https://h:443/", {}, "GET / HTTP/1.1\r\nHost: h\r\n\r\n"},
        // A caller's host header in any case suppresses ours.
        {"POST", "http://h/form", {{"hOsT", "other"}, {"Content-Length", "0"}},
         "POST /form HTTP/1.1\r\nhOsT: other\r\nContent-Length: 0\r\n\r\n"},
    };
    // OPTIONS asks for "*" whatever the path of its URL, and a fragment stays in the request
    // target. Port 443 is dropped from Host for https just as 80 is for http.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        MessageRef message;
        message->SetMethod(c.method);
        message->SetURL(cKRString(c.url));
        // Added headers must come out in the order and spelling given here, since the whole head
        // is compared.
        for (const auto& [name, value] : c.extra) message->AddHeader(name, value);
        EXPECT_TRUE(message->ComposeRequestHead());
        EXPECT_EQ(message->GetHead(), c.head);
    }
    MessageRef unknown;
    // Lower-case "get" is no known method, so composing fails, and a failure must leave the
    // earlier head as it was.
    unknown->SetMethod("get");
    unknown->SetHead("kept");
    EXPECT_FALSE(unknown->ComposeRequestHead());
    EXPECT_EQ(unknown->GetHead(), "kept");
}

TEST(HTTPMessageTest, UniqueFileCountsDownPastTakenNames) {
    TempFolder folder;
    // The directory needs its closing backslash: the file name is appended directly, and the check
    // below cuts off exactly this length.
    cKRString directory((folder.Program() + "\\").c_str());
    // The clock stands still; the names of its second and the one before are taken.
    constexpr int64_t kNow = 1'700'000'000;
    // Resetting the clock in a destructor also covers a failing ASSERT, which returns from the
    // test early.
    struct StillClock {
        StillClock() { SetUniqueFileClock([] { return kNow; }); }
        ~StillClock() { SetUniqueFileClock(nullptr); }
    } still;
    // Takes 1699999999.bin and 1700000000.bin, so counting down from the clock's second first
    // finds 1699999998 free.
    for (int64_t n = kNow - 1; n <= kNow; ++n) {
        platform::FileHandle file;
        uint32_t error = 0;
        ASSERT_TRUE(file.Open(folder.Program(std::to_string(n) + ".bin"), platform::kAccessWrite, 0,
                              platform::kCreateNew, error));
    }
    cKRString path;
    ASSERT_TRUE(CreateUniqueFile(path, ".bin", directory));
    std::string name(path.View().substr(directory.Length()));
    EXPECT_EQ(name, "1699999998.bin");
    platform::FileInfo info;
    EXPECT_TRUE(platform::QueryFileInfo(path.View(), info));
    EXPECT_EQ(info.size, 0u);

    // With a folder that does not exist no name can be created, and the path left from the success
    // above must be emptied.
    cKRString missing("Z:\\no\\such\\folder\\");
    EXPECT_FALSE(CreateUniqueFile(path, nullptr, missing));
    EXPECT_TRUE(path.IsEmpty());
}

TEST(HTTPMessageTest, BodyFileLivesAsLongAsTheMessage) {
    const struct {
        const char* url;
        const char* extension;
    } cases[] = {
        {"http://h/list.txt", ".txt"},
        {"http://h/list", ".tmp"},
        {"http://h/d.ir/list", ".tmp"},
        // A path that would lead the file elsewhere keeps the plain extension.
        {"http://h/a.x\\..\\..\\evil", ".tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Declared outside the inner scope so that the file can be looked up after the message is
        // released.
        std::string path;
        {
            MessageRef message;
            message->SetURL(cKRString(c.url));
            EXPECT_FALSE(message->SaveBodyToFile());  // nothing to save yet
            message->Body() = "body bytes";
            ASSERT_TRUE(message->SaveBodyToFile());
            EXPECT_TRUE(message->IsBodyInFile());
            // Saving again once the body is in its file succeeds too.
            EXPECT_TRUE(message->SaveBodyToFile());
            // From here on GetBody returns the path of the file, no longer the bytes.
            path = message->GetBody();
            cKRString temp;
            ASSERT_TRUE(KRGetTempDirectory(temp));
            // The path must start with the temp directory and hold no further backslash, so the
            // file lies directly in it.
            EXPECT_EQ(path.substr(0, temp.Length()), temp.ToStdString());
            EXPECT_EQ(path.find('\\', temp.Length()), std::string::npos);
            // Each expected extension has four characters. A dot in a directory name, as in
            // "d.ir", does not count as one.
            EXPECT_EQ(path.substr(path.size() - 4), c.extension);
            platform::FileInfo info;
            ASSERT_TRUE(platform::QueryFileInfo(path, info));
            EXPECT_EQ(info.size, 10u);
        }
        platform::FileInfo info;
        // Leaving the scope released the message, and its file went with it.
        EXPECT_FALSE(platform::QueryFileInfo(path, info));
    }
}

}  // namespace
