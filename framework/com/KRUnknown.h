#pragma once
#include <cstdint>

// The base interface of every component object. Every interface of the system begins
// with these three operations; each names itself by a 32-bit id in kIID.
class cIKRUnknown {
public:
    static constexpr uint32_t kIID = 1;

    // Stores the interface answering iid in out and adds a reference; false (out
    // untouched) when the object does not answer iid.
    virtual bool QueryInterface(uint32_t iid, void** out) = 0;
    // Adds a reference; returns the new count.
    virtual uint32_t AddRef() = 0;
    // Drops a reference; returns the new count, 0 when the object was destroyed.
    virtual uint32_t Release() = 0;

protected:
    virtual ~cIKRUnknown() = default;
};

// Typed query: KRQueryInterface(object, &typedPointer) asks for T::kIID.
template <class T>
bool KRQueryInterface(cIKRUnknown* object, T** out) {
    return object && object->QueryInterface(T::kIID, reinterpret_cast<void**>(out));
}

// Answers a query for interface T of an object that derives from T: stores the T
// sub-object and adds a reference through the object's own AddRef.
template <class T, class Object>
bool KRAnswerInterface(Object* object, void** out) {
    *out = static_cast<T*>(object);
    object->AddRef();
    return true;
}
