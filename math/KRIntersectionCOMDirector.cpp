/*
 * Registers the creation function of each intersection volume under its class id and hands out the
 * single director that holds these registrations.
 */
#include "math/KRIntersectionCOMDirector.h"

#include "math/KRFrustum.h"
#include "math/KRLinearVolume.h"
#include "math/KRShapeVolumes.h"

// Each id must be paired with the Create of the same class. A new volume needs its own line here
// before this director can know it.
cKRIntersectionCOMDirector::cKRIntersectionCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRLinearVolume1::kCLSID, &cKRLinearVolume1::Create);
    AddClass(cKRLinearVolume2::kCLSID, &cKRLinearVolume2::Create);
    AddClass(cKRLinearVolume3::kCLSID, &cKRLinearVolume3::Create);
    AddClass(cKRAxisBoxVolume::kCLSID, &cKRAxisBoxVolume::Create);
    AddClass(cKROrientedBoxVolume::kCLSID, &cKROrientedBoxVolume::Create);
    AddClass(cKRSphereVolume::kCLSID, &cKRSphereVolume::Create);
    AddClass(cKRAxisConeVolume::kCLSID, &cKRAxisConeVolume::Create);
    AddClass(cKROrientedConeVolume::kCLSID, &cKROrientedConeVolume::Create);
    AddClass(cKRTriangleTreeVolume::kCLSID, &cKRTriangleTreeVolume::Create);
    AddClass(cKRFrustum::kCLSID, &cKRFrustum::Create);
}

// All callers share this one static object, so none may delete it.
cKRIntersectionCOMDirector* GetKRIntersectionCOMDirector() {
    static cKRIntersectionCOMDirector sDirector;
    return &sDirector;
}
