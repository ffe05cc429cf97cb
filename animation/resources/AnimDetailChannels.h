#pragma once
#include <cstdint>

class cISharedChannel;

// Detail channels: those of clothing, finger, toe and breathing bones, and the face
// morphs. Both animation forms can drop them; names compare without regard to ASCII case.

inline constexpr uint32_t kMorphWeightAttribute = 0x69c7eb40;

// A translation or orientation channel of one of the detail bones.
bool IsDetailBoneChannel(cISharedChannel* channel);
// A morph-weight channel of one of the face morphs.
bool IsDetailMorphChannel(cISharedChannel* channel);
// Either of the two, whatever the kind of the target that holds the channel.
bool IsDetailChannel(cISharedChannel* channel);
