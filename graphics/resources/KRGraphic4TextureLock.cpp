#include "graphics/device/KRGraphic4DeviceObject.h"

#include <utility>

namespace nKRGraphic4 {

void cTextureLock::Fill(cILockableSurface* newObject, const sSurfaceRect& rect, uint8_t* newBits, int32_t newPitch,
                        int32_t newRowBytes, int32_t newRowCount) {
    if (newObject) newObject->AddRef();
    if (cILockableSurface* old = std::exchange(object, newObject)) old->Release();
    left = rect.left;
    top = rect.top;
    right = rect.right;
    bottom = rect.bottom;
    bits = newBits;
    pitch = newPitch;
    rowBytes = newRowBytes;
    rowCount = newRowCount;
}

void cTextureLock::End() {
    if (!object) return;
    object->Unlock(this);
    // A surface may empty the record itself while unlocking (memory surfaces do); then
    // its reference is already gone.
    if (cILockableSurface* held = std::exchange(object, nullptr)) held->Release();
    bits = nullptr;
    pitch = 0;
    rowBytes = 0;
    rowCount = 0;
}

}  // namespace nKRGraphic4
