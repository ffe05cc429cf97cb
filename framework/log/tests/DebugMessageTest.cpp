/*
 * Follows a debug message from its creation through Log or Emit to where it ends up: standard
 * error and an optional file without a framework, the framework's streams with one, or a running
 * log service instead of those streams. The debug level decides whether some messages are printed
 * and whether a dialog asks for abort, retry or ignore. The environment variables, the kept level
 * and the framework pointer belong to the whole process, so the fixtures reset them around a test.
 * Scripted message boxes supply the dialog answers in order.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLogService.h"
#include "framework/log/tests/LogTestSupport.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Every test starts without framework, with the three variables unset and the kept debug
// level at 2, and leaves things so.
class DebugMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A framework left by another test would take the output and supply its own debug level,
        // so the test body is not run in that case.
        ASSERT_EQ(KRGetFrameWork(), nullptr);
        ClearVariables();
        cBQDebugMessage::SetDebugLevel(2);
    }
    void TearDown() override {
        ClearVariables();
        cBQDebugMessage::SetDebugLevel(0);
    }
    static void ClearVariables() {
        for (const char* name : {"BQSTD_OUTPUT_FILE_PATH", "BQSTD_OUTPUT_PREFIX", "KRFRAMEWORK_DEBUG_LEVEL"})
            platform::SetEnvironmentValue(name, nullptr);
    }
    TempFolder temp;
};

TEST_F(DebugMessageTest, FlagsOfEveryLevel) {
    // The high four bits of an entry repeat the level, as in 0x56 for level 5. Levels wrap at 16:
    // level 16 has the flags of level 0, and -1 becomes 15.
    const uint32_t expected[16] = {0x0B, 0x1B, 0x2B, 0x3A, 0x46, 0x56, 0x6B, 0x7E,
                                   0x8A, 0x9A, 0xAA, 0xBA, 0xCA, 0xDA, 0xEA, 0xFA};
    for (int32_t level = 0; level < 16; ++level) {
        EXPECT_EQ(cBQDebugMessage(level, "a.cpp", 1).GetFlags(), expected[level]) << level;
        EXPECT_EQ(cBQDebugMessage(level + 16, "a.cpp", 1).GetFlags(), expected[level]) << level + 16;
    }
    EXPECT_EQ(cBQDebugMessage(-1, "a.cpp", 1).GetLevel(), 15);
}

TEST_F(DebugMessageTest, LogWithoutFrameworkGoesToDebuggerAndFile) {
    const std::string file = temp.HostPath("debug.txt");
    platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", file.c_str());
    platform::SetEnvironmentValue("BQSTD_OUTPUT_PREFIX", "[p] ");
    testing::internal::CaptureStderr();
    cBQDebugMessage(8, "src/a.cpp", 12).Log("KRPersist", kKRLogError, "value %d", 5);
    cBQDebugMessage(8, "src/a.cpp", 13).Log("KRPersist", kKRLogError, "again");
    // Nothing is added after a message, so two of them run together. The prefix goes to the file
    // alone, where it is written before both messages.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/a.cpp (12): value 5src/a.cpp (13): again");
    EXPECT_EQ(testsupport::ReadHostFile(file), "[p] src/a.cpp (12): value 5[p] src/a.cpp (13): again");

    // A long prefix is cut to 127 bytes; a path of 512 bytes or more is not used.
    std::remove(file.c_str());
    platform::SetEnvironmentValue("BQSTD_OUTPUT_PREFIX", std::string(200, 'x').c_str());
    testing::internal::CaptureStderr();
    cBQDebugMessage(8, nullptr, 0).Log("G", kKRLogError, "t");
    EXPECT_EQ(testsupport::ReadHostFile(file), std::string(127, 'x') + "t");  // no path: the text alone
    // The 512 added characters reach the limit by themselves, however short the folder's path is.
    // The message still goes to standard error, and the file keeps its old content.
    platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", (file + std::string(512, 'y')).c_str());
    cBQDebugMessage(8, "b.cpp", 1).Log("G", kKRLogError, "u");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testsupport::ReadHostFile(file), std::string(127, 'x') + "t");
}

TEST_F(DebugMessageTest, LongTextIsCutTo1023Bytes) {
    testing::internal::CaptureStderr();
    cBQDebugMessage(8, "p.cpp", 3).Log("G", kKRLogError, "%s", std::string(2000, 'z').c_str());
    const std::string out = testing::internal::GetCapturedStderr();
    // The limit covers the location as well: "p.cpp (3): " takes 11 bytes, which leaves 1012 for
    // the text.
    EXPECT_EQ(out.size(), 1023u);
    EXPECT_EQ(out.substr(0, 13), "p.cpp (3): zz");
}

TEST_F(DebugMessageTest, DebugLevelGatesPrintingAndTheDialog) {
    platform::ScriptedMessageBoxes boxes;
    cBQDebugMessage::SetDebugLevel(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cBQDebugMessage(0, "a.cpp", 5).Emit("silent "), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Level 1 from the environment: prints, no dialog.
    platform::SetEnvironmentValue("KRFRAMEWORK_DEBUG_LEVEL", "1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(cBQDebugMessage(0, "a.cpp", 5).Emit("printed "), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a.cpp (5): printed ");
    // The value read from the environment has become the kept level. That is why 1 is still
    // reported further down, after the variable has changed to 2.
    EXPECT_EQ(cBQDebugMessage::GetDebugLevel(), 1);
    EXPECT_EQ(boxes.Count(), 0u);

    // The value 2 in the environment leaves the kept level alone.
    platform::SetEnvironmentValue("KRFRAMEWORK_DEBUG_LEVEL", "2");
    testing::internal::CaptureStderr();
    cBQDebugMessage(4, "a.cpp", 5).Emit("info\n");  // level 4: no location
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "info\n");
    EXPECT_EQ(cBQDebugMessage::GetDebugLevel(), 1);
    EXPECT_EQ(boxes.Count(), 0u);
}

// Without a log service a trace is formatted and printed only when debug output was asked
// for; errors, warnings and information always print.
TEST_F(DebugMessageTest, TraceBelowTheDebugLevelIsNeverFormatted) {
    struct Case {
        int32_t debugLevel, messageLevel, logLevel;
        const char* printed;
    };
    const Case cases[] = {
        {0, 5, kKRLogDebug, ""},
        {0, 4, -1, ""},  // message level 4 logs at the debug level
        {0, 8, kKRLogError, "a.cpp (7): n=7"},
        {0, 8, kKRLogWarning, "a.cpp (7): n=7"},
        {0, 5, kKRLogInfo, "a.cpp (7): n=7"},
        {0, 8, -1, "a.cpp (7): n=7"},  // no log level of its own: printed as before
        {1, 5, kKRLogDebug, "a.cpp (7): n=7"},
        {2, 4, -1, "a.cpp (7): n=7"},
    };
    for (const Case& c : cases) {
        cBQDebugMessage::SetDebugLevel(c.debugLevel);
        // The counter is static and keeps growing, so the test compares its difference: 1 for a
        // printed row and 0 for a dropped one. Empty output alone would not show that the
        // formatting work was skipped too.
        const uint64_t formatted = cBQDebugMessage::GetFormatCount();
        testing::internal::CaptureStderr();
        cBQDebugMessage(c.messageLevel, "a.cpp", 7).Log("KPAppFW", c.logLevel, "n=%d", 7);
        const std::string out = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(testing::Message() << "debug level " << c.debugLevel << ", message level " << c.messageLevel
                                        << ", log level " << c.logLevel);
        EXPECT_EQ(out, c.printed);
        EXPECT_EQ(cBQDebugMessage::GetFormatCount() - formatted, *c.printed ? 1u : 0u);
    }

    // The environment's level asks for traces as it does for Emit.
    cBQDebugMessage::SetDebugLevel(0);
    // The kept level is 0, which would drop this trace as in the first row of the table, so the
    // output can come only from the variable.
    platform::SetEnvironmentValue("KRFRAMEWORK_DEBUG_LEVEL", "1");
    testing::internal::CaptureStderr();
    cBQDebugMessage(5, "a.cpp", 7).Log("KPAppFW", kKRLogDebug, "n=%d", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a.cpp (7): n=7");
}

TEST_F(DebugMessageTest, DialogAnswersAndIgnoreSilencesTheMessage) {
    // SetUp left the debug level at 2, so these messages ask for an answer. The three answers are
    // used in order: Abort gives kBreak, Retry gives kContinue and Ignore gives kIgnore.
    platform::ScriptedMessageBoxes boxes{platform::IDABORT, platform::IDRETRY, platform::IDIGNORE};
    testing::internal::CaptureStderr();
    EXPECT_EQ(cBQDebugMessage(2, "src/a.cpp", 12).Emit("boom "), cBQDebugMessage::kBreak);
    EXPECT_EQ(cBQDebugMessage(2, "src/a.cpp", 12).Emit("boom "), cBQDebugMessage::kContinue);
    // A named object is needed here because the Ignore answer is remembered in the message itself.
    // The temporaries above are new objects, so the second one asks again although its file, line
    // and text are the same.
    cBQDebugMessage ignored(6, "src/a.cpp", 12);
    EXPECT_EQ(ignored.Emit("boom "), cBQDebugMessage::kIgnore);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/a.cpp (12): boom src/a.cpp (12): boom src/a.cpp (12): boom ");

    testing::internal::CaptureStderr();
    // The ignored message now answers kContinue without printing or asking; the box count stays at
    // the three scripted answers.
    EXPECT_EQ(ignored.Emit("boom "), cBQDebugMessage::kContinue);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(boxes.Count(), 3u);

    const platform::MessageBoxRequest request = boxes.Requests()[0];
    // The message text is placed straight before "Failed", so the space between them comes from
    // the caller's "boom ".
    EXPECT_EQ(request.text,
              "boom Failed in src/a.cpp at line 12\nAbort to break, Retry to continue, Ignore to remove assert");
    EXPECT_EQ(request.caption.rfind("Assert failed - ", 0), 0u) << request.caption;
    EXPECT_NE(request.caption.find("(process id: "), std::string::npos);
    EXPECT_EQ(request.flags, platform::MB_ABORTRETRYIGNORE | platform::MB_DEFBUTTON2 | platform::MB_ICONWARNING |
                                 platform::MB_TASKMODAL | platform::MB_TOPMOST);
}

TEST_F(DebugMessageTest, AssertDialogAlone) {
    platform::ScriptedMessageBoxes boxes{platform::IDOK, platform::IDIGNORE};
    EXPECT_EQ(KRAssertDialog(0, "x ", nullptr, 0), cBQDebugMessage::kBreak);  // any other answer breaks
    EXPECT_EQ(KRAssertDialog(0, "x ", nullptr, 0), cBQDebugMessage::kIgnore);
    // With a null file the "in ... at line ..." part is left out altogether.
    EXPECT_EQ(boxes.Requests()[0].text, "x Failed\nAbort to break, Retry to continue, Ignore to remove assert");
}

TEST_F(DebugMessageTest, AssertionIgnoredOnceStaysSilent) {
    // The message lives per call site for the whole run: only the first run of this test
    // (of several with --gtest_repeat) sees the dialog.
    static bool firstRun = true;
    const size_t expected = firstRun ? 1 : 0;
    firstRun = false;
    platform::ScriptedMessageBoxes boxes{platform::IDIGNORE};
    testing::internal::CaptureStderr();
    int evaluations = 0;
    // The loop passes one call site three times, so the Ignore answer from the first pass silences
    // the other two. The condition is still evaluated in silenced passes: evaluations goes 1, 2,
    // 3, and the next assertion relies on that. If it failed in the first run, it would ask for a
    // second dialog and upset the count.
    for (int i = 0; i < 3; ++i) KR_ASSERT(++evaluations < 0);
    KR_ASSERT(evaluations == 3);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes.Count(), expected);
    size_t prints = 0;
    // Counts how often the failed condition's text was printed, moving one character past a match
    // before searching on.
    for (size_t at = out.find("Assertion (++evaluations < 0) "); at != std::string::npos;
         at = out.find("Assertion (++evaluations < 0) ", at + 1))
        ++prints;
    EXPECT_EQ(prints, expected) << out;
}

// With a framework: its debug level and its standard streams; with a running log service:
// the service.
class DebugMessageFrameWorkTest : public DebugMessageTest {
protected:
    void SetUp() override {
        // Must come first, because the base class requires that no framework is set yet.
        DebugMessageTest::SetUp();
        framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        first = new CaptureStream();
        second = new CaptureStream();
        framework->SetStream(0, static_cast<cIKROStream*>(first.Get()));
        framework->SetStream(1, static_cast<cIKROStream*>(second.Get()));
    }
    void TearDown() override {
        // Only tests that called StartLogService have a service. It leaves the framework before it
        // is shut down, and Release gives back the reference taken in StartLogService. The global
        // pointer is then cleared before the framework is deleted, so it does not point to a dead
        // object.
        if (service) {
            framework->RemoveSystemService(service);
            service->Shutdown();
            service->Release();
        }
        KRClearFrameWork();
        delete framework;
        DebugMessageTest::TearDown();
    }
    // A running log service whose "Out" reporter prints group, level and message.
    void StartLogService() {
        service = new cKRLogService();
        // The fixture's own reference keeps the service alive after the framework lets go of it,
        // so TearDown can still shut it down.
        service->AddRef();
        ASSERT_TRUE(framework->AddSystemService(service));
        service->SetServiceRunning(true);
        log = new CaptureStream();
        ASSERT_TRUE(service->AddStreamReporter("Out", log));
        service->AddPreset("Plain", "%G|%L|%M\n");
        service->SetFormatterPreset("Out", kKRLogAll, "Plain");
        // Opens the reporter to groups that have no level of their own, so tests can log under new
        // group names without further setup.
        service->SetReporterGroupLevel("Out", "NoGroup", kKRLogAll);
    }

    cKRFrameWork* framework = nullptr;
    cKRLogService* service = nullptr;
    cKRAutoRef<CaptureStream> first, second, log;
};

TEST_F(DebugMessageFrameWorkTest, PrintsToTheFrameworkStreams) {
    platform::ScriptedMessageBoxes boxes;
    cBQDebugMessage(8, "a.cpp", 3).Log("G", kKRLogError, "eight");
    cBQDebugMessage(4, "a.cpp", 4).Log("G", kKRLogInfo, "four");  // location even without bit 3
    // The message level picks the stream: level 8 goes to stream 1 and level 4 to stream 0.
    EXPECT_EQ(second->Text(), "a.cpp (3): eight");
    EXPECT_EQ(first->Text(), "a.cpp (4): four");

    // The kept level is still 2 from SetUp, so the silence and the reported 0 show that the
    // framework's level is the one used while a framework is set.
    framework->SetDebugLevel(0);
    EXPECT_EQ(cBQDebugMessage(0, "a.cpp", 5).Emit("quiet"), 0);
    EXPECT_EQ(cBQDebugMessage::GetDebugLevel(), 0);
    framework->SetDebugLevel(2);
    EXPECT_EQ(cBQDebugMessage(0, "a.cpp", 5).Emit("loud "), 0);  // the default answer: Retry
    EXPECT_EQ(second->Text(), "a.cpp (3): eighta.cpp (5): loud ");
    // The quiet message asked nothing, so the single box belongs to "loud ".
    EXPECT_EQ(boxes.Count(), 1u);
}

// Counts the assertion dialog's two announcements.
class DialogListener : public cIKRWinMessageReceiver {
public:
    // The listener lives on the test's stack, so the reference calls return a fixed 1 and Release
    // deletes nothing.
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cKRMessage* record) override {
        types.push_back(record->type);
        return true;
    }
    std::vector<uint32_t> types;
};

TEST_F(DebugMessageFrameWorkTest, DialogIsAnnouncedOnTheMessageServer) {
    cKRAutoRef<cKRMessageServer> server(new cKRMessageServer());
    ASSERT_TRUE(framework->AddSystemService(server));
    DialogListener listener;
    server->AddListener(&listener, kKRMsgAssertDialogOpening);
    server->AddListener(&listener, kKRMsgAssertDialogClosed);
    platform::ScriptedMessageBoxes boxes{platform::IDRETRY};
    EXPECT_EQ(KRFrameworkAssertDialog(framework, "t", "a.cpp", 1), 0);
    // The order matters as well as the count: the opening message has to arrive before the closed
    // one.
    EXPECT_EQ(listener.types, (std::vector<uint32_t>{kKRMsgAssertDialogOpening, kKRMsgAssertDialogClosed}));
    // Both registrations end before the listener goes out of scope, so the server does not keep a
    // pointer to a dead stack object.
    server->RemoveListener(&listener, kKRMsgAssertDialogOpening);
    server->RemoveListener(&listener, kKRMsgAssertDialogClosed);
    framework->RemoveSystemService(server);
}

TEST_F(DebugMessageFrameWorkTest, RunningLogServiceTakesTheMessages) {
    StartLogService();
    platform::ScriptedMessageBoxes boxes{platform::IDRETRY};
    cBQDebugMessage(8, "a.cpp", 3).Log("KRPersist", kKRLogWarning, "n=%d", 4);
    // Without a log level the message level decides: 5 becomes INFO, while 8 stays at -1, for
    // which the formatter has no text, so this message leaves no trace in the expected output.
    cBQDebugMessage(8, "a.cpp", 3).Log("Mapped", -1, "stays -1");     // no level of its own: empty text
    cBQDebugMessage(5, "a.cpp", 3).Log("Mapped", -1, "five is info");
    // Emit has no group or log level argument; the service receives the text under group ASSERT at
    // level ERROR. The trailing space is kept, which is why the expected line ends in a space and
    // a line feed.
    cBQDebugMessage(2, "a.cpp", 3).Emit("failed ");                  // ASSERT at ERROR
    EXPECT_EQ(log->Text(), "KRPersist|WARNING|n=4\nMapped|INFO|five is info\nASSERT|ERROR|failed \n");
    EXPECT_EQ(first->Text(), "");
    EXPECT_EQ(second->Text(), "");
    EXPECT_EQ(boxes.Count(), 1u);  // the service takes the text, the dialog still shows

    // A service that does not run is passed by.
    service->SetServiceRunning(false);
    cBQDebugMessage(8, "a.cpp", 9).Log("KRPersist", kKRLogError, "printed");
    EXPECT_EQ(second->Text(), "a.cpp (9): printed");
}

}  // namespace
