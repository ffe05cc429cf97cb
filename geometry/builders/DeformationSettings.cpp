/*
 * Starts from the defaults and lets the application's property set override them one by one,
 * returning the result by value so that a build works on one fixed set of numbers.
 */
#include "geometry/builders/DeformationSettings.h"

#include "framework/com/KRServiceRef.h"
#include "framework/text/KRPropertySet.h"

#include <algorithm>

sDeformationSettings sDeformationSettings::FromProperties() {
    sDeformationSettings settings;
    cKRServiceRef<cIKRPropertySet> properties(kKRApplicationPropertiesServiceID);
    // Without a property service the defaults stand.
    if (!properties) return settings;
    AnyUint32 influences(settings.maxInfluences);
    AnyFloat32 influenceThreshold(settings.influenceThreshold);
    AnySint32 deltas(int32_t(settings.maxDeltas));
    AnyFloat32 deltaThreshold(settings.deltaThreshold);
    properties->GetPropertyValue("geomMaxBoneInfluencesPerVertex", influences);
    properties->GetPropertyValue("geomBoneInfluenceThreshold", influenceThreshold);
    properties->GetPropertyValue("geomMaxMorphTargetDeltasPerVertex", deltas);
    properties->GetPropertyValue("geomMorphTargetDeltaThreshold", deltaThreshold);
    // Caps the count at the number of slots: 9 becomes 4, while 0 stays 0.
    settings.maxInfluences = std::min(influences.Get(), kMaxSlots);
    settings.influenceThreshold = influenceThreshold.Get();
    // Compared unsigned: negative counts mean "as many as there are slots".
    settings.maxDeltas = std::min(uint32_t(deltas.Get()), kMaxSlots);
    settings.deltaThreshold = deltaThreshold.Get();
    return settings;
}
