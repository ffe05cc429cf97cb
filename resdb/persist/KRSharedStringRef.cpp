/*
 * Shares one string object among all holders of equal text. The pool maps text to a counted string
 * and keeps a reference of its own, so an entry lives until a departing holder finds that only it
 * and the pool remain. Holders call DropIfLastHolder first and release their own reference
 * afterwards.
 */
#include "resdb/persist/KRSharedStringRef.h"

#include <string>
#include <utility>

namespace {

// A count the string object does not expose: one step up and back.
uint32_t CountOf(cKRString* text) {
    const uint32_t count = text->AddRef() - 1;
    text->Release();
    return count;
}

// The pool's own reference and one holder's.
constexpr uint32_t kPoolAndOneHolder = 2;

}  // namespace

cKRSharedStringPool& cKRSharedStringPool::Global() {
    // Never deleted, so references in static objects can still reach the pool while the program
    // exits.
    static cKRSharedStringPool* const sPool = new cKRSharedStringPool;
    return *sPool;
}

cKRString* cKRSharedStringPool::Intern(std::string_view text) {
    std::lock_guard<std::mutex> hold(mLock);
    auto [entry, made] = mEntries.try_emplace(std::string(text), nullptr);
    if (made) {
        entry->second = new cKRString(text);
        entry->second->AddRef();  // the pool's
    }
    entry->second->AddRef();  // the caller's
    return entry->second;
}

void cKRSharedStringPool::DropIfLastHolder(cKRString* text) {
    std::lock_guard<std::mutex> hold(mLock);
    const auto entry = mEntries.find(text->ToStdString());
    // The entry is found by content, so the pointer comparison rules out an equal string that is
    // not the pool's. With two holders the count is 3 and the entry stays.
    if (entry == mEntries.end() || entry->second != text || CountOf(text) != kPoolAndOneHolder) return;
    mEntries.erase(entry);
    // This gives up the pool's reference; the caller's still keeps the text alive.
    text->Release();
}

size_t cKRSharedStringPool::GetCount() {
    std::lock_guard<std::mutex> hold(mLock);
    return mEntries.size();
}

cKRSharedStringRef::cKRSharedStringRef(const cKRSharedStringRef& other) : mText(other.mText) {
    if (mText) mText->AddRef();
}

cKRSharedStringRef& cKRSharedStringRef::operator=(const cKRSharedStringRef& other) {
    if (other.mText) other.mText->AddRef();
    if (mText) cKRSharedStringPool::Global().DropIfLastHolder(mText);
    Release();
    mText = other.mText;
    return *this;
}

cKRSharedStringRef::~cKRSharedStringRef() {
    // Must precede Release, because the pool's test counts this holder's reference.
    if (mText) cKRSharedStringPool::Global().DropIfLastHolder(mText);
    Release();
}

void cKRSharedStringRef::Release() {
    if (cKRString* text = std::exchange(mText, nullptr)) text->Release();
}

const cKRString& cKRSharedStringRef::Text() const {
    static const cKRString empty;
    return mText ? *mText : empty;
}
