#pragma once
#include "framework/text/KRString.h"

#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

// The global string pool: one counted string object per distinct text, so a text that many
// short-lived objects hold (the names of string tables, ...) is stored once. The pool holds
// one reference to each of its objects.
class cKRSharedStringPool {
public:
    static cKRSharedStringPool& Global();

    // The pool's object for the text, made when missing, with a reference for the caller.
    cKRString* Intern(std::string_view text);
    // Drops the pool's entry (and its reference) when the pool and one holder are all that
    // is left of the object, so the holder's release destroys it.
    void DropIfLastHolder(cKRString* text);
    size_t GetCount();

private:
    std::mutex mLock;
    std::unordered_map<std::string, cKRString*> mEntries;
};

// A holder of one pooled string object.
class cKRSharedStringRef {
public:
    cKRSharedStringRef() = default;
    explicit cKRSharedStringRef(std::string_view text) : mText(cKRSharedStringPool::Global().Intern(text)) {}
    cKRSharedStringRef(const cKRSharedStringRef& other);
    cKRSharedStringRef& operator=(const cKRSharedStringRef& other);
    // Lets the pool drop its entry when this is the last holder, then releases.
    ~cKRSharedStringRef();

    // Gives up the reference: the object is destroyed when it was the last one.
    void Release();
    // The text; empty when nothing is held.
    const cKRString& Text() const;

private:
    cKRString* mText = nullptr;
};
