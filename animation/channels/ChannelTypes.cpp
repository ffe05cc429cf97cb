/*
 * Makes and hands out the shared channel type instances. Each getter builds its type on the first
 * call, which also fetches the value operations that type uses, and the component factories return
 * the same pointers, so a type read from a record is the one the code uses.
 */
#include "animation/channels/ChannelTypes.h"

#include "animation/channels/ChannelTypeF1.h"
#include "animation/channels/ChannelTypeF2.h"
#include "animation/channels/ChannelTypeF3.h"
#include "animation/channels/ChannelTypeF4.h"
#include "animation/channels/ChannelTypeQ.h"
#include "animation/channels/ChannelTypeXYZ.h"

namespace {

// A type missing from this list is refused wherever the list is the set of allowed classes.
constexpr uint32_t kClassIds[] = {kChannelTypeF1, kChannelTypeF2, kChannelTypeF3,
                                  kChannelTypeF4, kChannelTypeXYZ, kChannelTypeQ};

// The instance holds the one reference the process keeps.
template <class tType>
cIChannelType* MakeType() {
    auto* type = new tType;
    type->AddRef();
    return type;
}

}  // namespace

cIChannelType* GetChannelTypeF1() {
    // The static is a plain pointer, so nothing destroys the type at process exit.
    static cIChannelType* const instance = MakeType<cChannelTypeF1>();
    return instance;
}

cIChannelType* GetChannelTypeF2() {
    static cIChannelType* const instance = MakeType<cChannelTypeF2>();
    return instance;
}

cIChannelType* GetChannelTypeF3() {
    static cIChannelType* const instance = MakeType<cChannelTypeF3>();
    return instance;
}

cIChannelType* GetChannelTypeF4() {
    static cIChannelType* const instance = MakeType<cChannelTypeF4>();
    return instance;
}

cIChannelType* GetChannelTypeXYZ() {
    static cIChannelType* const instance = MakeType<cChannelTypeXYZ>();
    return instance;
}

cIChannelType* GetChannelTypeQ() {
    static cIChannelType* const instance = MakeType<cChannelTypeQ>();
    return instance;
}

std::span<const uint32_t> ChannelTypeClassIds() { return kClassIds; }

// No reference is added for the caller, just as cChannelQ::Create returns its object without one.
cIKRUnknown* CreateChannelTypeF1() { return GetChannelTypeF1(); }
cIKRUnknown* CreateChannelTypeF2() { return GetChannelTypeF2(); }
cIKRUnknown* CreateChannelTypeF3() { return GetChannelTypeF3(); }
cIKRUnknown* CreateChannelTypeF4() { return GetChannelTypeF4(); }
cIKRUnknown* CreateChannelTypeXYZ() { return GetChannelTypeXYZ(); }
cIKRUnknown* CreateChannelTypeQ() { return GetChannelTypeQ(); }

bool SameChannelType(cIChannelType* a, cIChannelType* b) {
    if (!a || !b) return false;
    // Both tests are needed: F1 and F2 share operations but differ in count, while F4 and Q both
    // have four floats but are built with different operations.
    return a == b || (a->GetFloatCount() == b->GetFloatCount() && a->GetValueOps() == b->GetValueOps());
}
