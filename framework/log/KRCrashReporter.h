#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRMessage2.h"
#include "framework/text/KRString.h"
#include "framework/threads/KRMessageServer2.h"
#include "platform/CrashSignals.h"

#include <cstdint>
#include <vector>

// Catches the crashes nothing else handles and writes an exception report into a folder:
// time, exception code, thread, version information, faulting module and address,
// registers, loaded modules, the call stack with source lines, raw stack and instruction
// bytes. It tells its listeners before and after, then ends the process with exit code -1,
// or, when a debugger is attached, passes the crash on.
//
// Everything the report needs is prepared before a crash (folder descriptor, names, version
// block, message objects), so the signal handler allocates nothing; symbol names and source
// lines are looked up in a short-lived copy of the process, so a damaged heap cannot stop
// the report.
class cKRCrashReporter {
public:
    static constexpr uint32_t kMessageBeforeReport = 0x0B627AD2;
    static constexpr uint32_t kMessageAfterReport = 0x0B627AD3;
    static constexpr uint32_t kMessageExtraAfterHeader = 0x0B627AD4;
    static constexpr uint32_t kMessageExtraAtEnd = 0x0B627AD5;

    // Becomes the process's current reporter and installs itself.
    cKRCrashReporter();
    ~cKRCrashReporter();
    cKRCrashReporter(const cKRCrashReporter&) = delete;
    cKRCrashReporter& operator=(const cKRCrashReporter&) = delete;

    // true: catches crashes, keeping the actions in place before; false: puts them back.
    void Install(bool install);
    bool IsInstalled() const { return mInstalled; }
    // The folder for reports; created with its parents. When it can't be made, reports go
    // to the program's own folder.
    void SetFolder(const cIKRString& path);
    void SetBaseNames(const cIKRString& reportBase, const cIKRString& dumpBase);
    void AddListener(cIKRMessageTarget2* listener);

    // For listeners at the extra-data points: a line added to the report (CR LF appended).
    void WriteExtraLine(const char* text);

    const cKRString& GetFolder() const { return mFolder; }
    // The report written by the last crash (empty before).
    const char* GetReportPath() const { return mReportPath; }

    static cKRCrashReporter* GetCurrent();
    // What the crash handler calls on the faulting thread.
    void HandleCrash(const platform::CrashInfo& crash);

private:
    static constexpr size_t kNameMax = 256;
    static constexpr size_t kPathMax = 1024;
    static constexpr size_t kVersionBlockMax = 2048;

    void PrepareFolder(const cKRString& folder);
    void PrepareVersionBlock();
    bool OpenReportFile();
    void Notify(uint32_t type);
    void WriteReport(const platform::CrashInfo& crash);
    void ExtraDataPoint(uint32_t type);

    cKRString mFolder;
    cKRString mReportBase{"Exception Report"};
    cKRString mDumpBase{"Minidump"};
    bool mInstalled = false;
    bool mExtraData = false;
    std::vector<cKRAutoRef<cIKRMessageTarget2>> mListeners;
    cKRAutoRef<cIKRMessage2> mMessages[4];

    // Prepared for the handler.
    int mFolderFd = -1;
    int mFallbackFolderFd = -1;
    int mReportFd = -1;
    char mReportBaseChars[kNameMax] = {};
    char mFolderChars[kPathMax] = {};
    char mReportPath[kPathMax] = {};
    char mVersionHead[kVersionBlockMax] = {};
    long mUtcOffsetSeconds = 0;
};

// The exception's name in the report ("ACCESS_VIOLATION"), empty for unknown codes.
const char* KRExceptionName(uint32_t code);

// Writes bytes as hex lines: "0x%08x   " and then groups of bytesPerGroup bytes ("%02x"
// each), a blank after each group; a line holds groupsPerLine groups. Leading bytes are
// dropped until the address is a multiple of alignment. Lines end with CR LF. Allocates
// nothing.
void KRWriteHexDump(int fd, uintptr_t address, const uint8_t* bytes, size_t count, uint32_t groupsPerLine,
                    uint32_t bytesPerGroup, uint32_t alignment);
