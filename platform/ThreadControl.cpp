#include "platform/ThreadControl.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Static initialisation runs on the process's first thread.
const pthread_t gMainThread = pthread_self();

}  // namespace

void SetCurrentThreadName(std::string_view name) {
    std::string cut(name.substr(0, kSystemThreadNameMax));
    pthread_setname_np(pthread_self(), cut.c_str());
}

std::string CurrentThreadSystemName() {
    char buf[kSystemThreadNameMax + 1] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

bool ApplyCurrentThreadPriority(int index) {
    if (index < 0 || index > 6) return false;
    // idle, lowest, below normal, normal, above normal, highest, time critical
    static const int kNice[7] = {19, 10, 5, 0, -5, -10, -15};
    pid_t tid = pid_t(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, id_t(tid), kNice[index]) == 0;
}

uint64_t CurrentThreadId() { return uint64_t(syscall(SYS_gettid)); }

bool IsMainThread() { return pthread_equal(pthread_self(), gMainThread) != 0; }

}  // namespace platform
