#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>
#include <span>

class cIChannelType;

// The six process-wide channel types. Each getter makes its instance on first use and
// keeps it to the end of the process; the caller gets no reference of its own.
inline constexpr uint32_t kChannelTypeF1 = 0x3c163443;
inline constexpr uint32_t kChannelTypeF2 = 0x6d41b703;
inline constexpr uint32_t kChannelTypeF3 = 0x9b071a30;
inline constexpr uint32_t kChannelTypeF4 = 0x1b115a91;
inline constexpr uint32_t kChannelTypeXYZ = 0x5b0aff38;
inline constexpr uint32_t kChannelTypeQ = 0x1b115b24;

cIChannelType* GetChannelTypeF1();
cIChannelType* GetChannelTypeF2();
cIChannelType* GetChannelTypeF3();
cIChannelType* GetChannelTypeF4();
cIChannelType* GetChannelTypeXYZ();
cIChannelType* GetChannelTypeQ();

// The class ids of the six types, the only classes a record may embed as a channel type.
std::span<const uint32_t> ChannelTypeClassIds();

// The factories of the component system: each answers its type's one instance.
cIKRUnknown* CreateChannelTypeF1();
cIKRUnknown* CreateChannelTypeF2();
cIKRUnknown* CreateChannelTypeF3();
cIKRUnknown* CreateChannelTypeF4();
cIKRUnknown* CreateChannelTypeXYZ();
cIKRUnknown* CreateChannelTypeQ();
