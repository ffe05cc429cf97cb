#include "framework/log/BQDebugMessage.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/generated/SGGeneratedImage.h"
#include "scenegraph/generated/SGGeneratedTextures.h"

#include <cmath>

namespace {

constexpr uint32_t kCubeFaces = 6;
constexpr uint32_t kSmallestFalloffSize = 2;
constexpr float kLargestByte = 255.0f;

// Face colours of the colour cube, red, green, blue.
constexpr float kFaceColours[kCubeFaces][3] = {
    {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1},
};

// The direction of texel (i, j) of a face (before normalising) and where it is stored,
// from e = (i - h) / h and g = (j - h) / h; c is the last row and column.
struct sTexel {
    float direction[3];
    uint32_t column, row;
};

sTexel FaceTexel(uint32_t face, uint32_t i, uint32_t j, float e, float g, uint32_t c) {
    switch (face) {
        case 0: return {{1, g, e}, c - i, c - j};
        case 1: return {{-1, g, e}, c - i, c - j};
        case 2: return {{e, 1, g}, i, c - j};
        case 3: return {{e, -1, g}, i, c - j};
        case 4: return {{e, g, 1}, i, c - j};
        default: return {{e, g, -1}, c - i, j};
    }
}

// d to the |exponent| by repeated squaring; the reciprocal for a negative exponent; the
// absolute value of that.
float Falloff(float d, int32_t exponent) {
    uint32_t n = exponent < 0 ? 0u - uint32_t(exponent) : uint32_t(exponent);
    float p = 1.0f;
    for (float base = d; n != 0; n >>= 1, base *= base)
        if (n & 1) p *= base;
    return std::fabs(exponent < 0 ? 1.0f / p : p);
}

// Truncated into 0..255; NaN as 0.
uint8_t FalloffByte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= kLargestByte) return 255;
    return uint8_t(value);
}

// One face's level 0 (size x size bytes, pitch apart).
void FillFalloffFace(uint8_t* pixels, uint64_t pitch, uint32_t size, uint32_t face, const float range[2],
                     const float direction[3], int32_t exponent) {
    const uint32_t h = size / 2, c = size - 1;
    for (uint32_t i = 0; i < size; ++i) {
        for (uint32_t j = 0; j < size; ++j) {
            const float e = (float(i) - float(h)) / float(h), g = (float(j) - float(h)) / float(h);
            const sTexel texel = FaceTexel(face, i, j, e, g, c);
            const float* v = texel.direction;
            const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            const float d = (v[0] * direction[0] + v[1] * direction[1] + v[2] * direction[2]) / length;
            const float value = Falloff(d, exponent) * (range[1] - range[0]) + range[0];
            pixels[texel.row * pitch + texel.column] = FalloffByte(value);
        }
    }
}

}  // namespace

cKRAutoRef<cIImageData> SGMakeColourCubeImage(uint32_t size) {
    cKRAutoRef<cIImageData> image = SGNewGeneratedImage("colour cube", size, size, 1, kSGImageARGB32, kCubeFaces);
    if (!image) return {};
    for (uint32_t face = 0; face < kCubeFaces; ++face) {
        image->SetCurrentFace(face);
        image->FillRGB(kFaceColours[face], cIImageData::kAllLevels);
    }
    image->SetCurrentFace(0);
    return image;
}

cKRAutoRef<cIImageData> SGMakeAlphaFalloffCubeImage(uint32_t size, const float range[2], const float direction[3],
                                                    int32_t exponent) {
    if (size < kSmallestFalloffSize) {
        // The texel directions divide by half the size.
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kSGGeneratedLogGroup, kSGGeneratedLogError, "alpha fall-off cube: size %u, at least %u\n", size,
                 kSmallestFalloffSize);
        return {};
    }
    cKRAutoRef<cIImageData> image = SGNewGeneratedImage("alpha fall-off cube", size, size, 1, kSGImageAlpha8, kCubeFaces);
    if (!image) return {};
    for (uint32_t face = 0; face < kCubeFaces; ++face) {
        image->SetCurrentFace(face);
        uint8_t* pixels = image->GetLevelPixels(0);
        const uint64_t pitch = image->GetLevelPitch(0);
        if (pixels && pitch * size <= image->GetLevelByteSize(0))
            FillFalloffFace(pixels, pitch, size, face, range, direction, exponent);
    }
    image->SetCurrentFace(0);
    return image;
}
