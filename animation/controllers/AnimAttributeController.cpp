/*
 * Narrows the shared attribute binding to targets that are not bone targets and sizes outlets by
 * the channel type's float count.
 */
#include "animation/controllers/AnimAttributeController.h"

#include "animation/channels/IChannelType.h"
#include "animation/packed/IAnimTarget.h"

cIKRUnknown* cAnimAttributeController::Create() {
    return static_cast<cIAnimController*>(new cAnimAttributeController);
}

bool cAnimAttributeController::QueryInterface(uint32_t iid, void** out) {
    // Ids other than this interface's, and a null out, go to the base class.
    if (out && iid == cIAnimAttributeController::kIID) return KRAnswerInterface<cIAnimAttributeController>(this, out);
    return cAnimControllerBase::QueryInterface(iid, out);
}

bool cAnimAttributeController::BindsTarget(cIAnimTarget* target) { return !target->IsBoneTarget(); }

int32_t cAnimAttributeController::OutletCount(cIChannelType* type) { return int32_t(type->GetFloatCount()); }
