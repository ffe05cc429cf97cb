/*
 * Narrows the shared attribute binding to targets of kind kBlendTargetKind and sizes outlets by
 * the channel type's component count.
 */
#include "animation/controllers/AnimAttributeBlendController.h"

#include "animation/channels/IChannelType.h"
#include "animation/packed/IAnimTarget.h"

cIKRUnknown* cAnimAttributeBlendController::Create() {
    return static_cast<cIAnimController*>(new cAnimAttributeBlendController);
}

bool cAnimAttributeBlendController::QueryInterface(uint32_t iid, void** out) {
    // A null out skips this branch, and like an id other than this interface's it is left to the
    // base class.
    if (out && iid == cIAnimAttributeBlendController::kIID)
        return KRAnswerInterface<cIAnimAttributeBlendController>(this, out);
    return cAnimControllerBase::QueryInterface(iid, out);
}

bool cAnimAttributeBlendController::BindsTarget(cIAnimTarget* target) {
    return target->GetKind() == kBlendTargetKind;
}

int32_t cAnimAttributeBlendController::OutletCount(cIChannelType* type) {
    return int32_t(type->GetComponentCount());
}
