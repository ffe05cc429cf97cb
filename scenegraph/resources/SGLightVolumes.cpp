/*
 * Creates the bounding volumes that lights use and copies one volume's data block into another of
 * the same class.
 */
#include "scenegraph/resources/SGLightVolumes.h"

#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"

#include <cstring>

cKRAutoRef<cIKRShapeVolume> SGMakeLightVolume(uint32_t classId) {
    cKRAutoRef<cIKRShapeVolume> volume;
    if (!KRCreateInstance(classId, volume.Receive()) || !volume) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("KRSceneGraph", 2, "light: bounding volume (class 0x%08x) cannot be created\n", classId);
        return {};
    }
    return volume;
}

void SGCopyLightVolume(cIKRShapeVolume* from, cIKRShapeVolume* to, uint32_t dataSize) {
    // Equal class ids mean one data layout for both; dataSize must not exceed that block, as
    // memcpy checks nothing.
    if (!from || !to || from->GetClassID() != to->GetClassID()) return;
    std::memcpy(to->GetData(), from->GetData(), dataSize);
}
