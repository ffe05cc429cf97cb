#include "framework/com/KRCOMDirector.h"

#include "framework/com/KRUnknownBase.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/text/KRString.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace {

// A class entry as a look-up meets it (found: there was one).
struct sDirectorClassEntry {
    bool found = false;
    int32_t kind = 0;
    tKRClassFactory factory = nullptr;
    tKRClassCreator creator = nullptr;
};

struct sDirectorClassKey {
    const void* director;
    uint32_t classId;
    bool operator==(const sDirectorClassKey&) const = default;
};

struct sDirectorClassKeyHash {
    size_t operator()(const sDirectorClassKey& key) const noexcept {
        return std::hash<const void*>()(key.director) ^ (size_t(key.classId) * 0x9e3779b97f4a7c15ull);
    }
};

// Counts every change that can change a look-up's walk: a director made or destroyed, a
// class registered, a director linked.
std::atomic<uint64_t> gDirectorChanges{1};

void NoteDirectorChange() { gDirectorChanges.fetch_add(1, std::memory_order_acq_rel); }

// The first entry each director's walk meets for a class id, valid for one count of
// changes. Only ids that have an entry are kept: unknown ids cost nothing to remember.
struct sDirectorLookupCache {
    std::mutex lock;
    uint64_t changes = 0;
    std::unordered_map<sDirectorClassKey, sDirectorClassEntry, sDirectorClassKeyHash> first;
};

sDirectorLookupCache& DirectorLookupCache() {
    static sDirectorLookupCache* const cache = new sDirectorLookupCache;  // lives for the process
    return *cache;
}

// The cached entry (found false when none is known) and the count of changes it holds for.
sDirectorClassEntry CachedDirectorEntry(const sDirectorClassKey& key, uint64_t* changes) {
    sDirectorLookupCache& cache = DirectorLookupCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    const uint64_t now = gDirectorChanges.load(std::memory_order_acquire);
    if (cache.changes != now) {
        cache.first.clear();
        cache.changes = now;
    }
    *changes = now;
    auto found = cache.first.find(key);
    return found == cache.first.end() ? sDirectorClassEntry{} : found->second;
}

void RememberDirectorEntry(const sDirectorClassKey& key, const sDirectorClassEntry& entry, uint64_t changes) {
    sDirectorLookupCache& cache = DirectorLookupCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    // A factory that registered or linked something during the walk outdates what it met.
    if (cache.changes != changes || gDirectorChanges.load(std::memory_order_acquire) != changes) return;
    cache.first[key] = entry;
}

bool AnswerDirectorEntry(const sDirectorClassEntry& entry, uint32_t iid, void** out) {
    if (entry.kind == 2) return entry.creator && entry.creator(iid, out);
    if (!entry.factory) return false;
    cIKRUnknown* object = entry.factory();
    if (!object) return false;
    if (object->QueryInterface(iid, out)) return true;
    // Nobody else can own the new object: raise its count and drop it, which destroys it.
    object->AddRef();
    object->Release();
    return false;
}

}  // namespace

cKRCOMDirector::cKRCOMDirector(uint32_t directorId) : mDirectorId(directorId) { NoteDirectorChange(); }

// Another director may take this one's place (and address).
cKRCOMDirector::~cKRCOMDirector() { NoteDirectorChange(); }

bool cKRCOMDirector::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRCOMDirector::kIID)
        return KRAnswerInterface<cIKRCOMDirector>(this, out);
    if (iid == cIKRFrameWorkHook::kIID) return KRAnswerInterface<cIKRFrameWorkHook>(this, out);
    return false;
}

uint32_t cKRCOMDirector::AddRef() { return mRefCount.Add(); }

uint32_t cKRCOMDirector::Release() { return Unref(); }

uint32_t cKRCOMDirector::Unref() {
    return mRefCount.Unref();
}

bool cKRCOMDirector::InitializeCOM(cIKRCOM* com, const char* libraryPath) {
    if (!com) return false;
    mCOM = com;
    mFrameWork = com->GetFrameWork();
    mLibraryPath = libraryPath ? libraryPath : "";
    for (cKRCOMDirector* child : mChildren) child->InitializeCOM(com, libraryPath);
    return true;
}

void cKRCOMDirector::EnumClassObjects(tKRClassCallback callback, void* user) {
    if (!callback) return;
    for (cKRCOMDirector* child : mChildren) child->EnumClassObjects(callback, user);
    for (const auto& entry : mClasses) callback(entry.first, 0, user);
}

bool cKRCOMDirector::GetClassObject(uint32_t classId, uint32_t iid, void** out) {
    // The walk tries every entry of the id, children first in linking order, until one
    // answers. The first entry it meets is remembered: the usual look-up answers from it
    // without the walk, and when it does not answer the walk goes on past it.
    const sDirectorClassKey key{this, classId};
    uint64_t changes = 0;
    const sDirectorClassEntry cached = CachedDirectorEntry(key, &changes);
    if (cached.found && AnswerDirectorEntry(cached, iid, out)) return true;
    bool skipFirst = cached.found;
    sDirectorClassEntry first;
    auto walk = [&](auto& self, cKRCOMDirector* director) -> bool {
        for (cKRCOMDirector* child : director->mChildren)
            if (self(self, child)) return true;
        auto it = director->mClasses.find(classId);
        if (it == director->mClasses.end()) return false;
        const sDirectorClassEntry met{true, it->second.kind, it->second.factory, it->second.creator};
        if (!first.found) first = met;
        if (skipFirst) {
            skipFirst = false;
            return false;
        }
        return AnswerDirectorEntry(met, iid, out);
    };
    const bool answered = walk(walk, this);
    if (!cached.found && first.found) RememberDirectorEntry(key, first, changes);
    return answered;
}

bool cKRCOMDirector::GetLibraryPath(cIKRString* out) {
    if (!out) return false;
    out->AssignChars(mLibraryPath.data(), static_cast<uint32_t>(mLibraryPath.size()));
    return true;
}

void cKRCOMDirector::AddClass(uint32_t classId, tKRClassFactory factory) {
    NoteDirectorChange();
    mClasses.try_emplace(classId, sClassEntry{1, factory, nullptr});
}

void cKRCOMDirector::AddClassCreator(uint32_t classId, tKRClassCreator creator) {
    NoteDirectorChange();
    mClasses.try_emplace(classId, sClassEntry{2, nullptr, creator});
}

void cKRCOMDirector::AddDirector(cKRCOMDirector* child) {
    // A director reached twice (linked here and by a module linked here) is listed once.
    if (!child || std::find(mChildren.begin(), mChildren.end(), child) != mChildren.end()) return;
    NoteDirectorChange();
    if (mCOM) child->InitializeCOM(mCOM, mLibraryPath.c_str());
    // Every descendant is listed here too, each after its own descendants. Copy first:
    // a director linked into itself would otherwise grow the list being walked.
    std::vector<cKRCOMDirector*> grandchildren = child->mChildren;
    for (cKRCOMDirector* grandchild : grandchildren) AddDirector(grandchild);
    mChildren.push_back(child);
}

cKRFrameWorkCOMDirector::cKRFrameWorkCOMDirector() : cKRCOMDirector(kDirectorID) {
    if (cIKRFrameWork* framework = KRGetFrameWork()) {
        if (cIKRCOM* com = framework->GetCOM()) InitializeCOM(com, "");
    }
}

bool cKRFrameWorkCOMDirector::HasFrameWork() { return KRGetFrameWork() != nullptr; }

void cKRCOMDirector::ForgetCOM(cIKRCOM* com) {
    if (!com || mCOM != com) return;
    mCOM = nullptr;
    mFrameWork = nullptr;
    for (cKRCOMDirector* child : mChildren) child->ForgetCOM(com);
}

namespace {
// The root director once built; a component system that goes away is forgotten through it
// without building it.
std::atomic<cKRCOMDirector*> gRootDirector{nullptr};
}  // namespace

cKRCOMDirector* KRGetCOMDirector() {
    static cKRFrameWorkCOMDirector director;
    gRootDirector.store(&director, std::memory_order_release);
    return &director;
}

void KRForgetCOM(cIKRCOM* com) {
    if (cKRCOMDirector* root = gRootDirector.load(std::memory_order_acquire)) root->ForgetCOM(com);
}

extern "C" cIKRCOMDirector* KRDllGetKRCOMDirector() { return KRGetCOMDirector(); }

cIKRCOM* KRGetCOM() {
    cKRCOMDirector* root = KRGetCOMDirector();
    // After a framework went away, the next one's component system takes its place.
    if (!root->GetCOM()) {
        if (cIKRFrameWork* framework = KRGetFrameWork()) {
            if (cIKRCOM* com = framework->GetCOM()) root->InitializeCOM(com, root->LibraryPath().c_str());
        }
    }
    return root->GetCOM();
}
