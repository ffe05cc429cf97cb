#pragma once
#include "framework/com/KRFrameWork.h"

#include <cstdint>
#include <utility>

// Holds one reference to a system service found through the process framework by service
// id and interface id. Null when there is no framework, no such service, or the service
// does not answer the interface.
template <class T>
class cKRServiceRef {
public:
    explicit cKRServiceRef(uint32_t serviceId, uint32_t iid = T::kIID) {
        if (cIKRFrameWork* framework = KRGetFrameWork()) {
            void* out = nullptr;
            if (framework->GetSystemService(serviceId, iid, &out)) mPointer = static_cast<T*>(out);
        }
    }
    cKRServiceRef(const cKRServiceRef&) = delete;
    cKRServiceRef& operator=(const cKRServiceRef&) = delete;
    cKRServiceRef(cKRServiceRef&& other) noexcept : mPointer(std::exchange(other.mPointer, nullptr)) {}
    ~cKRServiceRef() {
        // A release must never escape a destructor.
        try {
            if (mPointer) mPointer->Release();
        } catch (...) {
        }
    }

    T* Get() const { return mPointer; }
    T* operator->() const { return mPointer; }
    explicit operator bool() const { return mPointer != nullptr; }
    operator T*() const { return mPointer; }  // NOLINT: passes where raw pointers are taken
    // Gives the reference to the caller.
    T* Detach() { return std::exchange(mPointer, nullptr); }

private:
    T* mPointer = nullptr;
};
