#pragma once
#include <cstdint>

// The attribute ids by which IK chains and targets claim animation channels.
inline constexpr uint32_t kBoneTranslationAttribute = 0xfb5b3383;
inline constexpr uint32_t kBoneOrientationAttribute = 0x9b5b3506;
inline constexpr uint32_t kIKTargetChannelAttribute = 0xe9c7f1a6;
inline constexpr uint32_t kIKChainChannelAttribute = 0xe9c7f1ad;
