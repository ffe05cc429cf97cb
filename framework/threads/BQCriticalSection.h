#pragma once
#include <cstdint>
#include <memory>

// Anything with Lock in slot 1 and Unlock in slot 2 can be held by cKRAutoLock.
class cIBQLockable {
public:
    virtual int32_t Destroy() = 0;
    virtual int32_t Lock() = 0;
    virtual int32_t Unlock() = 0;

protected:
    virtual ~cIBQLockable() = default;
};

// The framework's lock: recursive for its owning thread, counting every level.
class cBQCriticalSection : public cIBQLockable {
public:
    cBQCriticalSection();
    ~cBQCriticalSection() override;
    cBQCriticalSection(const cBQCriticalSection&) = delete;
    cBQCriticalSection& operator=(const cBQCriticalSection&) = delete;

    // Deletes a heap-made section; returns 0.
    int32_t Destroy() override;
    // Enters (blocking) and returns the new lock count.
    int32_t Lock() override;
    // Leaves one level and returns the new lock count.
    int32_t Unlock() override;
    // Enters without blocking: 0 when another thread holds the section, else the new count.
    virtual int32_t TryLock();
    virtual bool IsValid() const { return true; }
    // Levels entered and not yet left, over all nesting; meaningful to the holder.
    virtual int32_t GetLockCount() const;

private:
    struct Record;
    std::unique_ptr<Record> mRecord;
};
