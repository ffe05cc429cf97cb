/*
 * Makes an alpha-only image of 2D gradient noise for a given seed. The periods are checked first,
 * then the noise object is made, then the image; failing any of these steps returns an empty
 * reference, and the first two failures are logged here.
 */
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "math/KRGradientNoise.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/generated/SGGeneratedImage.h"
#include "scenegraph/generated/SGGeneratedTextures.h"

#include <cmath>

namespace {

constexpr uint32_t kNoiseDimensions = 2;
// One octave of amplitude 1 (the persistence then plays no part).
constexpr float kAmplitude = 1.0f;
constexpr float kPersistence = 0.5f;
constexpr uint32_t kOctaves = 1;

// The periods are divisors, so zero, NaN and infinity are refused. A negative period passes and
// only flips the sign of the sample coordinate.
bool UsablePeriod(float period) { return std::isfinite(period) && period != 0.0f; }

}  // namespace

cKRAutoRef<cIImageData> SGMakeNoiseImage(uint32_t width, uint32_t height, int32_t seed, float xPeriod, float yPeriod) {
    if (!UsablePeriod(xPeriod) || !UsablePeriod(yPeriod)) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kSGGeneratedLogGroup, kSGGeneratedLogError, "noise texture: periods %g and %g, neither may be 0\n",
                 double(xPeriod), double(yPeriod));
        return {};
    }
    cKRAutoRef<cIKRGradientNoise> noise;
    if (!KRCreateInstance(cKRGradientNoise::kCLSID, noise.Receive())) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kSGGeneratedLogGroup, kSGGeneratedLogError, "noise texture: noise (class 0x%08x) cannot be made\n",
                 cKRGradientNoise::kCLSID);
        return {};
    }
    cKRAutoRef<cIImageData> image = SGNewGeneratedImage("noise", width, height, 1, kSGImageAlpha8, 1);
    if (!image) return {};
    noise->Init(kNoiseDimensions, seed);
    // Rows are written bottom-up: sample row y is image row height - 1 - y.
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // A period is the number of pixels per unit of noise space: with xPeriod 32, pixel 48
            // samples at 1.5.
            const float v = noise->Fractal2(float(x) / xPeriod, float(y) / yPeriod, kAmplitude, kPersistence, kOctaves);
            // Noise in -1..1 becomes alpha in 0..1, for example -0.5 gives 0.25 and 0 gives 0.5.
            // With height 4, sample row 0 lands in image row 3.
            image->SetPixelAlpha(x, height - 1 - y, v * 0.5f + 0.5f, 0);
        }
    }
    return image;
}
