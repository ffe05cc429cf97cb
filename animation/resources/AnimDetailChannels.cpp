/*
 * Decides which channels are fine detail that the animation compiler drops unless asked to keep
 * it. A channel qualifies only when its attribute and its name both match, through either the bone
 * list or the morph list.
 */
#include "animation/resources/AnimDetailChannels.h"

#include "animation/channels/ISharedChannel.h"
#include "animation/ik/IKAttributeIds.h"

#include <algorithm>
#include <string_view>

namespace {

// Entries must be lower case, because only the channel's name is lowered before comparing.
constexpr std::string_view kDetailBones[] = {
    "r_longsleeve", "r_shortsleeve", "l_longsleeve", "l_shortsleeve", "r_pantsleg", "r_shorts", "l_pantsleg",
    "l_shorts",     "dress",         "ponytail",     "breathe_trans", "r_thumb0",   "r_thumb1", "r_thumb2",
    "r_index0",     "r_index1",      "r_pinky0",     "r_pinky1",      "l_thumb0",   "l_thumb1", "l_thumb2",
    "l_index0",     "l_index1",      "l_pinky0",     "l_pinky1",      "r_toe",      "l_toe"};

constexpr std::string_view kDetailMorphs[] = {
    "r_eye",     "l_eye",     "r_brow",    "l_brow",    "r_scrunch", "l_scrunch",   "pinch",
    "r_zcorner", "l_zcorner", "r_ycorner", "l_ycorner", "r_xcorner", "l_xcorner",   "zt_mouth",
    "zb_mouth",  "y_mouth",   "x_mouth",   "r_growl",   "l_growl",   "x_nose",      "z_nose",
    "y_nose",    "r_cheekpuff", "l_cheekpuff", "t_topgrow"};

// Works on ASCII letters alone, so the result does not depend on the locale.
char DetailLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether the name equals one of the (lower-case) names, case ignored.
template <size_t N>
bool IsListed(const char* name, const std::string_view (&names)[N]) {
    // A string_view must not be built from a null pointer.
    if (!name) return false;
    const std::string_view text(name);
    return std::any_of(std::begin(names), std::end(names), [text](std::string_view listed) {
        // Keeps listed[i] in range and demands whole names: "r_thumb" does not match "r_thumb0".
        if (listed.size() != text.size()) return false;
        for (size_t i = 0; i < text.size(); ++i)
            if (DetailLowerAscii(text[i]) != listed[i]) return false;
        return true;
    });
}

}  // namespace

bool IsDetailBoneChannel(cISharedChannel* channel) {
    if (!channel) return false;
    const uint32_t attribute = channel->GetTypeParam();
    // A listed name under another attribute is not detail.
    return (attribute == kBoneTranslationAttribute || attribute == kBoneOrientationAttribute) &&
           IsListed(channel->GetName(), kDetailBones);
}

bool IsDetailMorphChannel(cISharedChannel* channel) {
    return channel && channel->GetTypeParam() == kMorphWeightAttribute && IsListed(channel->GetName(), kDetailMorphs);
}

// A null channel fails both tests and so is not detail.
bool IsDetailChannel(cISharedChannel* channel) { return IsDetailBoneChannel(channel) || IsDetailMorphChannel(channel); }
