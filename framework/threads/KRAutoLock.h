/*
 * Locks in the constructor and unlocks in the destructor, so leaving the scope by return or
 * exception frees the lock; with a null pointer both do nothing.
 */
#pragma once
#include "framework/threads/BQCriticalSection.h"

// Holds a lock for the length of a scope.
class cKRAutoLock {
public:
    explicit cKRAutoLock(cIBQLockable* lock) : mLock(lock) {
        if (mLock) mLock->Lock();
    }
    explicit cKRAutoLock(cIBQLockable& lock) : cKRAutoLock(&lock) {}
    virtual ~cKRAutoLock() {
        if (mLock) mLock->Unlock();
    }
    cKRAutoLock(const cKRAutoLock&) = delete;
    cKRAutoLock& operator=(const cKRAutoLock&) = delete;

private:
    cIBQLockable* mLock;
};
