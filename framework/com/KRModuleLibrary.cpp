/*
 * Loads a module file, fetches its director through an exported function and hands that director
 * the component system. Failures after the file is loaded go back through Unload, so a finished
 * Load leaves the record either complete or empty. Repeating Load or Unload returns true without
 * doing anything.
 */
#include "framework/com/KRModuleLibrary.h"

#include "framework/com/KRUnknownBase.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "platform/ModuleLoader.h"

namespace {

// Program paths ("C:\...") go through the drive table; a host path is taken as it is.
std::string HostPathOf(const std::string& path) {
    std::string host;
    if (platform::HostPathFromProgramPath(path, host)) return host;
    return path;
}

}  // namespace

cKRCOMLibrary::cKRCOMLibrary(std::string path, std::string allowedFolder)
    : mPath(std::move(path)), mAllowedFolder(std::move(allowedFolder)) {}

cKRCOMLibrary::~cKRCOMLibrary() { Unload(); }

bool cKRCOMLibrary::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRCOMLibrary::kIID) return KRAnswerInterface<cIKRCOMLibrary>(this, out);
    return false;
}

uint32_t cKRCOMLibrary::AddRef() { return mRefCount.Add(); }

uint32_t cKRCOMLibrary::Release() {
    return mRefCount.Unref();
}

bool cKRCOMLibrary::GetPath(cIKRString* out) {
    if (!out) return false;
    out->AssignChars(mPath.data(), static_cast<uint32_t>(mPath.size()));
    return true;
}

bool cKRCOMLibrary::Load() {
    if (mLoaded) return true;
    mHandle = platform::LoadModule(HostPathOf(mPath), mAllowedFolder);
    if (!mHandle) return false;
    // Set before the entry point is looked up: Unload returns early while this is false, and the
    // failure paths below would then leave the module loaded.
    mLoaded = true;
    using tGetDirector = cIKRCOMDirector* (*)();
    auto entry = reinterpret_cast<tGetDirector>(platform::FindModuleSymbol(mHandle, "KRDllGetKRCOMDirector"));
    if (!entry) {
        Unload();
        return false;
    }
    mDirector = entry();
    if (!mDirector || !mDirector->InitializeCOM(KRGetCOM(), mPath.c_str())) {
        Unload();
        return false;
    }
    return true;
}

// Pointers obtained from GetDirector refer into the module, so callers must drop them before this
// runs.
bool cKRCOMLibrary::Unload() {
    if (!mLoaded) return true;
    mDirector = nullptr;  // static in the module: never released
    platform::FreeModule(mHandle);
    mHandle = nullptr;
    mLoaded = false;
    return true;
}
