#pragma once
#include "framework/com/KRRefCount.h"
#include "framework/com/KRCOM.h"

#include <atomic>
#include <string>

// One module file that carries a further module with its own director. Records live in
// the component system's library set until it goes; unloading keeps the record.
class cKRCOMLibrary final : public cIKRCOMLibrary {
public:
    // path: the program path (or host path) of the module; allowedFolder: the host folder
    // from which it may load (empty: the executable's folder).
    cKRCOMLibrary(std::string path, std::string allowedFolder);
    ~cKRCOMLibrary();
    cKRCOMLibrary(const cKRCOMLibrary&) = delete;
    cKRCOMLibrary& operator=(const cKRCOMLibrary&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;  // never destroys: the library set owns the record

    bool GetPath(cIKRString* out) override;
    cIKRCOMDirector* GetDirector() override { return mDirector; }
    void* GetHandle() override { return mHandle; }
    bool IsLoaded() override { return mLoaded; }

    const std::string& Path() const { return mPath; }
    // Loads the file, finds "KRDllGetKRCOMDirector" and gives the director the component
    // system; any failure leaves the library unloaded.
    bool Load();
    bool Unload();

private:
    cKRAtomicRefCount mRefCount;
    bool mLoaded = false;
    cIKRCOMDirector* mDirector = nullptr;
    std::string mPath;
    std::string mAllowedFolder;
    void* mHandle = nullptr;
};
