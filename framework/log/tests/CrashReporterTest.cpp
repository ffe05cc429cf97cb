/*
 * Checks the crash reporter by crashing on purpose in forked children and by calling its helpers
 * directly. CrashInChild sets up a reporter and two recording listeners in the child, runs the
 * given crash there, and hands the exit status and the text the listeners wrote back to the
 * parent, which then reads the report files from the temporary folder. Parent and child share
 * nothing but that folder, so whatever a test checks about a crash must reach a file or the exit
 * status. The remaining tests run in the test process and cover signal actions, exception codes
 * and the hex dump.
 */
#include "framework/log/KRCrashReporter.h"

#include "framework/com/KRUnknownBase.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes through a null pointer; the sanitizer's null check is off here so the write
// reaches the hardware.
constexpr int kNullWriteLine = __LINE__ + 3;
[[gnu::noipa, gnu::no_sanitize("undefined")]] void CrashByNullWrite(volatile int* target) {
    asm volatile("" ::: "memory");
    *target = 1;  // the faulting write
}

// Records each message it hears as "<tag>:<type>" lines on a descriptor; a faulting one
// crashes on the first message.
class RecordingListener final : public cIKRMessageTarget2 {
public:
    RecordingListener(int fd, char tag, bool faults) : mFd(fd), mTag(tag), mFaults(faults) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mCount; }
    // Reaching zero deletes nothing: the listeners are static objects, so the count is only
    // bookkeeping.
    uint32_t Release() override { return --mCount; }
    bool DoMessage(cIKRMessage2* message) override {
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%c:%08X\n", mTag, message->GetType());
        // Written straight to the descriptor, not through a stdio buffer, so the line is already
        // in the file if the next statement faults. A short write counts as failure.
        if (write(mFd, line, size_t(n)) != n) return false;
        if (mFaults) CrashByNullWrite(nullptr);
        // Only listener B adds the line, so it still appears when A is the faulting one.
        if (message->GetType() == cKRCrashReporter::kMessageExtraAfterHeader && mTag == 'B')
            cKRCrashReporter::GetCurrent()->WriteExtraLine("extra line from a listener");
        return true;
    }

private:
    // Borrowed from the child, which leaves it open until the process ends.
    int mFd;
    char mTag;
    bool mFaults;
    uint32_t mCount = 0;
};

// Lists the .txt files directly inside the reports folder, in no particular order. The folder must
// exist, since this directory_iterator constructor throws otherwise.
std::vector<fs::path> Reports(const TempFolder& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder.HostPath("reports")))
        if (entry.path().extension() == ".txt") found.push_back(entry.path());
    return found;
}

// Runs the crash in a child with a reporter writing into the folder and two listeners
// (the first faulting when asked); returns the child's exit status and the heard messages.
template <typename Crash>
int CrashInChild(const TempFolder& folder, bool faultingListener, Crash crash, std::string& heard) {
    // Kept beside the reports folder, not in it, so that Reports doesn't count this .txt file as a
    // report.
    const std::string heardPath = folder.HostPath("heard.txt");
    pid_t child = fork();
    if (child == 0) {
        const int fd = open(heardPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Static, so the listeners outlive this block's scope. They are constructed only in the
        // child, and the parent's copy of the function never initialises them.
        static RecordingListener first(fd, 'A', faultingListener);
        static RecordingListener second(fd, 'B', false);
        // Never deleted, because the destructor would end its role as current reporter before the
        // crash.
        auto* reporter = new cKRCrashReporter;
        reporter->SetFolder(cKRString(folder.Program("reports").c_str()));
        reporter->SetBaseNames(cKRString("Crash Report"), cKRString("Crash Dump"));
        // The order of adding matters: the expected text has A ahead of B for every message.
        reporter->AddListener(&first);
        reporter->AddListener(&second);
        crash();
        // Reached only if the crash returns; status 0 then fails the tests' check for 255. _exit
        // also keeps the child from running the exit handlers inherited from the test process.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    heard = testsupport::ReadHostFile(heardPath);
    // A child killed by a signal gives 1000 plus its number, for example 1011 for signal 11, which
    // can't be mistaken for an exit status of 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST(CrashReporter, NullWriteLeavesTheReportTellsListenersAndEndsWith255) {
    TempFolder folder;
    std::string heard;
    EXPECT_EQ(CrashInChild(folder, false, [] { CrashByNullWrite(nullptr); }, heard), 255);
    // The messages don't come in numeric order: the one ending in D3 is last, after D4 and D5.
    // Both listeners hear a message before the next one is sent.
    EXPECT_EQ(heard,
              "A:0B627AD2\nB:0B627AD2\nA:0B627AD4\nB:0B627AD4\nA:0B627AD5\nB:0B627AD5\n"
              "A:0B627AD3\nB:0B627AD3\n");

    const std::vector<fs::path> reports = Reports(folder);
    // ASSERT stops the test here, as reports[0] is read below.
    ASSERT_EQ(reports.size(), 1u);
    const std::string name = reports[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(Crash Report \d{4}\.\d\d\.\d\d \d\d\.\d\d\.\d\d\.txt)"))) << name;
    const std::string report = testsupport::ReadHostFile(reports[0].string());
    // Each text is searched for on its own, so their order isn't checked. The bracketed code is
    // the same 32 bits read as signed: 0xC0000005 is 3221225477, less 4294967296 gives
    // -1073741819. kNullWriteLine is counted from its own definition, so the write must stay
    // exactly three lines below it.
    for (const std::string& expected : {
             std::string("Exception code: 0xC0000005 (-1073741819) ACCESS_VIOLATION.\r\n"),
             std::string("Version information:\r\nApplication/module path: "),
             std::string("System version: Windows NT 5.1\r\n"),
             std::string("Application/module configuration: ReleaseSRT\r\n"),
             std::string("extra line from a listener\r\nExtra Exception Data End:\r\n\r\n"),
             std::string("framework_log_tests.\r\nException address: 0x"),
             std::string("\r\n\r\nRegisters\r\n   RAX: "),
             std::string("\r\n\r\nLoaded Modules\r\n   Address          Size Module             Path\r\n"),
             std::string("\r\n\r\nCall stack:\r\n0x0002:0x"),
             std::string("CrashByNullWrite(int volatile*)() + "),
             std::string("CrashReporterTest.cpp\", line " + std::to_string(kNullWriteLine) + ": "),
             std::string("\r\n\r\nStack data: (RSP is 0x"),
             std::string("\r\n\r\nInstruction data: (RIP is 0x"),
         }) {
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n---\n" << report;
    }
    // The faulting line itself comes with its source text.
    EXPECT_NE(report.find("line " + std::to_string(kNullWriteLine) + ": *target = 1;  // the faulting write\r\n"),
              std::string::npos)
        << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(Exception time: \d\d/\d\d/\d{4}, at \d\d:\d\d:\d\d\.\r\n)")));
}

TEST(CrashReporter, AFaultingListenerIsSkippedAndAbortIsReported) {
    TempFolder folder;
    std::string heard;
    EXPECT_EQ(CrashInChild(folder, true, [] { raise(SIGABRT); }, heard), 255);
    // The faulting listener hears each message once; the other one hears them all.
    EXPECT_EQ(heard,
              "A:0B627AD2\nB:0B627AD2\nA:0B627AD4\nB:0B627AD4\nA:0B627AD5\nB:0B627AD5\n"
              "A:0B627AD3\nB:0B627AD3\n");
    const std::vector<fs::path> reports = Reports(folder);
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = testsupport::ReadHostFile(reports[0].string());
    // The report must keep the abort's code, although listener A caused access violations while it
    // was being handled.
    EXPECT_NE(report.find("Exception code: 0xC0000025 (-1073741787) NONCONTINUABLE_EXCEPTION.\r\n"), std::string::npos)
        << report;
}

TEST(CrashReporter, AReportOfTheSameSecondKeepsTheEarlierOne) {
    TempFolder folder;
    // Needed before the loop, because ofstream doesn't create missing folders.
    fs::create_directories(folder.HostPath("reports"));
    // Earlier reports for every second the crash may fall in.
    const time_t now = time(nullptr);
    std::vector<fs::path> earlier;
    for (int i = 0; i < 30; ++i) {
        const time_t t = now + i;
        tm local{};
        localtime_r(&t, &local);
        char name[128];
        // Must match the base name set in CrashInChild and the reporter's local-time format, or no
        // name would collide and no numbered report would appear.
        std::strftime(name, sizeof name, "Crash Report %Y.%m.%d %H.%M.%S.txt", &local);
        earlier.push_back(fs::path(folder.HostPath("reports")) / name);
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the fork.
        std::ofstream(earlier.back()) << "an earlier report, longer than the new one would be at its start";
    }
    std::string heard;
    EXPECT_EQ(CrashInChild(folder, false, [] { raise(SIGABRT); }, heard), 255);
    for (const fs::path& path : earlier)
        EXPECT_EQ(testsupport::ReadHostFile(path), "an earlier report, longer than the new one would be at its start");
    int numbered = 0;
    for (const fs::path& path : Reports(folder)) {
        if (path.filename().string().find(" (2).txt") == std::string::npos) continue;
        ++numbered;
        // rfind from position 0 is a starts-with test: 0 means the report begins with this text.
        EXPECT_EQ(testsupport::ReadHostFile(path).rfind("Exception time: ", 0), 0u);
    }
    EXPECT_EQ(numbered, 1);
}

TEST(CrashReporter, InstallKeepsTheFirstSavedActions) {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    {
        cKRCrashReporter reporter;
        EXPECT_TRUE(reporter.IsInstalled());
        // Installing a second time must not save the reporter's own handler as the earlier action;
        // the check after Install(false) would then find that handler still in place.
        reporter.Install(true);
        struct sigaction now {};
        sigaction(SIGSEGV, nullptr, &now);
        EXPECT_NE(now.sa_sigaction, before.sa_sigaction);
        reporter.Install(false);
        reporter.Install(false);  // nothing when not installed
        sigaction(SIGSEGV, nullptr, &now);
        EXPECT_EQ(now.sa_sigaction, before.sa_sigaction);
        EXPECT_EQ(cKRCrashReporter::GetCurrent(), &reporter);
    }
    // The destructor clears the current reporter; uninstalling alone left it set.
    EXPECT_EQ(cKRCrashReporter::GetCurrent(), nullptr);
}

TEST(CrashReporter, ExceptionCodesAndNames) {
    struct Case {
        int signal;
        int code;
        uintptr_t address;
        uint32_t exception;
        const char* name;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, 0xC0000005, "ACCESS_VIOLATION"},
        {SIGSEGV, SEGV_MAPERR, 0x7000F000, 0xC00000FD, "STACK_OVERFLOW"},  // beside the stack pointer
        {SIGBUS, BUS_ADRALN, 8, 0x80000002, "DATATYPE_MISALIGNMENT"},
        {SIGBUS, BUS_ADRERR, 8, 0xC0000006, "IN_PAGE_ERROR"},
        {SIGILL, ILL_ILLOPC, 0, 0xC000001D, "ILLEGAL_INSTRUCTION"},
        {SIGILL, ILL_PRVOPC, 0, 0xC0000096, "PRIV_INSTRUCTION"},
        {SIGFPE, FPE_INTDIV, 0, 0xC0000094, "INT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_FLTINV, 0, 0xC0000090, "FLT_INVALID_OPERATION"},
        {SIGABRT, SI_TKILL, 0, 0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    };
    for (const Case& c : cases) {
        // The last argument is the stack pointer. The overflow case's address 0x7000F000 lies
        // 0x1000 below it, while address 0 is far away and stays an access violation.
        const uint32_t code = platform::ExceptionCodeOfSignal(c.signal, c.code, c.address, 0x70010000);
        EXPECT_EQ(code, c.exception) << c.signal << " " << c.code;
        EXPECT_STREQ(KRExceptionName(code), c.name);
    }
    // A code without a name gives an empty string and not null, which EXPECT_STREQ would reject.
    EXPECT_STREQ(KRExceptionName(0xE06D7363), "");
}

TEST(CrashReporter, HexDumpAlignsAndEndsWithAShortLine) {
    TempFolder folder;
    const std::string path = folder.HostPath("dump.txt");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    uint8_t bytes[40];  // 38 bytes after the first two: the last line holds a group and a half
    // Each byte equals its index, so the dump shows which bytes were taken. From 0x1002 the next
    // multiple of 4 is 0x1004, hence the first byte shown is 02; eight groups of four fill 32
    // bytes, and the remaining six start at 0x1024.
    for (int i = 0; i < 40; ++i) bytes[i] = uint8_t(i);
    // The first two bytes are dropped to reach an address that is a multiple of 4.
    KRWriteHexDump(fd, 0x1002, bytes, 40, 8, 4, 4);
    // With single-byte groups and an alignment of 1 nothing is dropped, and three bytes make one
    // short line.
    KRWriteHexDump(fd, 0x2000, bytes, 3, 32, 1, 1);
    close(fd);
    // A whole group is followed by a space, even at the end of a line; the half group 2627 is not.
    EXPECT_EQ(testsupport::ReadHostFile(path),
              "0x00001004   02030405 06070809 0a0b0c0d 0e0f1011 12131415 16171819 1a1b1c1d 1e1f2021 \r\n"
              "0x00001024   22232425 2627\r\n"
              "0x00002000   00 01 02 \r\n");
}

}  // namespace
