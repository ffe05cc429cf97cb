#pragma once
#include "framework/com/KRUnknownSelfEnding.h"

// AddRef and Release written once for an object that implements one or more interfaces:
// one function each overrides the counting of every interface, so all of them change the
// one count. QueryInterface stays the object's own. The count starts at 0 unless the
// object is made already owned by its creator (initialCount 1). The counting is the
// self-ending base's; an object of this kind ends by being deleted.
//   class cFoo : public cKRUnknownOf<cIFoo, cIBar> { bool QueryInterface(...) override; ... };
template <class Count, class... Interfaces>
class cKRUnknownCounted : public cKRUnknownSelfEnding<Count, Interfaces...> {
    using Base = cKRUnknownSelfEnding<Count, Interfaces...>;

public:
    // An interface may declare its own assignment (the string's does); the counted copy
    // assignment must not hide it.
    using Base::operator=;

protected:
    explicit cKRUnknownCounted(uint32_t initialCount = 0) : Base(initialCount) {}

private:
    // Final, so that no counted object declares an end of its own by accident: those
    // derive from the self-ending base instead.
    void EndOfLife() final { delete this; }
};

// For objects used by one thread.
template <class... Interfaces>
using cKRUnknownOf = cKRUnknownCounted<cKRPlainRefCount, Interfaces...>;
// For objects shared between threads (workers, queues, messages, shared resources).
template <class... Interfaces>
using cKRUnknownOfMT = cKRUnknownCounted<cKRAtomicRefCount, Interfaces...>;
