/*
 * Blends a three-float position through the outlet base's BlendFloats and sets it as the node's
 * translation. Apply goes through Evaluate, so a caller that wants only the value gets it in its
 * own array without the node being touched.
 */
#include "animation/outlets/ChannelUberOutletXYZ.h"

#include "math/Vector3f.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/ITransformNode.h"

cIKRUnknown* cChannelUberOutletXYZ::Create() { return static_cast<cIChannelUberOutlet*>(new cChannelUberOutletXYZ); }

bool cChannelUberOutletXYZ::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == cIChannelUberOutletXYZ::kIID) return KRAnswerInterface<cIChannelUberOutletXYZ>(this, out);
    return cChannelUberOutlet::QueryInterface(iid, out);
}

bool cChannelUberOutletXYZ::IsSupportedInterface(uint32_t iid) {
    return iid == cIChannelUberOutletXYZ::kIID || cChannelUberOutlet::IsSupportedInterface(iid);
}

cIExtension* cChannelUberOutletXYZ::Clone() {
    auto* clone = new cChannelUberOutletXYZ;
    clone->SetName(GetName());
    // Only the name is carried over, not the blended records, and the clone is handed back with a
    // reference already added here.
    clone->AddRef();
    return clone;
}

void cChannelUberOutletXYZ::GetOwnClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cChannelUberOutletXYZ::Evaluate(int32_t time, float* outPosition) {
    return outPosition && BlendFloats(time, outPosition, 3, true);
}

void cChannelUberOutletXYZ::Apply(int32_t time) {
    cITransformNode* node = GetTransformNode();
    // Nothing is evaluated without a blended record and a node, and when Evaluate fails the node
    // keeps its translation.
    if (mBlended.empty() || !node || !Evaluate(time, mBlendedPosition)) return;
    node->SetTranslation(Vector3f{mBlendedPosition[0], mBlendedPosition[1], mBlendedPosition[2]});
}
