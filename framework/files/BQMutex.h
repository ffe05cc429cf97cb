#pragma once
#include "framework/text/KRString.h"
#include "platform/NamedMutex.h"

#include <memory>

// A named machine-wide mutex: tells whether another instance of the program, or a sibling
// tool of the same game, is running. A second object of the same name opens the same
// mutex; a holder that dies frees it.
class cBQMutex {
public:
    explicit cBQMutex(const char* name);
    cBQMutex(const cBQMutex&) = delete;
    cBQMutex& operator=(const cBQMutex&) = delete;

    // Deletes the object (a null object is fine); returns 0.
    static int32_t Destroy(cBQMutex* mutex);
    // Waits without limit; false only when the wait itself fails. A mutex whose holder
    // died counts as acquired.
    virtual bool Lock();
    virtual bool Unlock();
    // Takes the mutex without waiting; false when it is held elsewhere.
    virtual bool TryLock();
    // True when the system mutex was made or opened.
    virtual bool IsValid() const;
    virtual ~cBQMutex();
    // The system mutex behind this object; true.
    virtual bool GetHandle(platform::NamedMutex*& handle);

    const cKRString& GetName() const;

private:
    struct Record {
        explicit Record(const char* name);
        std::unique_ptr<platform::NamedMutex> handle;
        bool created = false;
        cKRString name;
    };
    std::unique_ptr<Record> mRecord;
};
