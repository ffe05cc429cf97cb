// A loadable module for the library tests: its own director, implemented over the
// interface declarations alone, answers one class.
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/text/KRString.h"

namespace {

constexpr uint32_t kModuleClass = 0x7e570001;

// Counts from zero: the first reference comes from a successful QueryInterface, which the caller
// must balance with Release.
class cModuleObject final : public cIKRUnknown {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID) return false;
        *out = this;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override {
        // A count of 0 or 1 both destroy the object, so releasing one that was never referenced
        // does not wrap the count.
        if (mCount <= 1) {
            delete this;
            return 0;
        }
        return --mCount;
    }

private:
    uint32_t mCount = 0;
};

// Lives in static storage, so its reference methods answer constants and QueryInterface takes no
// reference. Releasing it can never delete it.
class cModuleDirector final : public cIKRCOMDirector {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRCOMDirector::kIID) return false;
        *out = static_cast<cIKRCOMDirector*>(this);
        return true;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 0; }
    bool InitializeCOM(cIKRCOM* com, const char*) override {
        mCOM = com;
        return com != nullptr;
    }
    bool OnStart(cIKRCOM*) override { return true; }
    void EnumClassObjects(tKRClassCallback callback, void* user) override { callback(kModuleClass, 0, user); }
    // On success the caller owns the one reference taken by QueryInterface. An unknown class is
    // refused before anything is allocated.
    bool GetClassObject(uint32_t classId, uint32_t iid, void** out) override {
        if (classId != kModuleClass) return false;
        cIKRUnknown* object = new cModuleObject;
        if (object->QueryInterface(iid, out)) return true;
        // The refused query left the count at zero; this pair takes it to 1 and back, which
        // deletes the object.
        object->AddRef();
        object->Release();
        return false;
    }
    bool CanUnloadNow() override { return false; }
    uint32_t GetRefCount() override { return 0; }
    uint32_t Unref() override { return 0; }
    cIKRFrameWork* GetFrameWork() override { return mCOM ? mCOM->GetFrameWork() : nullptr; }
    cIKRCOM* GetCOM() override { return mCOM; }
    uint32_t GetDirectorID() override { return 0x7e570000; }
    bool GetLibraryPath(cIKRString*) override { return false; }

private:
    cIKRCOM* mCOM = nullptr;
};

}  // namespace

// C linkage keeps the symbol name unmangled and default visibility exports it, so a loader can
// find it by name. The static director is built on the first call, and later calls return the same
// one.
extern "C" __attribute__((visibility("default"))) cIKRCOMDirector* KRDllGetKRCOMDirector() {
    static cModuleDirector director;
    return &director;
}
