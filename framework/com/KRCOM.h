#pragma once
#include "framework/com/KRRefCount.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/KRUnknown.h"
#include "framework/threads/BQCriticalSection.h"

#include <cstdint>
#include <functional>
#include <memory>

class cIKRFrameWork;
class cIKRCOMDirector;
class cIKRString;

// One module file on disk that carries a further module with its own director.
class cIKRCOMLibrary : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x07d4922e;

    virtual bool GetPath(cIKRString* out) = 0;
    virtual cIKRCOMDirector* GetDirector() = 0;
    virtual void* GetHandle() = 0;
    virtual bool IsLoaded() = 0;
};

// Callback of EnumLibraries: false stops the walk.
using tKRLibraryCallback = bool (*)(cIKRCOMLibrary* library, void* user);

// The component system: creates objects by (class id, interface id) through the linked
// module directors, loads further modules from libraries and hands out unique ids.
class cIKRCOM : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4241330d;

    // Class id 1000 names the framework object itself.
    virtual bool CreateInstance(uint32_t classId, uint32_t iid, void** out) = 0;
    virtual cIKRFrameWork* GetFrameWork() = 0;
    // Loads a module file from the program's own folder and links its director.
    virtual bool AddLibrary(const char* path) = 0;
    virtual void FreeUnusedLibraries() = 0;
    // Ids made of the seconds since 2 February 1997 (29 bits) and three further bits.
    virtual bool GenerateID(uint32_t* out) = 0;
    virtual bool GenerateIDs(uint32_t* values, uint32_t count) = 0;
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    virtual void SetServiceRunning(bool running) = 0;
    virtual void EnumLibraries(tKRLibraryCallback callback, void* user) = 0;
    // With values null stores the number of libraries in *count; otherwise stores up to
    // *count referenced library pointers in path order, sets *count and returns it.
    virtual uint32_t GetLibraries(cIKRCOMLibrary** values, uint32_t* count) = 0;
};

constexpr uint32_t kKRFrameWorkClassID = 1000;  // CreateInstance of this id answers the framework

// The process component system (no reference added); null before a framework is set.
cIKRCOM* KRGetCOM();

// Typed creation: KRCreateInstance(classId, &typedPointer) asks for T::kIID.
template <class T>
bool KRCreateInstance(uint32_t classId, T** out) {
    cIKRCOM* com = KRGetCOM();
    return com && com->CreateInstance(classId, T::kIID, reinterpret_cast<void**>(out));
}

// Seconds clock and sleep used by the id generator; tests inject their own.
struct sKRIDClock {
    std::function<int64_t()> nowSeconds;        // seconds of the runtime clock (time())
    std::function<int64_t(int64_t)> localBase;  // seconds from 2 Feb 1997 00:00 local to the given time
    std::function<void(uint32_t)> sleepMillis;
};

// The component system of the framework object. Its Release never destroys it; it is also
// registered with the framework as the system service 0xa3cd8db3.
class cKRCOM final : public cIKRCOM {
public:
    static constexpr uint32_t kServiceID = 0xa3cd8db3;
    static constexpr int32_t kPriority = 10000000;

    explicit cKRCOM(cIKRFrameWork* framework);
    ~cKRCOM() override;
    cKRCOM(const cKRCOM&) = delete;
    cKRCOM& operator=(const cKRCOM&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;  // never destroys

    bool CreateInstance(uint32_t classId, uint32_t iid, void** out) override;
    cIKRFrameWork* GetFrameWork() override { return mFrameWork; }
    bool AddLibrary(const char* path) override;
    void FreeUnusedLibraries() override;
    bool GenerateID(uint32_t* out) override;
    bool GenerateIDs(uint32_t* values, uint32_t count) override;
    bool Init() override;
    void Shutdown() override;
    void SetServiceRunning(bool running) override;
    void EnumLibraries(tKRLibraryCallback callback, void* user) override;
    uint32_t GetLibraries(cIKRCOMLibrary** values, uint32_t* count) override;

    bool IsInitialized() const { return mInitialized; }
    // The service part, registered with the framework at start-up.
    cIKRSystemService* GetService();
    // Folder from which AddLibrary may load (default: the executable's folder).
    void SetLibraryFolder(const char* hostFolder);
    void SetIDClock(sKRIDClock clock);

    // Class-registration callback of AddLibrary (user is the component system).
    static void RegisterLibraryClass(uint32_t classId, uint32_t version, void* user);

private:
    struct cState;
    class cService;

    cBQCriticalSection mLock;
    bool mInitialized = false;
    cIKRFrameWork* mFrameWork;
    cIKRCOMDirector* mRoot = nullptr;
    cKRAtomicRefCount mRefCount;
    std::unique_ptr<cState> mState;
    std::unique_ptr<cService> mService;
};
