#include "platform/DirectoryChanges.h"

#include "platform/Drives.h"
#include "platform/FolderWalkGuard.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// The inotify events behind the selected kinds. Setting a file's times shows only as an
// attribute change here, so last-write changes listen to those too.
uint32_t EventsForFilter(uint32_t filter, bool subtree) {
    uint32_t events = 0;
    if (filter & (kChangeFileName | kChangeDirectoryName)) events |= kNameEvents;
    if (filter & (kChangeSize | kChangeLastWrite)) events |= IN_MODIFY;
    if (filter & (kChangeAttributes | kChangeLastWrite | kChangeSecurity)) events |= IN_ATTRIB;
    // New folders must be seen to be watched, whether or not their names are reported.
    if (subtree) events |= IN_CREATE | IN_MOVED_TO;
    return events;
}

bool IsSelected(uint32_t mask, uint32_t filter) {
    if (mask & IN_Q_OVERFLOW) return true;  // events were lost: something changed
    if (mask & kNameEvents) return filter & ((mask & IN_ISDIR) ? kChangeDirectoryName : kChangeFileName);
    if (mask & IN_MODIFY) return filter & (kChangeSize | kChangeLastWrite);
    if (mask & IN_ATTRIB) return filter & (kChangeAttributes | kChangeLastWrite | kChangeSecurity);
    return false;
}

bool IsDotName(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

}  // namespace

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (fd_ >= 0) close(fd_);
}

void WakeSignal::Set() {
    if (fd_ < 0) return;
    uint64_t one = 1;
    // The counter only grows, so the descriptor stays readable for every later wait.
    ssize_t written = write(fd_, &one, sizeof one);
    (void)written;
}

bool WakeSignal::IsSet() const {
    if (fd_ < 0) return false;
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);
}

DirectoryChanges::~DirectoryChanges() { Close(); }

void DirectoryChanges::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    folders_.clear();
}

bool DirectoryChanges::Open(std::string_view programPath, bool subtree, uint32_t filter, const WakeSignal& stop) {
    Close();
    error_.clear();
    skipped_.clear();
    std::string host;
    if (programPath.empty() || !HostPathFromProgramPath(programPath, host)) {
        error_ = "no host folder for \"" + std::string(programPath) + "\"";
        return false;
    }
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0) {
        error_ = std::string("inotify_init1: ") + std::strerror(errno);
        return false;
    }
    subtree_ = subtree;
    selected_ = filter;
    // The folder itself may be reached through a link; nothing below it is.
    if (!AddWatch(host, true)) {
        Close();
        return false;
    }
    if (subtree && AddTree(host, stop) == Added::Stopped) {
        Close();
        error_.clear();
        return false;
    }
    return true;
}

bool DirectoryChanges::AddWatch(const std::string& hostFolder, bool followLink) {
    uint32_t mask = EventsForFilter(selected_, subtree_) | IN_ONLYDIR | IN_EXCL_UNLINK;
    if (!followLink) mask |= IN_DONT_FOLLOW;
    int wd = inotify_add_watch(fd_, hostFolder.c_str(), mask);
    if (wd < 0) {
        error_ = hostFolder + ": " + std::strerror(errno);
        return false;
    }
    folders_[wd] = hostFolder;
    return true;
}

DirectoryChanges::Added DirectoryChanges::AddTree(const std::string& hostFolder, const WakeSignal& stop) {
    // Links are never watched, but a folder mounted inside itself still leads back: each
    // folder is entered once and no deeper than the walk bound.
    FolderWalkGuard guard([this](const std::string& path, const std::string& why) {
        if (skipped_.empty()) skipped_ = path + ": " + why;
    });
    if (guard.EnterHost(hostFolder, 0) != FolderWalkStep::Enter) return Added::Empty;
    // Breadth first with an explicit list, so a deep tree costs no stack.
    std::vector<std::pair<std::string, uint32_t>> pending{{hostFolder, 0}};
    bool found = false;
    while (!pending.empty()) {
        if (stop.IsSet()) return Added::Stopped;
        auto [folder, depth] = std::move(pending.back());
        pending.pop_back();
        DIR* listing = opendir(folder.c_str());
        if (!listing) continue;  // gone or unreadable since it was seen: nothing to watch
        while (dirent* entry = readdir(listing)) {
            if (IsDotName(entry->d_name)) continue;
            found = true;
            // Appended piece by piece: gcc 12 at -O3 misreads "/" + std::string(...) (-Wrestrict).
            std::string path = folder == "/" ? std::string() : folder;
            path += '/';
            path += entry->d_name;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                DIR* probe = opendir(path.c_str());
                // A link is never taken for a folder here: AddWatch refuses it below.
                isFolder = probe != nullptr;
                if (probe) closedir(probe);
            }
            if (!isFolder || guard.EnterHost(path, depth + 1) != FolderWalkStep::Enter) continue;
            // A folder that cannot be watched (gone, link, watch limit) leaves the rest.
            if (AddWatch(path, false)) pending.emplace_back(path, depth + 1);
        }
        closedir(listing);
    }
    return found ? Added::NotEmpty : Added::Empty;
}

bool DirectoryChanges::TakeEvents(const char* buffer, size_t length, const WakeSignal& stop) {
    bool changed = false;
    size_t at = 0;
    while (at + sizeof(inotify_event) <= length) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* name = buffer + at + sizeof event;
        at += sizeof event + event.len;
        if (event.mask & IN_IGNORED) {
            folders_.erase(event.wd);
            continue;
        }
        if (event.mask & IN_Q_OVERFLOW) {
            changed = true;
            continue;
        }
        // Changes of a watched folder itself are reported by its parent, by name.
        if (event.len == 0 || name[0] == 0) continue;
        if (IsSelected(event.mask, selected_)) changed = true;
        if (subtree_ && (event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
            auto folder = folders_.find(event.wd);
            if (folder == folders_.end()) continue;
            std::string path = (folder->second == "/" ? "" : folder->second) + "/" + name;
            // Whatever the new folder already holds was made after it appeared, before
            // its watch existed: it counts as a change.
            if (AddWatch(path, false) && AddTree(path, stop) == Added::NotEmpty) changed = true;
        }
    }
    return changed;
}

ChangeWait DirectoryChanges::Wait(const WakeSignal& stop) {
    if (fd_ < 0 || folders_.empty()) return ChangeWait::Failed;
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
        if (stop.IsSet()) return ChangeWait::Stopped;
        if (!changed) {
            pollfd entries[2] = {{stop.Descriptor(), POLLIN, 0}, {fd_, POLLIN, 0}};
            int ready = poll(entries, 2, -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                error_ = std::string("poll: ") + std::strerror(errno);
                return ChangeWait::Failed;
            }
            if (entries[0].revents & POLLIN) return ChangeWait::Stopped;
        }
        // Read everything queued, so one notification stands for all of it.
        ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) {
                error_ = std::string("read: ") + std::strerror(errno);
                return ChangeWait::Failed;
            }
            if (changed) return ChangeWait::Changed;
            continue;
        }
        if (TakeEvents(buffer, static_cast<size_t>(got), stop)) changed = true;
        if (folders_.empty()) {
            error_ = "the watched folder is gone";
            return changed ? ChangeWait::Changed : ChangeWait::Failed;
        }
    }
}

}  // namespace platform
