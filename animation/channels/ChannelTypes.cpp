#include "animation/channels/ChannelTypes.h"

#include "animation/channels/ChannelKeysF.h"
#include "animation/channels/ChannelKeysQ.h"
#include "animation/channels/ChannelType.h"

namespace {

constexpr uint32_t kRotationComponents = 3;

constexpr sChannelTypeInfo kF1{kChannelTypeF1, "cChannelTypeF1", 0xfc16343d, nullptr, 1, 1};
constexpr sChannelTypeInfo kF2{kChannelTypeF2, "cChannelTypeF2", 0x6d41b6f4, nullptr, 2, 2};
constexpr sChannelTypeInfo kF3{kChannelTypeF3, "cChannelTypeF3", 0xfb071a39, nullptr, 3, 3};
constexpr sChannelTypeInfo kF4{kChannelTypeF4, "cChannelTypeF4", 0xfb115a99, nullptr, 4, 4};
constexpr sChannelTypeInfo kXYZ{kChannelTypeXYZ, "cChannelTypeXYZ", 0xbb0aff2f, &kF3, 3, 3};
// A rotation value is a quaternion of four floats, keyed as three Euler angles.
constexpr sChannelTypeInfo kQ{kChannelTypeQ, "cChannelTypeQ", 0x1b115b28, &kF4, 4, kRotationComponents};

constexpr uint32_t kClassIds[] = {kChannelTypeF1, kChannelTypeF2, kChannelTypeF3,
                                  kChannelTypeF4, kChannelTypeXYZ, kChannelTypeQ};

// The instance holds the one reference the process keeps.
cIChannelType* MakeType(const sChannelTypeInfo& info, cIChannelValueOps* valueOps) {
    auto* type = new cChannelType(info, valueOps);
    type->AddRef();
    return type;
}

}  // namespace

cIChannelType* GetChannelTypeF1() {
    static cIChannelType* const instance = MakeType(kF1, cChannelKeysF::Get());
    return instance;
}

cIChannelType* GetChannelTypeF2() {
    static cIChannelType* const instance = MakeType(kF2, cChannelKeysF::Get());
    return instance;
}

cIChannelType* GetChannelTypeF3() {
    static cIChannelType* const instance = MakeType(kF3, cChannelKeysF::Get());
    return instance;
}

cIChannelType* GetChannelTypeF4() {
    static cIChannelType* const instance = MakeType(kF4, cChannelKeysF::Get());
    return instance;
}

cIChannelType* GetChannelTypeXYZ() {
    static cIChannelType* const instance = MakeType(kXYZ, cChannelKeysXYZ::Get());
    return instance;
}

cIChannelType* GetChannelTypeQ() {
    static cIChannelType* const instance = MakeType(kQ, cChannelKeysQ::Get());
    return instance;
}

std::span<const uint32_t> ChannelTypeClassIds() { return kClassIds; }

cIKRUnknown* CreateChannelTypeF1() { return GetChannelTypeF1(); }
cIKRUnknown* CreateChannelTypeF2() { return GetChannelTypeF2(); }
cIKRUnknown* CreateChannelTypeF3() { return GetChannelTypeF3(); }
cIKRUnknown* CreateChannelTypeF4() { return GetChannelTypeF4(); }
cIKRUnknown* CreateChannelTypeXYZ() { return GetChannelTypeXYZ(); }
cIKRUnknown* CreateChannelTypeQ() { return GetChannelTypeQ(); }

bool SameChannelType(cIChannelType* a, cIChannelType* b) {
    if (!a || !b) return false;
    return a == b || (a->GetFloatCount() == b->GetFloatCount() && a->GetValueOps() == b->GetValueOps());
}
