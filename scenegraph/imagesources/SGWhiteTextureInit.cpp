/*
 * Paints a texture white by locking its top level and filling it row by row; without a texture, a
 * level or a lock it does nothing.
 */
#include "scenegraph/imagesources/SGWhiteTextureInit.h"

#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/resources/KRGraphic4ITexture.h"

#include <cstring>

namespace {

constexpr uint8_t kWhite = 0xFF;

}  // namespace

bool cSGWhiteTextureInit::QueryInterface(uint32_t iid, void** out) {
    if (!out || iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRUnknown>(this, out);
}

void cSGWhiteTextureInit::Initialize(nKRGraphic4::cITexture* texture) {
    nKRGraphic4::cILockableSurface* level = texture ? texture->GetLockableLevelSurface(0) : nullptr;
    nKRGraphic4::cTextureLock lock;
    // The order matters: the level is checked before Lock is called on it, and the lock's fields
    // are read only after Lock succeeds.
    if (!level || !level->Lock(&lock, false) || !lock.bits) return;
    // A lock that reports a negative row width or count fills nothing.
    if (lock.rowBytes > 0 && lock.rowCount > 0 && lock.pitch >= lock.rowBytes)
        for (int32_t row = 0; row < lock.rowCount; ++row)
            std::memset(lock.bits + int64_t(row) * lock.pitch, kWhite, size_t(lock.rowBytes));
    // Reached also when the size test skipped the fill, so the lock is ended either way.
    lock.End();
}
