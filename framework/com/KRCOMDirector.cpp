#include "framework/com/KRCOMDirector.h"

#include "framework/com/KRUnknownBase.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/text/KRString.h"

#include <algorithm>

cKRCOMDirector::cKRCOMDirector(uint32_t directorId) : mDirectorId(directorId) {}

cKRCOMDirector::~cKRCOMDirector() = default;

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
    for (cKRCOMDirector* child : mChildren)
        if (child->GetClassObject(classId, iid, out)) return true;
    auto it = mClasses.find(classId);
    if (it == mClasses.end()) return false;
    const sClassEntry& entry = it->second;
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

bool cKRCOMDirector::GetLibraryPath(cIKRString* out) {
    if (!out) return false;
    out->AssignChars(mLibraryPath.data(), static_cast<uint32_t>(mLibraryPath.size()));
    return true;
}

void cKRCOMDirector::AddClass(uint32_t classId, tKRClassFactory factory) {
    mClasses.try_emplace(classId, sClassEntry{1, factory, nullptr});
}

void cKRCOMDirector::AddClassCreator(uint32_t classId, tKRClassCreator creator) {
    mClasses.try_emplace(classId, sClassEntry{2, nullptr, creator});
}

void cKRCOMDirector::AddDirector(cKRCOMDirector* child) {
    // A director reached twice (linked here and by a module linked here) is listed once.
    if (!child || std::find(mChildren.begin(), mChildren.end(), child) != mChildren.end()) return;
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
