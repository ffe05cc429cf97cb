#pragma once
#include <cstdint>
#include <string_view>

// File and process calls a crash handler may make: each is async-signal-safe once the
// folder descriptors are open, so a crashed process can still write its report.
namespace platform {

// Opens a folder for creating reports in later; -1 when it cannot be opened.
int OpenReportFolder(std::string_view programPath);
// Creates a new report file (owner read-write, others read) in an open folder; -1 when it
// cannot be made, with exists set when a file of that name is there already.
int CreateReportFile(int folder, const char* name, bool* exists);
// The descriptor's position and size; -1 when unknown.
int64_t ReportFilePosition(int fd);
int64_t ReportFileSize(int fd);
// Flushes to disk and closes; a negative descriptor is ignored.
void SyncAndCloseReportFile(int fd);
void CloseReportFile(int fd);

// Runs body(argument) in a copy of the process and waits for it at most timeoutMs; a copy
// that has not ended then is killed. True when the copy ran body and exited cleanly. Used
// where work that allocates or reads files must not run in the crashed process itself.
bool RunInProcessCopy(void (*body)(void*), void* argument, uint32_t timeoutMs);

}  // namespace platform
