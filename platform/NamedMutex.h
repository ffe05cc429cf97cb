#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A machine-wide named mutex ("Global\..."), held through a lock file that the kernel
// frees when the holding process dies. Objects of one name in one process share one
// record; like a Windows mutex it is recursive for the thread that holds it.
class NamedMutex {
public:
    explicit NamedMutex(std::string_view name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the mutex without waiting; false when another thread or process holds it.
    bool TryLock();
    // Waits up to timeoutMs (0xFFFFFFFF: without limit); false on time-out.
    bool Lock(uint32_t timeoutMs);
    // Releases one level held by the calling thread; false when it holds none.
    bool Unlock();
    // False when the lock file could not be made (the name is then never obtained).
    bool IsValid() const;

    // The host folder of the lock files and the file that stands for a name.
    static std::string LockFolder();
    static std::string LockFilePath(std::string_view name);

    struct Record;

private:
    std::shared_ptr<Record> record_;
    int heldLevels_ = 0;  // levels this object took, released on destruction
};

}  // namespace platform
