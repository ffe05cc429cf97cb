/*
 * Checks the reporters that carry formatted records out of the log service: to a stream, a file or
 * a window title, and also the output streams that feed writes back into the service as records. A
 * test adds a reporter, gives it a preset and a group level, logs through the service and then
 * looks at what arrived. A reporter whose target fails is switched off, and the service then skips
 * it. The second fixture adds a framework, which the window title and the log streams need to find
 * the main window and the service.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/log/KRLogFileReporter.h"
#include "framework/log/KRLogOStream.h"
#include "framework/log/KRLogService.h"
#include "framework/log/KRLogStreamReporter.h"
#include "framework/log/KRLogWindowReporter.h"
#include "framework/log/tests/LogTestSupport.h"
#include "platform/MessageQueue.h"
#include "platform/WindowTitle.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A service whose reporters print the message alone and take every record.
class LogReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = new cKRLogService();
        // The fixture holds its own reference until TearDown, where Shutdown comes before Release
        // because the object may be gone after the latter.
        service->AddRef();
        service->SetServiceRunning(true);
    }
    void TearDown() override {
        service->Shutdown();
        service->Release();
    }
    // The preset and the group level follow the adding because both calls look the reporter up by
    // name. Without a formatter a reporter takes nothing, so a test that skips this would see no
    // output.
    bool Add(const char* name, cIKRLogReporter* reporter) {
        if (!service->AddReporter(name, reporter)) return false;
        service->SetFormatterPreset(name, kKRLogAll, "MessageOnly");
        service->SetReporterGroupLevel(name, "NoGroup", kKRLogAll);
        return true;
    }
    void Log(const char* message, int32_t level = kKRLogError) {
        service->Log(nullptr, 0, "G", level, message, nullptr);
    }

    cKRLogService* service = nullptr;
};

TEST_F(LogReporterTest, FlushIntervalFlushesFirstAndEveryNth) {
    cKRAutoRef<CaptureStream> stream(new CaptureStream());
    ASSERT_TRUE(service->AddStreamReporter("Out", stream));
    service->SetFormatterPreset("Out", kKRLogAll, "MessageOnly");
    service->SetReporterGroupLevel("Out", "NoGroup", kKRLogAll);
    service->SetReporterFlushInterval("Out", 3);
    std::vector<int> flushedAt;
    // The flush counter is compared around a single write. With an interval of 3 the first write
    // flushes, then two do not, which gives 1, 4 and 7.
    for (int i = 1; i <= 7; ++i) {
        const int before = stream->flushes;
        Log("x");
        if (stream->flushes > before) flushedAt.push_back(i);
    }
    EXPECT_EQ(flushedAt, (std::vector<int>{1, 4, 7}));

    // Intervals below 1 flush every write.
    service->SetReporterFlushInterval("Out", 0);
    const int before = stream->flushes;
    Log("y");
    Log("y");
    EXPECT_EQ(stream->flushes, before + 2);
}

TEST_F(LogReporterTest, FailingStreamDisablesItsReporter) {
    cKRAutoRef<CaptureStream> stream(new CaptureStream());
    ASSERT_TRUE(service->AddStreamReporter("Out", stream));
    service->SetFormatterPreset("Out", kKRLogAll, "MessageOnly");
    service->SetReporterGroupLevel("Out", "NoGroup", kKRLogAll);
    stream->failWrites = true;
    Log("lost");
    cKRAutoRef<cIKRLogReporter> reporter;
    ASSERT_TRUE(service->GetReporter("Out", reporter.Receive()));
    EXPECT_FALSE(reporter->IsEnabled());
    // The stream works again, but the reporter stays off until it is enabled by hand, so "skipped"
    // does not arrive. As it is the service's sole reporter, the service also reports that nobody
    // takes the record.
    stream->failWrites = false;
    Log("skipped");
    EXPECT_EQ(stream->Text(), "");
    EXPECT_FALSE(service->IsEnabled("G", kKRLogError));

    // Without a formatter a reporter takes nothing either.
    service->SetReporterEnabled("Out", true);
    service->SetReporterFormatter("Out", "none");
    EXPECT_FALSE(service->IsEnabled("G", kKRLogError));
}

TEST_F(LogReporterTest, FileReporterOpensOnFirstEntry) {
    TempFolder temp;
    const std::string path = temp.Program("late.log");
    // The last argument delays opening until the first entry, so adding the reporter creates no
    // file.
    cKRAutoRef<cKRLogFileReporter> reporter(new cKRLogFileReporter("Late", path.c_str(), false, true));
    ASSERT_TRUE(Add("Late", reporter));
    EXPECT_FALSE(std::filesystem::exists(temp.HostPath("late.log")));
    Log("first");
    // The line feed from the preset reaches the file as a carriage return and line feed.
    EXPECT_EQ(testsupport::ReadHostFile(temp.HostPath("late.log")), "first\r\n");
    Log("second");
    EXPECT_EQ(testsupport::ReadHostFile(temp.HostPath("late.log")), "first\r\nsecond\r\n");  // flushed each write
}

TEST_F(LogReporterTest, FileReporterCreatesOrAppends) {
    TempFolder temp;
    const std::string host = temp.HostPath("run.log");
    { std::ofstream(host) << "old\n"; }
    // With both flags false the file is opened in the constructor and its old content is dropped,
    // before the reporter is added to a service.
    cKRAutoRef<cKRLogFileReporter> fresh(new cKRLogFileReporter("Fresh", temp.Program("run.log").c_str(), false, false));
    EXPECT_EQ(testsupport::ReadHostFile(host), "");  // made anew at once, in place
    ASSERT_TRUE(Add("Fresh", fresh));
    Log("one");
    EXPECT_EQ(testsupport::ReadHostFile(host), "one\r\n");
    // The service and the test each hold a reference; both are given up before a second reporter
    // opens the same file.
    service->RemoveReporter("Fresh");
    fresh.Reset();

    // The first flag asks for appending, so "one" from the earlier reporter is still there at the
    // end.
    cKRAutoRef<cKRLogFileReporter> appending(new cKRLogFileReporter("More", temp.Program("run.log").c_str(), true, false));
    ASSERT_TRUE(Add("More", appending));
    Log("two");
    appending->Reopen();  // appending with an open stream: nothing changes
    Log("three");
    EXPECT_EQ(testsupport::ReadHostFile(host), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(LogReporterTest, FileThatDoesNotOpenDisablesAtFirstWrite) {
    TempFolder temp;
    const std::string path = temp.Program("missing\\folder\\x.log");
    // The folder does not exist, so opening fails in the constructor. The reporter stays enabled
    // at first, and the failure shows with the first write, which switches it off.
    cKRAutoRef<cKRLogFileReporter> reporter(new cKRLogFileReporter("Bad", path.c_str(), false, false));
    ASSERT_TRUE(Add("Bad", reporter));
    EXPECT_TRUE(reporter->IsEnabled());
    Log("nowhere");
    EXPECT_FALSE(reporter->IsEnabled());
}

TEST_F(LogReporterTest, AddFileReporterByName) {
    TempFolder temp;
    ASSERT_TRUE(service->AddFileReporter("F", temp.Program("f.log").c_str(), false, true));
    service->SetFormatterPreset("F", kKRLogAll, "MessageOnly");
    service->SetReporterGroupLevel("F", "NoGroup", kKRLogAll);
    EXPECT_FALSE(std::filesystem::exists(temp.HostPath("f.log")));
    Log("hello");
    EXPECT_EQ(testsupport::ReadHostFile(temp.HostPath("f.log")), "hello\r\n");
}

// Window-title and log-stream cases need the framework.
class LogFrameWorkTest : public LogReporterTest {
protected:
    void SetUp() override {
        framework = new cKRFrameWork;
        // The framework is in place before the service is made. TearDown goes the other way:
        // service, window and at last the framework, whose global pointer is cleared before the
        // delete.
        KRSetFrameWork(framework);
        LogReporterTest::SetUp();
    }
    void TearDown() override {
        LogReporterTest::TearDown();
        if (window) platform::DestroyWindowHandle(window);
        KRClearFrameWork();
        delete framework;
    }
    cKRFrameWork* framework = nullptr;
    uintptr_t window = 0;
};

// The window is needed just for its title, so its procedure answers 0 to whatever it is sent.
platform::LResult NoProc(platform::WindowHandle, uint32_t, platform::WParam, platform::LParam) { return 0; }

TEST_F(LogFrameWorkTest, WindowReporterShowsOneLineOf80Bytes) {
    cKRAutoRef<cKRLogWindowReporter> reporter(new cKRLogWindowReporter("Title"));
    ASSERT_TRUE(Add("Title", reporter));
    std::string text;
    // One pass adds 10 bytes, and the 100 bytes together are more than a title takes.
    for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + "...\n";  // 100 bytes
    ASSERT_EQ(text.size(), 100u);
    service->Log(nullptr, 0, "G", kKRLogError, text.c_str(), nullptr);  // MessageOnly adds a line feed
    std::string expected = text.substr(0, 80);
    std::replace(expected.begin(), expected.end(), '\n', ' ');
    // No window yet: the title waits.
    EXPECT_EQ(reporter->GetPendingTitle(), expected);

    window = platform::CreateWindowHandle(NoProc);
    framework->SetMainWindow(window);
    // The tick hands the waiting title to the window, which now exists, and empties it. It also
    // sets the frame number.
    service->OnTick(5);
    EXPECT_EQ(platform::GetWindowTitle(window), expected);
    EXPECT_EQ(reporter->GetPendingTitle(), "");
    EXPECT_EQ(service->GetFrameNumber(), 5);
}

TEST_F(LogFrameWorkTest, LogStreamsTurnWritesIntoRecords) {
    cKRAutoRef<cKRLogOStream> out(new cKRLogOStream(false, "StdOut"));
    cKRAutoRef<cKRLogOStream> err(new cKRLogOStream(true, "StdErr"));
    // The service is running but not yet registered with the framework, so the stream cannot find
    // it and the write fails.
    EXPECT_FALSE(out->WriteCString("no service"));

    ASSERT_TRUE(framework->AddSystemService(service));
    cKRAutoRef<CaptureStream> stream(new CaptureStream());
    ASSERT_TRUE(service->AddStreamReporter("Out", stream));
    service->AddPreset("Plain", "%G %L %M|");
    service->SetFormatterPreset("Out", kKRLogAll, "Plain");
    service->SetReporterGroupLevel("Out", "NoGroup", kKRLogAll);
    // The text is logged as it stands: %d is not treated as a format, for which there would be no
    // argument.
    EXPECT_TRUE(out->WriteCString("hello %d"));
    EXPECT_TRUE(err->WriteInt32(42));
    EXPECT_TRUE(out->Flush());
    // The flag given to the constructor selects the level, ALWAYS for false and ERROR for true,
    // and the name becomes the group.
    EXPECT_EQ(stream->Text(), "StdOut ALWAYS hello %d|StdErr ERROR 42|");
    // Undoes the registration before TearDown shuts the service down, while the framework is still
    // alive.
    framework->RemoveSystemService(service);
}

}  // namespace
