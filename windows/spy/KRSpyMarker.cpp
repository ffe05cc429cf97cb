/*
 * Marks a window by setting a small counted object as one of its properties, and later tells a
 * marked window by finding an object there.
 */
#include "windows/spy/KRSpyMarker.h"

#include "framework/com/KRAutoRef.h"
#include "windows/IKRWin.h"

namespace {

// A property needs an object; this one carries nothing.
class cKRSpyMarker final : public cIKRUnknown {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID) return false;
        *out = static_cast<cIKRUnknown*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        const uint32_t count = --mRefCount;
        if (count == 0) delete this;
        return count;
    }

private:
    ~cKRSpyMarker() = default;
    uint32_t mRefCount = 0;
};

}  // namespace

bool KRSpyMark(cIKRWin* window) {
    if (!window) return false;
    // The count starts at zero and this holder adds the first reference. It lets go on return, so
    // the marker lives on only through a reference taken by the window.
    cKRAutoRef<cIKRUnknown> marker(new cKRSpyMarker);
    return window->SetProperty(kKRSpyMarkerProperty, marker);
}

bool KRSpyIsMarked(cIKRWin* window) {
    cKRAutoRef<cIKRUnknown> marker;
    return window && window->GetProperty(kKRSpyMarkerProperty, marker.Receive()) && marker;
}
