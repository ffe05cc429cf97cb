#pragma once
#include "framework/com/KRExceptionBase.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace nKRGraphic4 {

// Failures that make the graphics layer unusable as a whole.
class cError : public cIKRExceptionBase {
public:
    enum : int32_t { kInternalDriverError = 0, kDirect3DCreateFailure = 1, kNoAdapters = 2 };

    explicit cError(int32_t code) : mCode(code) {}
    // The code's fixed name; "UNKNOWN" for a code this layer never raises.
    const char* GetMessage() const override;
    int32_t GetCode() const { return mCode; }

private:
    int32_t mCode;
};

// The symbolic name of a Direct3D result, asked of the graphics system service;
// "unknown Direct3D error" when there is no such service or it has no name to give.
const char* GetDirect3DErrorText(HRESULT result);

}  // namespace nKRGraphic4

namespace nBQGraphic4 {

// A failed Direct3D call.
class cD3DException : public cIKRExceptionBase {
public:
    explicit cD3DException(HRESULT result) : mResult(result) {}
    const char* GetMessage() const override;
    HRESULT GetResult() const { return mResult; }

private:
    HRESULT mResult;
};

// Throws cD3DException for a failed result; answers the result otherwise.
inline HRESULT ThrowIfFailed(HRESULT result) {
    if (KRD3DFailed(result)) throw cD3DException(result);
    return result;
}

}  // namespace nBQGraphic4
