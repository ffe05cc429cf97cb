/*
 * Converts between rows of blue, green, red, alpha bytes and two YUV layouts, with a decoder and
 * an encoder for each. The decoders work out how many bytes the picture needs, refuse empty
 * pictures and short data, then combine each Y sample with the chroma it shares. The encoders make
 * no such checks, so the caller must supply valid sides and an output of the full size. The
 * layouts differ in arithmetic too: 4:2:2 rounds to nearest, while 4:2:0 cuts toward zero. No
 * state is kept between calls.
 */
#include "imagecodecs/codecs/ShapeYuv.h"

#include "imagecodecs/codecs/CodecSupport.h"

#include <algorithm>
#include <cstring>

// Built with floating-point contraction off (see the library's build file): a fused
// multiply-add would round differently from the single-precision steps written here.

namespace {

enum : uint32_t { kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 };
constexpr uint32_t kPixelBytes = 4;
constexpr int32_t kChromaZero = 128;
constexpr int32_t kLumaFloor = 16;

uint8_t Clamp255(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }
// Clamps to 0-255, then cuts toward zero.
uint8_t ClampCut(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); }

// Y 16 gives 0 and Y 235 gives 1.164383 * 219, about 255. U and V of 128 add nothing, so greys
// keep equal channels. Sums can leave 0 to 255, for example when Y is below 16, so each is clamped
// after rounding.
void Yuv422Pixel(int32_t y, int32_t u, int32_t v, uint8_t* out) {
    const float yy = 1.164383f * float(y - kLumaFloor);
    const float uu = float(u - kChromaZero), vv = float(v - kChromaZero);
    out[kRed] = Clamp255(ShapeRoundHalfUp(yy + 1.596027f * vv));
    out[kGreen] = Clamp255(ShapeRoundHalfUp(yy - 0.391762f * uu - 0.812968f * vv));
    out[kBlue] = Clamp255(ShapeRoundHalfUp(yy + 2.017232f * uu));
    out[kAlpha] = 255;
}

void Yuv420Pixel(int32_t y, int32_t u, int32_t v, uint8_t* out) {
    // The luma stretch is an integer division that drops its fraction before chroma is added: Y 16
    // gives 109 / 219 = 0, Y 128 gives 28669 / 219 = 130, Y 235 gives 55954 / 219 = 255. Doing it
    // in float would change the decoded bytes.
    const float luma = float((255 * y - 3971) / 219);
    const float uu = float(u - kChromaZero), vv = float(v - kChromaZero);
    out[kRed] = ClampCut(luma + 1.402f * vv);
    out[kGreen] = ClampCut(luma - 0.3441f * uu - 0.7141f * vv);
    out[kBlue] = ClampCut(luma + 1.772f * uu);
    out[kAlpha] = 255;
}

// Kept unrounded so that the 4:2:2 encoder can average the chroma of two pixels before rounding
// once.
struct Yuv {
    float y, u, v;
};

// The U weights and the V weights each sum to about zero, so greys land on 128. Black gives Y 16
// and white about 235, the range Yuv422Pixel stretches back. Alpha is not read.
Yuv Yuv422Of(const uint8_t* p) {
    const float r = p[kRed], g = p[kGreen], b = p[kBlue];
    return {0.25678843f * r + 0.50412965f * g + 0.09790586f * b + 16.0f,
            -0.14822295f * r - 0.2909928f * g + 0.43921576f * b + 128.0f,
            0.43921557f * r - 0.36778826f * g - 0.07142731f * b + 128.0f};
}

int32_t Cut(float v) { return int32_t(v); }

}  // namespace

// Below zero the cut goes upward, so -1.7 gives -1. The callers here clamp to 0 afterwards, which
// hides the difference.
int32_t ShapeRoundHalfUp(float value) { return int32_t(value + 0.5f); }

// Width 5 counts as three pairs of four bytes, so 12 bytes. The 0 for a width below 1 is what the
// decoder takes as an empty picture.
uint64_t ShapeYuv422RowBytes(int64_t width) { return width < 1 ? 0 : (uint64_t(width) + 1) / 2 * 2 * 2; }

uint64_t ShapeYuv420PlaneBytes(int64_t width, int64_t height) {
    if (width < 1 || height < 1) return 0;
    // Each half rounds down by itself: 5 x 3 needs 15 + 2 * 2 * 1 = 19 bytes.
    return uint64_t(width) * uint64_t(height) + 2 * (uint64_t(width) / 2) * (uint64_t(height) / 2);
}

bool ShapeYuv422Decode(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* destination,
                       int32_t pitch) {
    const uint64_t rowBytes = ShapeYuv422RowBytes(width);
    if (height < 1 || rowBytes == 0) return CodecRefuse("shape 4:2:2: picture %d x %d is empty", width, height);
    // The product is taken in 64 bits, where even the largest int32_t sides fit, so a huge picture
    // cannot wrap to a small size and pass.
    if (rowBytes * uint64_t(height) > size)
        return CodecRefuse("shape 4:2:2: %d x %d needs %llu bytes, the data holds %zu", width, height,
                           static_cast<unsigned long long>(rowBytes * uint64_t(height)), size);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = data + uint64_t(y) * rowBytes;
        uint8_t* out = CallerRow(destination, pitch, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* pair = in + size_t(x / 2) * 4;
            // Both pixels of a pair share bytes 1 and 3 and take their Y from byte 0 or 2. Pixel 3
            // uses the pair at row byte 4, with its Y at byte 6.
            Yuv422Pixel(pair[(x % 2) * 2], pair[1], pair[3], out + size_t(x) * kPixelBytes);
        }
    }
    return true;
}

bool ShapeYuv420Decode(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* destination,
                       int32_t pitch) {
    const uint64_t needed = ShapeYuv420PlaneBytes(width, height);
    if (needed == 0) return CodecRefuse("shape 4:2:0: picture %d x %d is empty", width, height);
    if (needed > size)
        return CodecRefuse("shape 4:2:0: %d x %d needs %llu bytes, the data holds %zu", width, height,
                           static_cast<unsigned long long>(needed), size);
    const uint64_t chromaWidth = uint64_t(width) / 2, chromaHeight = uint64_t(height) / 2;
    const uint8_t* uPlane = data + uint64_t(width) * uint64_t(height);
    const uint8_t* vPlane = uPlane + chromaWidth * chromaHeight;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = CallerRow(destination, pitch, y);
        // Five rows have two chroma rows, so row 4 asks for chroma row 2 and is held at 1. With no
        // chroma rows the subtraction wraps to a huge value, but cy is then left unused.
        const uint64_t cy = std::min<uint64_t>(uint64_t(y) / 2, chromaHeight - 1);
        for (int32_t x = 0; x < width; ++x) {
            int32_t u = kChromaZero, v = kChromaZero;
            if (chromaWidth > 0 && chromaHeight > 0) {
                const uint64_t at = cy * chromaWidth + std::min<uint64_t>(uint64_t(x) / 2, chromaWidth - 1);
                u = uPlane[at];
                v = vPlane[at];
            }
            Yuv420Pixel(data[uint64_t(y) * uint64_t(width) + uint64_t(x)], u, v, out + size_t(x) * kPixelBytes);
        }
    }
    return true;
}

void ShapeYuv422Encode(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height, uint8_t* output) {
    const uint64_t rowBytes = ShapeYuv422RowBytes(width);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = CallerRow(pixels, pitch, y);
        uint8_t* out = output + uint64_t(y) * rowBytes;
        for (int32_t x = 0; x < width; x += 2) {
            const Yuv a = Yuv422Of(in + size_t(x) * kPixelBytes);
            // An odd last pixel pairs with itself.
            const Yuv b = (x + 1 < width) ? Yuv422Of(in + size_t(x + 1) * kPixelBytes) : a;
            uint8_t* pair = out + size_t(x / 2) * 4;
            pair[0] = Clamp255(ShapeRoundHalfUp(a.y));
            pair[1] = Clamp255(ShapeRoundHalfUp((a.u + b.u) / 2.0f));
            pair[2] = Clamp255(ShapeRoundHalfUp(b.y));
            pair[3] = Clamp255(ShapeRoundHalfUp((a.v + b.v) / 2.0f));
        }
    }
}

void ShapeYuv420Encode(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height, uint8_t* output) {
    const uint64_t lumaBytes = uint64_t(width) * uint64_t(height);
    // The cleared size can exceed the planes: 5 x 3 clears 22 bytes and fills 19, leaving three
    // zero bytes at the end.
    std::memset(output, 0, size_t(lumaBytes * 3 / 2));
    const auto pixel = [&](int64_t x, int64_t y) { return CallerRow(pixels, pitch, y) + x * kPixelBytes; };
    const auto lumaOf = [](const uint8_t* p) {
        return Cut(0.299f * float(p[kRed]) + 0.587f * float(p[kGreen]) + 0.114f * float(p[kBlue]));
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) output[uint64_t(y) * uint64_t(width) + uint64_t(x)] = Clamp255(lumaOf(pixel(x, y)));
    const uint64_t chromaWidth = uint64_t(width) / 2, chromaHeight = uint64_t(height) / 2;
    uint8_t* uPlane = output + lumaBytes;
    uint8_t* vPlane = uPlane + chromaWidth * chromaHeight;
    // Only whole 2 x 2 blocks give chroma. Pixels of an odd last column or row are stored as Y
    // alone.
    for (uint64_t cy = 0; cy < chromaHeight; ++cy)
        for (uint64_t cx = 0; cx < chromaWidth; ++cx) {
            int64_t weightSum = 0, uSum = 0, vSum = 0, uPlain = 0, vPlain = 0;
            for (uint64_t i = 0; i < 4; ++i) {
                const uint8_t* p = pixel(int64_t(cx * 2 + i % 2), int64_t(cy * 2 + i / 2));
                const float r = p[kRed], g = p[kGreen], b = p[kBlue];
                const int32_t u = Cut(128.0f - (0.1687f * r + 0.3313f * g - 0.5f * b));
                const int32_t v = Cut(128.0f - (-0.5f * r + 0.4187f * g + 0.0813f * b));
                // Brighter pixels count for more, with weights from 0 to 4: luma 13 gives 63 / 64
                // = 0, luma 14 gives 1 and luma 255 gives 305 / 64 = 4.
                const int32_t weight = (lumaOf(p) + 50) / 64;
                weightSum += weight;
                uSum += int64_t(weight) * u;
                vSum += int64_t(weight) * v;
                uPlain += u;
                vPlain += v;
            }
            // Four dark pixels weigh nothing: their plain mean keeps the block's colour
            // where a zero sum taken as 1 would store 0 and turn black green.
            const uint64_t at = cy * chromaWidth + cx;
            uPlane[at] = Clamp255(int32_t(weightSum ? uSum / weightSum : uPlain / 4));
            vPlane[at] = Clamp255(int32_t(weightSum ? vSum / weightSum : vPlain / 4));
        }
}
