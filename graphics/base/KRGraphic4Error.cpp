/*
 * Turns graphics failures into text. Layer-wide errors are named by a fixed switch, while a
 * Direct3D result is looked up through the graphics system service at the moment the message is
 * asked for, so the text for one exception depends on whether that service can be reached then.
 */
#include "graphics/base/KRGraphic4Error.h"

#include "framework/com/KRServiceRef.h"
#include "graphics/device/KRGraphic4System.h"

namespace nKRGraphic4 {

const char* cError::GetMessage() const {
    switch (mCode) {
    case kInternalDriverError:
        return "kInternalDriverError";
    case kDirect3DCreateFailure:
        return "kDirect3DCreateFailure";
    case kNoAdapters:
        return "kNoAdapters";
    default:
        return "UNKNOWN";
    }
}

const char* GetDirect3DErrorText(HRESULT result) {
    constexpr const char* kNoName = "unknown Direct3D error";
    // The reference is released by the holder, also when the lookup throws.
    cKRServiceRef<cISystemDX> system(kSystemServiceID, cISystemDX::kIID);
    if (!system) return kNoName;
    const char* text = system->GetErrorString(result);
    // A null answer is replaced by the fixed text, so callers never receive null.
    return text ? text : kNoName;
}

}  // namespace nKRGraphic4

namespace nBQGraphic4 {

const char* cD3DException::GetMessage() const { return nKRGraphic4::GetDirect3DErrorText(mResult); }

}  // namespace nBQGraphic4
