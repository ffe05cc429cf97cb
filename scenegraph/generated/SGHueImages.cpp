#include "graphics/base/KRHSVToRGB.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/generated/SGGeneratedImage.h"
#include "scenegraph/generated/SGGeneratedTextures.h"

#include <cmath>

namespace {

// As many levels as the chain allows.
constexpr uint32_t kAllChainLevels = 32;
constexpr double kFullTurn = 360.0;

// The hue within [0, 360): the conversion indexes its channels by the hue, so no value
// that wraps badly (huge or not finite; the latter counts as 0) reaches it.
float WrappedHue(double hue) {
    if (!std::isfinite(hue)) return 0.0f;
    double wrapped = std::fmod(hue, kFullTurn);
    if (wrapped < 0.0) wrapped += kFullTurn;
    const float narrow = float(wrapped);
    return narrow < float(kFullTurn) ? narrow : 0.0f;
}

// Level i of the chain in the colour of hue(i).
template <class HueOf>
cKRAutoRef<cIImageData> LevelsInHues(const char* what, uint32_t width, uint32_t height, HueOf hueOf) {
    cKRAutoRef<cIImageData> image = SGNewGeneratedImage(what, width, height, kAllChainLevels, kSGImageRGB24, 1);
    if (!image) return {};
    for (uint32_t i = 0; i < image->GetLevelCount(); ++i) {
        float rgb[3];
        KRHSVToRGB(rgb, WrappedHue(hueOf(i, image->GetLevelCount())), 1.0f, 1.0f);
        image->FillRGB(rgb, int32_t(i));
    }
    return image;
}

}  // namespace

cKRAutoRef<cIImageData> SGMakeMipTestImage(uint32_t width, uint32_t height) {
    return LevelsInHues("mip test", width, height,
                        [](uint32_t i, uint32_t count) { return double(i * 360u / count); });
}

cKRAutoRef<cIImageData> SGMakeHueStepImage(uint32_t width, uint32_t height, float startHue, float hueStep) {
    return LevelsInHues("hue step", width, height, [startHue, hueStep](uint32_t i, uint32_t) {
        return double(startHue) + double(i) * double(hueStep);
    });
}
