#include "framework/text/KRAnyValue.h"

#include "framework/text/KRString.h"

#include <cstdint>
#include <utility>

AnyString::AnyString(const char* text) : mString(new cKRString(text)) { mString->AddRef(); }

AnyString::AnyString(cKRString* shared) : mString(shared ? shared : new cKRString) { mString->AddRef(); }

AnyString::AnyString(const AnyString& other) : AnyValue(other), mString(other.mString) { mString->AddRef(); }

AnyString::~AnyString() { mString->Release(); }

bool AnyString::Assign(const AnyValue& other) {
    if (other.GetTypeId() != kTypeId) return false;
    cKRString* theirs = static_cast<const AnyString&>(other).mString;
    theirs->AddRef();
    std::exchange(mString, theirs)->Release();
    return true;
}

int32_t AnyString::Compare(const AnyValue& other) const {
    if (other.GetTypeId() != kTypeId) return kTypeId < other.GetTypeId() ? -1 : 1;
    const int32_t order = mString->CompareString(*static_cast<const AnyString&>(other).mString);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool AnyAny::Assign(const AnyValue& other) {
    if (other.GetTypeId() != kTypeId) return false;
    mTarget = static_cast<const AnyAny&>(other).mTarget;
    return true;
}

int32_t AnyAny::Compare(const AnyValue& other) const {
    if (other.GetTypeId() != kTypeId) return kTypeId < other.GetTypeId() ? -1 : 1;
    const uintptr_t mine = reinterpret_cast<uintptr_t>(mTarget);
    const uintptr_t theirs = reinterpret_cast<uintptr_t>(static_cast<const AnyAny&>(other).mTarget);
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}
