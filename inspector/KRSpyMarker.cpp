#include "inspector/KRSpyMarker.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownBase.h"
#include "windows/IKRWin.h"

namespace {

// A property needs an object; this one carries nothing.
class cKRSpyMarker final : public cKRUnknownBase {};

}  // namespace

bool KRSpyMark(cIKRWin* window) {
    if (!window) return false;
    cKRAutoRef<cIKRUnknown> marker(new cKRSpyMarker);
    return window->SetProperty(kKRSpyMarkerProperty, marker);
}

bool KRSpyIsMarked(cIKRWin* window) {
    cKRAutoRef<cIKRUnknown> marker;
    return window && window->GetProperty(kKRSpyMarkerProperty, marker.Receive()) && marker;
}
