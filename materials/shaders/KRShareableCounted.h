#pragma once
#include "framework/com/KRUnknownSelfEnding.h"

class cIKRShareableRenderObject;

// Takes a shared render object out of the material manager's pool.
void KRUnshareRenderObject(cIKRShareableRenderObject* object);

// The count and the shared flag of a render object the material manager may pool: on the
// last reference a shared object first leaves the pool, so the pool never hands out a
// dead object. Interface is the object's interface (a cIKRShareableRenderObject).
template <class Interface>
class cKRShareableCounted : public cKRUnknownSelfEndingOf<Interface> {
public:
    void SetShared(bool shared) override { mShared = shared; }
    bool IsShared() override { return mShared; }

protected:
    void EndOfLife() override {
        if (mShared) KRUnshareRenderObject(this);
        delete this;
    }

private:
    bool mShared = false;
};
