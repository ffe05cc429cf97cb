/*
 * Builds a mutex that works between processes through flock on one file per name, and between
 * threads of this process through an owner and a depth. A registry gives live objects of one name
 * the same record, and so one descriptor. Lock polls TryLock, and Unlock undoes one level at a
 * time. The record's own lock guards its owner and depth.
 */
#include "platform/NamedMutex.h"

#include "platform/Clock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

struct NamedMutex::Record {
    std::mutex lock;
    int fd = -1;
    std::thread::id owner;
    int depth = 0;
    ~Record() {
        if (fd >= 0) close(fd);
    }
};

namespace {

std::mutex gRegistryLock;
// Weak pointers, so the registry does not keep a lock file open; an expired entry is replaced when
// its name is next used.
std::map<std::string, std::weak_ptr<NamedMutex::Record>> gRegistry;

// Keeps letters and digits; everything else (the backslash of "Global\", spaces) is
// written as %XX so that different names never share a file.
std::string EncodeName(std::string_view name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
            out += char(c);
        } else {
            // The percent sign is itself written as %25, so an encoded name cannot be confused
            // with a plain one. A backslash, 0x5C, gives "%5C".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::shared_ptr<NamedMutex::Record> OpenRecord(std::string_view name) {
    // Held over both the look-up and the open: two records for one name would have separate
    // descriptors, whose flock locks exclude each other even inside one process.
    std::lock_guard guard(gRegistryLock);
    std::string key(name);
    if (auto existing = gRegistry[key].lock()) return existing;
    auto record = std::make_shared<NamedMutex::Record>();
    std::string path = NamedMutex::LockFilePath(name);
    record->fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    gRegistry[key] = record;
    return record;
}

}  // namespace

std::string NamedMutex::LockFolder() {
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = getenv(var);
        if (v && *v && access(v, W_OK) == 0) return v;
    }
    return "/tmp";
}

std::string NamedMutex::LockFilePath(std::string_view name) {
    return LockFolder() + "/KRMutex-" + EncodeName(name) + ".lock";
}

NamedMutex::NamedMutex(std::string_view name) : record_(OpenRecord(name)) {}

NamedMutex::~NamedMutex() {
    while (heldLevels_ > 0 && Unlock()) {
    }
}

bool NamedMutex::IsValid() const { return record_->fd >= 0; }

bool NamedMutex::TryLock() {
    std::lock_guard guard(record_->lock);
    if (record_->fd < 0) return false;
    auto self = std::this_thread::get_id();
    // A second flock on the same descriptor would succeed for any thread, so threads are told
    // apart here, before the kernel is asked.
    if (record_->depth > 0) {
        if (record_->owner != self) return false;
        ++record_->depth;
        ++heldLevels_;
        return true;
    }
    if (flock(record_->fd, LOCK_EX | LOCK_NB) != 0) return false;
    record_->owner = self;
    record_->depth = 1;
    ++heldLevels_;
    return true;
}

bool NamedMutex::Lock(uint32_t timeoutMs) {
    uint64_t start = MonotonicMilliseconds();
    for (;;) {
        if (TryLock()) return true;
        // Tested after the attempt, so a time-out of 0 still tries once.
        if (timeoutMs != 0xFFFFFFFFu && MonotonicMilliseconds() - start >= timeoutMs) return false;
        SleepMicroseconds(1000);
    }
}

bool NamedMutex::Unlock() {
    std::lock_guard guard(record_->lock);
    if (record_->depth == 0 || record_->owner != std::this_thread::get_id() || heldLevels_ == 0) return false;
    --heldLevels_;
    // Only the outermost level gives the file lock back.
    if (--record_->depth == 0) {
        record_->owner = {};
        flock(record_->fd, LOCK_UN);
    }
    return true;
}

}  // namespace platform
