#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"

// The object answered as T (a reference held by the result); empty for null or when the
// object does not answer T::kIID.
template <class T>
cKRAutoRef<T> SGQueryAs(cIKRUnknown* object) {
    cKRAutoRef<T> answer;
    if (object && !object->QueryInterface(T::kIID, answer.ReceiveVoid())) answer.Reset();
    return answer;
}
