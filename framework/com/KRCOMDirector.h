#pragma once
#include "framework/com/KRRefCount.h"
#include "framework/com/KRFrameWorkHook.h"
#include "framework/com/KRUnknown.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class cIKRCOM;
class cIKRFrameWork;
class cIKRString;

// Callback of EnumClassObjects: (class id, version, user value). Directors pass version 0.
using tKRClassCallback = void (*)(uint32_t classId, uint32_t version, void* user);
// Kind-1 class entry: returns a new object with count 0.
using tKRClassFactory = cIKRUnknown* (*)();
// Kind-2 class entry: answers the request itself.
using tKRClassCreator = bool (*)(uint32_t iid, void** out);

// A module director: maps its module's class ids to factories, links the directors of the
// modules it contains and creates its module's services when started.
class cIKRCOMDirector : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa21ee941;

    virtual bool InitializeCOM(cIKRCOM* com, const char* libraryPath) = 0;
    // Creates and registers the module's services.
    virtual bool OnStart(cIKRCOM* com) = 0;
    virtual void EnumClassObjects(tKRClassCallback callback, void* user) = 0;
    // Children first (in linking order), then the own class map.
    virtual bool GetClassObject(uint32_t classId, uint32_t iid, void** out) = 0;
    virtual bool CanUnloadNow() = 0;
    virtual uint32_t GetRefCount() = 0;
    virtual uint32_t Unref() = 0;
    virtual cIKRFrameWork* GetFrameWork() = 0;
    virtual cIKRCOM* GetCOM() = 0;
    virtual uint32_t GetDirectorID() = 0;
    virtual bool GetLibraryPath(cIKRString* out) = 0;
};

// Base of every module director: one static instance per module, never destroyed by its
// count. Carries a framework hook whose handlers answer true unless overridden.
class cKRCOMDirector : public cIKRCOMDirector, public cIKRFrameWorkHook {
public:
    explicit cKRCOMDirector(uint32_t directorId);
    virtual ~cKRCOMDirector();
    cKRCOMDirector(const cKRCOMDirector&) = delete;
    cKRCOMDirector& operator=(const cKRCOMDirector&) = delete;

    // Answers 1 and the director id with the director, 0x03fa40bf with its hook.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // Never destroys: drops a reference like Unref.
    uint32_t Release() override;

    bool InitializeCOM(cIKRCOM* com, const char* libraryPath) override;
    bool OnStart(cIKRCOM*) override { return true; }
    void EnumClassObjects(tKRClassCallback callback, void* user) override;
    bool GetClassObject(uint32_t classId, uint32_t iid, void** out) override;
    // A module may go once none of the objects made through this director is alive;
    // directors count nothing by default, so the base never allows it.
    bool CanUnloadNow() override { return false; }
    uint32_t GetRefCount() override { return mRefCount.Get(); }
    uint32_t Unref() override;
    cIKRFrameWork* GetFrameWork() override { return mFrameWork; }
    cIKRCOM* GetCOM() override { return mCOM; }
    uint32_t GetDirectorID() override { return mDirectorId; }
    bool GetLibraryPath(cIKRString* out) override;
    const std::string& LibraryPath() const { return mLibraryPath; }

    bool PreFrameWorkInit(cIKRFrameWork*) override { return true; }
    bool PreAppInit(cIKRFrameWork*) override { return true; }
    bool PostAppInit(cIKRFrameWork*) override { return true; }
    bool PreAppShutdown(cIKRFrameWork*) override { return true; }
    bool PostAppShutdown(cIKRFrameWork*) override { return true; }
    bool PostSystemServiceShutdown(cIKRFrameWork*) override { return true; }
    bool AbortiveQuit(cIKRFrameWork*) override { return true; }
    bool OnOtherStage(cIKRFrameWork*) override { return true; }

    // Registration, called by the module director's constructor. An id already present
    // keeps its first entry.
    void AddClass(uint32_t classId, tKRClassFactory factory);
    void AddClassCreator(uint32_t classId, tKRClassCreator creator);
    // Links a child: it (and its descendants) receive this director's component system
    // and path; every descendant is also listed here, each after its own descendants.
    void AddDirector(cKRCOMDirector* child);
    const std::vector<cKRCOMDirector*>& Children() const { return mChildren; }
    // Drops the component system (and its framework) when it is com, here and in every
    // linked director: called when that component system goes away.
    void ForgetCOM(cIKRCOM* com);

private:
    struct sClassEntry {
        int32_t kind;  // 1 factory, 2 creator
        tKRClassFactory factory;
        tKRClassCreator creator;
    };

    uint32_t mDirectorId;
    cKRAtomicRefCount mRefCount;
    std::string mLibraryPath;
    cIKRCOM* mCOM = nullptr;
    cIKRFrameWork* mFrameWork = nullptr;
    std::vector<cKRCOMDirector*> mChildren;
    std::unordered_map<uint32_t, sClassEntry> mClasses;
};

// Root director of the framework module; registers no classes. Built on first use of
// KRGetCOMDirector, which must come after the framework object is set.
class cKRFrameWorkCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xa3cad79a;
    cKRFrameWorkCOMDirector();
    // Whether a process framework exists.
    bool HasFrameWork();
};

// The root director (built once, lives until process exit).
cKRCOMDirector* KRGetCOMDirector();
// Makes the root director (when built) and its linked directors forget com.
void KRForgetCOM(cIKRCOM* com);

// Exported by the executable so that modules (and the program itself) find the root
// director by name.
extern "C" cIKRCOMDirector* KRDllGetKRCOMDirector();
