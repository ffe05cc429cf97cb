#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/IKRShapeVolume.h"

#include <cstdint>

// Makes a light's bounding volume of the class by class id through the component system
// (the intersection library's classes); null, with the reason logged, when it cannot.
cKRAutoRef<cIKRShapeVolume> SGMakeLightVolume(uint32_t classId);
// A copy of the volume's data for a clone (both of the same class); nothing when either
// is null.
void SGCopyLightVolume(cIKRShapeVolume* from, cIKRShapeVolume* to, uint32_t dataSize);
