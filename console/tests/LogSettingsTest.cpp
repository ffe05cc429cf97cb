/*
 * Runs small log-settings scripts through the real loader and checks which configuration calls
 * reach the log service. Run writes the script to a temporary file and loads it; the commands act
 * on a fake service registered with the framework, which turns calls into short strings such as
 * "flush r 3". The tests compare that list in order, so it shows both what was called and in which
 * sequence. A second fake stands in for the log-window service and is registered just in the test
 * that needs it.
 */
#include "console/NQLogSettings.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/IKRLogWindowService.h"
#include "framework/log/KRLog.h"
#include "framework/log/KRLogWindowReporter.h"
#include "platform/Environment.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A log service that records the configuration calls it receives.
class FakeLog final : public cKRSystemService, public cIKRLogService {
public:
    // The service registers under the real log service's id, so code that looks that service up
    // gets this fake.
    FakeLog() : cKRSystemService(cIKRLogService::kServiceID, 8999999) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRLogService::kIID) return KRAnswerInterface<cIKRLogService>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    // Both counting calls go to cKRSystemService, so the object has one reference count whichever
    // of its two bases it is used through.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    const char* GetLevelName(int32_t level) override { return KRLogLevelName(level); }
    int32_t GetLevelFromName(const char* text) override { return KRLogLevelFromName(text); }
    void AddPreset(const char* name, const char*) override { Add("preset", name); }
    void AddFormatter(const char* name) override { Add("formatter", name); }
    void SetFormatterPreset(const char* formatter, int32_t level, const char*) override {
        Add("formatterPreset", formatter, level);
    }
    void SetLevel(int32_t level) override { Add("level", "", level); }
    bool SetFilterGroupLevel(const char* filter, const char*, int32_t level) override {
        Add("filterLevel", filter, level);
        return true;
    }
    cIKRLogFilter* AddFilter(const char* name) override {
        Add("filter", name);
        return nullptr;
    }
    // The pointer is kept without a reference of its own. It serves for comparing identity and is
    // not used to call the reporter.
    bool AddReporter(const char* name, cIKRLogReporter* reporter) override {
        Add("addReporter", name);
        added = reporter;
        return true;
    }
    bool GetReporter(const char* name, cIKRLogReporter** out) override {
        for (const std::string& r : reporters)
            if (r == name) {
                // Any non-null interface will do: the command only asks whether it exists.
                *out = nullptr;
                return true;
            }
        return false;
    }
    // The call is recorded, but the answer is false, as if no reporter of that name had existed.
    bool RemoveReporter(const char* name) override {
        Add("removeReporter", name);
        return false;
    }
    void RemoveAllReporters() override {}
    void SetReporterEnabled(const char* name, bool on) override { Add(on ? "enable" : "disable", name); }
    void SetReporterFilter(const char* name, const char*) override { Add("reporterFilter", name); }
    void SetReporterFormatter(const char* name, const char*) override { Add("reporterFormatter", name); }
    void SetReporterFlushInterval(const char* name, int32_t interval) override { Add("flush", name, interval); }
    void SetReporterSynch(const char* name, bool synch) override { Add("synch", name, synch); }
    bool SetReporterGroupLevel(const char* name, const char*, int32_t level) override {
        Add("reporterLevel", name, level);
        return true;
    }
    bool AddStreamReporter(const char*, cIKROStream*) override { return false; }
    // Remembering the name lets GetReporter report it as present afterwards, which the
    // duplicate-name test depends on. Both switches are packed into one number: append counts 2
    // and openOnFirst counts 1, so append alone gives 2 and both together give 3.
    bool AddFileReporter(const char* name, const char* path, bool append, bool openOnFirst) override {
        reporters.push_back(name);
        Add("file", std::string(name) + " " + path, append * 2 + openOnFirst);
        return true;
    }
    void MakeTimestampedFileName(cIKRString&) override {}
    void WriteConfig(cIKROStream*) override {}
    void EnumGroupNames(void*, tKRLogGroupCallback) override {}
    void SetFrameNumber(int32_t) override {}
    bool IsEnabled(const char*, int32_t) override { return false; }
    void Log(const char*, int32_t, const char*, int32_t, const char*, va_list*) override {}
    void UpdateReporters() override {}

    // A negative value means that there is no number to show, so the entry ends after the name. An
    // empty name still leaves its separator: Add("level", "", 3) gives "level  3" with two spaces.
    void Add(const char* what, const std::string& name, int32_t value = -1) {
        calls.push_back(std::string(what) + " " + name + (value >= 0 ? " " + std::to_string(value) : ""));
    }
    std::vector<std::string> calls;
    std::vector<std::string> reporters;
    cIKRLogReporter* added = nullptr;

private:
    // The private destructor keeps the fake off the stack and out of plain delete; its lifetime
    // ends through reference counting.
    ~FakeLog() override = default;
};

// A log-window service that makes plain window reporters and writes down their names.
class FakeLogWindows final : public cKRSystemService, public cIKRLogWindowService {
public:
    FakeLogWindows() : cKRSystemService(cIKRLogWindowService::kServiceID, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRLogWindowService::kIID) return KRAnswerInterface<cIKRLogWindowService>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    // The reference added here belongs to the caller. The member last stays a plain pointer, kept
    // so that a test can compare it with what AddReporter received.
    bool CreateReporter(const char* name, cIKRLogReporter** out) override {
        made.emplace_back(name);
        last = new cKRLogWindowReporter(name);
        *out = last;
        (*out)->AddRef();
        return true;
    }
    std::vector<std::string> made;
    cIKRLogReporter* last = nullptr;

private:
    ~FakeLogWindows() override = default;
};

// Each test gets a framework with a fresh FakeLog, so its call list starts empty. The member log
// is a plain pointer for reading the results.
class LogSettings : public FrameWorkFixture {
protected:
    void SetUp() override {
        // The base fixture has to run first because the lines below already use mFrameWork.
        FrameWorkFixture::SetUp();
        mFrameWork->SetCommandLineText("program");
        log = new FakeLog;
        mFrameWork->AddSystemService(log);
    }
    void Run(const std::string& script) {
        // The stream is a temporary destroyed at the end of this statement, which flushes and
        // closes the file before the loader opens it.
        std::ofstream(temp.HostPath("LogSettings.cheat")) << script;
        NQLoadLogSettingsFile(temp.Program("LogSettings.cheat").c_str());
    }
    TempFolder temp;
    FakeLog* log = nullptr;
};

TEST_F(LogSettings, SecondLogFileOfTheSameNameChangesNothing) {
    const std::string host = temp.HostPath("a.log");
    Run("logFile app " + host + " -openOnFirstEntry 1\nlogFile app other.log -append 1\n");
    // This is an assertion that stops the test, because the next check reads the first element.
    // The second logFile line finds "app" already present and adds no call.
    ASSERT_EQ(log->calls.size(), 1u);
    // A host absolute path is used in its drive form, not put inside the logs folder.
    EXPECT_EQ(log->calls[0], "file app " + temp.Program("a.log") + " 1");
}

// The calls come in a fixed order, not in script order: the first line names -enabled last yet
// records "disable" first, and the second names it first yet records "enable" last. The flush
// interval 2.6 arrives as 3, so it is rounded rather than cut off to 2.
TEST_F(LogSettings, ReporterPropertiesDisableFirstAndEnableLast) {
    Run("logReporterProp r -formatter f -enabled 0\nlogReporterProp r -enabled 1 -synch 1 -flush 2.6 -filter x\n");
    EXPECT_EQ(log->calls, (std::vector<std::string>{"disable r", "reporterFormatter r", "reporterFilter r",
                                                    "flush r 3", "synch r 1", "enable r"}));
}

// An unknown level ends the file; lines before it stay in effect.
TEST_F(LogSettings, UnknownLevelStopsTheFileAfterEarlierLines) {
    TempFolder out;
    // Debug output is directed to a file here so that the error text can be read back below.
    platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", out.HostPath("o.txt").c_str());
    cBQDebugMessage::SetDebugLevel(2);
    // Capturing stderr keeps the expected error message out of the test program's own output.
    testing::internal::CaptureStderr();
    Run("logFilter first\nlogFilterLevel first grp BOGUS\nlogFilter second\n");
    testing::internal::GetCapturedStderr();
    // The variable and the debug level are process-wide state, so both are put back before the
    // checks and cannot affect later tests.
    platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", nullptr);
    cBQDebugMessage::SetDebugLevel(0);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"filter first"}));
    std::stringstream text;
    text << std::ifstream(out.HostPath("o.txt")).rdbuf();
    EXPECT_NE(text.str().find("unknown log level BOGUS"), std::string::npos) << text.str();
}

TEST_F(LogSettings, LevelsAndPresetsReachTheService) {
    Run("logServiceLevel WARNING\nlogReporterLevel r g DEBUG\nlogFormatter f\nlogFormatterPreset f p ERROR\n"
        "logPreset p \"%L %m\"\nlogWindow w\n");
    // The names WARNING, DEBUG and ERROR arrive as 3, 6 and 2. The logWindow line leaves no entry
    // because no log-window service is registered in this test.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"level  3", "reporterLevel r 6", "formatter f",
                                                    "formatterPreset f 2", "preset p"}));
}

// With a log-window service the reporter of that name is replaced by a new window reporter.
TEST_F(LogSettings, LogWindowMakesItsReporterThroughTheWindowService) {
    FakeLogWindows* windows = new FakeLogWindows;
    mFrameWork->AddSystemService(windows);
    Run("logWindow w\n");
    EXPECT_EQ(windows->made, (std::vector<std::string>{"w"}));
    // The add follows even though the fake's RemoveReporter answered false, so a missing old
    // reporter does not stop the new one.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"removeReporter w", "addReporter w"}));
    // Both pointers start as null, so without this check the comparison below would also pass when
    // no reporter was made at all.
    ASSERT_NE(windows->last, nullptr);
    EXPECT_EQ(log->added, windows->last);
}

}  // namespace
