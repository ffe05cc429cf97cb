/*
 * Creates report files and runs risky work in a forked copy with a time limit. OpenReportFolder
 * builds a string, so it has to be called before a crash; the descriptor it returns is what
 * CreateReportFile needs later, when allocating is no longer possible.
 */
#include "platform/CrashFiles.h"

#include "platform/CrashSignals.h"
#include "platform/Drives.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr uint32_t kWaitStepMs = 10;
}  // namespace

int OpenReportFolder(std::string_view programPath) {
    std::string host;
    if (!HostPathFromProgramPath(programPath, host)) return -1;
    return open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int CreateReportFile(int folder, const char* name, bool* exists) {
    *exists = false;
    if (folder < 0 || !name) return -1;
    // O_EXCL makes an existing name fail, so an earlier report is not overwritten; the caller can
    // see exists and try another name.
    const int fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) *exists = errno == EEXIST;
    return fd;
}

int64_t ReportFilePosition(int fd) { return int64_t(lseek(fd, 0, SEEK_CUR)); }

int64_t ReportFileSize(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? int64_t(info.st_size) : -1;
}

void SyncAndCloseReportFile(int fd) {
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

void CloseReportFile(int fd) {
    if (fd >= 0) close(fd);
}

bool RunInProcessCopy(void (*body)(void*), void* argument, uint32_t timeoutMs) {
    // The raw system call: the C library's fork runs handlers that may take locks the
    // crashed thread holds.
    const pid_t child = pid_t(syscall(SYS_fork));
    if (child == 0) {
        body(argument);
        // _exit skips the exit handlers and stream flushing inherited from the parent.
        _exit(0);
    }
    if (child < 0) return false;
    int status = 0;
    pid_t ended = 0;
    // A timeout of 25 polls three times, about 10 ms apart; 0 goes straight to the kill.
    for (uint32_t waited = 0; waited < timeoutMs; waited += kWaitStepMs) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended != 0) break;
        SafeSleepMilliseconds(kWaitStepMs);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        // Reaps the killed copy. One that ended by itself just before the kill still reports its
        // own status.
        ended = waitpid(child, &status, 0);
    }
    return ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
