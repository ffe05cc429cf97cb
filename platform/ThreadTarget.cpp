/*
 * Changes the name or priority of a thread given by its kernel id, through the proc file system
 * and setpriority.
 */
#include "platform/ThreadTarget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "platform/ThreadControl.h"

namespace platform {

bool SetThreadSystemName(uint64_t systemThreadId, std::string_view name) {
    // The kernel takes another thread's name through its comm file.
    std::string path = "/proc/self/task/" + std::to_string(systemThreadId) + "/comm";
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string cut(name.substr(0, kSystemThreadNameMax));
    // The name must go in with a single write; a short count is reported as failure.
    bool ok = write(fd, cut.data(), cut.size()) == ssize_t(cut.size());
    close(fd);
    return ok;
}

bool ApplyThreadPriority(uint64_t systemThreadId, int index) {
    if (index < 0 || index > 6) return false;
    // Same nice values as ApplyCurrentThreadPriority.
    static const int kNice[7] = {19, 10, 5, 0, -5, -10, -15};
    // Linux applies PRIO_PROCESS to a single thread when given a thread id. Indices 4 to 6 are
    // negative nice values, which usually need extra privilege.
    return setpriority(PRIO_PROCESS, id_t(systemThreadId), kNice[index]) == 0;
}

}  // namespace platform
