#pragma once
#include <utility>

// Holds one reference to a component object (or to nothing). Works for any type with
// AddRef and Release: interfaces and the reference-counted bases alike.
template <class T>
class cKRAutoRef {
public:
    cKRAutoRef() = default;
    cKRAutoRef(T* pointer) : mPointer(pointer) {  // NOLINT: converting on purpose
        if (mPointer) mPointer->AddRef();
    }
    cKRAutoRef(const cKRAutoRef& other) : cKRAutoRef(other.mPointer) {}
    cKRAutoRef(cKRAutoRef&& other) noexcept : mPointer(std::exchange(other.mPointer, nullptr)) {}
    ~cKRAutoRef() { Reset(); }

    // References the new pointee before releasing the old one, so assigning a holder
    // whose pointee lives only through this holder is safe.
    cKRAutoRef& operator=(T* pointer) {
        if (pointer == mPointer) return *this;
        if (pointer) pointer->AddRef();
        T* old = std::exchange(mPointer, pointer);
        if (old) old->Release();
        return *this;
    }
    cKRAutoRef& operator=(const cKRAutoRef& other) { return *this = other.mPointer; }
    cKRAutoRef& operator=(cKRAutoRef&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(mPointer, std::exchange(other.mPointer, nullptr));
            if (old) old->Release();
        }
        return *this;
    }

    // Stores null first, then releases the old pointee.
    void Reset() {
        T* old = std::exchange(mPointer, nullptr);
        if (old) old->Release();
    }

    // Takes over a reference the caller already owns (a factory's or a query's result).
    void Adopt(T* pointer) {
        T* old = std::exchange(mPointer, pointer);
        if (old) old->Release();
    }
    // Gives up the held reference to the caller without releasing it.
    T* Detach() { return std::exchange(mPointer, nullptr); }

    // An out parameter for calls that return a new reference (QueryInterface, CreateInstance):
    // the current pointee is released first.
    void** ReceiveVoid() {
        Reset();
        return reinterpret_cast<void**>(&mPointer);
    }
    T** Receive() {
        Reset();
        return &mPointer;
    }

    T* Get() const { return mPointer; }
    T* operator->() const { return mPointer; }
    T& operator*() const { return *mPointer; }
    explicit operator bool() const { return mPointer != nullptr; }
    operator T*() const { return mPointer; }  // NOLINT: passes where raw pointers are taken

private:
    T* mPointer = nullptr;
};
