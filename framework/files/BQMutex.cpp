/*
 * Wraps a platform mutex in a record with its name; locking calls go through only if the system
 * mutex was created, and otherwise answer false.
 */
#include "framework/files/BQMutex.h"

cBQMutex::Record::Record(const char* mutexName) : name(mutexName) {
    // Made in the body because handle is declared before name: in the initializer list it would be
    // built while name was not yet constructed.
    handle = std::make_unique<platform::NamedMutex>(name.View());
    created = handle->IsValid();
}

cBQMutex::cBQMutex(const char* name) : mRecord(std::make_unique<Record>(name)) {}

cBQMutex::~cBQMutex() = default;

int32_t cBQMutex::Destroy(cBQMutex* mutex) {
    delete mutex;
    return 0;
}

bool cBQMutex::Lock() { return mRecord->created && mRecord->handle->Lock(0xFFFFFFFFu); }

bool cBQMutex::Unlock() { return mRecord->created && mRecord->handle->Unlock(); }

bool cBQMutex::TryLock() { return mRecord->created && mRecord->handle->TryLock(); }

bool cBQMutex::IsValid() const { return mRecord->created; }

bool cBQMutex::GetHandle(platform::NamedMutex*& handle) {
    // Only lent: the record keeps ownership, so the pointer dies with this object.
    handle = mRecord->handle.get();
    return true;
}

const cKRString& cBQMutex::GetName() const { return mRecord->name; }
