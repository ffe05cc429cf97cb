/*
 * Answers interface queries for shader controllers, decides whether two controllers are equal, and
 * logs validation refusals. Validation stores a hash built from the parameter interface id and the
 * class's parameters, and IsEqual compares that hash before the parameters themselves, so the
 * parameters have to be complete before validation runs.
 */
#include "materials/shaders/ShaderControllerBase.h"

#include "framework/log/BQDebugMessage.h"
#include "math/KRHash.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr char kValidationGroup[] = "Shader validation";
constexpr int32_t kValidationPriority = 4;
constexpr int32_t kValidationLevel = 8;
// The origin the messages name.
constexpr char kControllersSource[] = "KRSceneGraphShaderControllers";

}  // namespace

bool cShaderControllerBase::QueryInterface(uint32_t iid, void** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    if (iid == cIShaderController::kIID) return KRAnswerInterface<cIShaderController>(this, out);
    if (iid == GetOwnClassId()) {
        *out = this;  // a type test: no reference
        return true;
    }
    if (iid == cIKRUnknown::kIID || iid == cIKRShareableRenderObject::kIID) {
        return KRAnswerInterface<cIShaderController>(this, out);
    }
    // The derived class supplied this pointer at construction, because the base cannot cast to an
    // interface it does not inherit. Unlike the own-class answer, this one takes a reference that
    // the caller must release.
    if (iid == mParameterIID) {
        *out = mParameterInterface;
        AddRef();
        return true;
    }
    return false;
}

bool cShaderControllerBase::IsEqual(cIKRShareableRenderObject* other) {
    void* sameClass = nullptr;
    if (other == nullptr || !other->QueryInterface(GetOwnClassId(), &sameClass) || sameClass == nullptr) return false;
    auto* controller = static_cast<cShaderControllerBase*>(sameClass);
    if (controller == this) return true;
    // Different hashes settle the answer cheaply; equal ones can still be a collision, so the
    // parameters decide.
    return controller->mHash == mHash && HasEqualParameters(controller);
}

uint32_t cShaderControllerBase::CombineHash(uint32_t parameterIID, uint32_t parameterHash) {
    return HashUint64(HashUint32(parameterHash), HashUint32(parameterIID));
}

bool cShaderControllerBase::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps*, const cKRRenderShaderContext&,
                                                           bool, bool) {
    mHash = CombineHash(mParameterIID, HashParameters());
    return true;
}

void LogControllerRefusal(bool verbose, int32_t line, const char* format, ...) {
    if (!verbose) return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // The text is already formatted, so it is passed through "%s": a percent sign in it would
    // otherwise be read as a conversion.
    cBQDebugMessage(kValidationLevel, kControllersSource, line).Log(kValidationGroup, kValidationPriority, "%s", text);
}
