// Pixel operations of image data: fills, and single pixels read and written, in the
// uncompressed 8-bit-per-channel formats. Skin composition computes coordinates from
// content, so every face, level and pixel is checked: outside the image nothing is
// written and reads answer the value of a format without that channel.
#include "scenegraph/resources/ImageData.h"

#include "scenegraph/resources/SGImageFormats.h"

#include <algorithm>
#include <cmath>

namespace {

// The two directions use different factors: 0.5 times 256 is written as byte 128, and 128 reads
// back as 128 / 255, about 0.502.
constexpr float kColourToByte = 256.0f;
constexpr float kByteToColour = 1.0f / 255.0f;
constexpr float kLargestByte = 255.0f;
constexpr uint8_t kOpaque = 0xFF;

// ARGB32 pixels are blue, green, red, alpha; RGB24 blue, green, red.
constexpr uint32_t kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3;

// Zero marks a format that the pixel operations do not handle. PixelAt turns it into null, and
// FillLevel checks the format before it divides by the result.
uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
        case kSGImageARGB32: return 4;
        case kSGImageRGB24: return 3;
        case kSGImageAlpha8: return 1;
        default: return 0;
    }
}

// rgb (red, green, blue) as the argb the writers take, alpha 1.
void ToARGB(const float rgb[3], float argb[4]) {
    argb[0] = 1.0f;
    std::copy_n(rgb, 3, argb + 1);
}

// The caller must have checked the format and supply 3 bytes for RGB24 or 4 for ARGB32. Without
// withAlpha an ARGB32 pixel becomes opaque; its former alpha is not kept.
void WriteColour(uint8_t* pixel, const float argb[4], bool withAlpha, uint32_t format) {
    pixel[kRed] = cImageData::ColourToByte(argb[1]);
    pixel[kGreen] = cImageData::ColourToByte(argb[2]);
    pixel[kBlue] = cImageData::ColourToByte(argb[3]);
    if (format == kSGImageARGB32) pixel[kAlpha] = withAlpha ? cImageData::ColourToByte(argb[0]) : kOpaque;
}

}  // namespace

uint8_t cImageData::ColourToByte(float value) {
    const float scaled = value * kColourToByte;
    if (!(scaled > 0.0f)) return 0;  // NaN as well
    // Clamping comes before the cast because 1.0 scales to 256, which a byte cannot hold. Values
    // from 255 / 256 upwards all give 255.
    if (scaled >= kLargestByte) return 255;
    return uint8_t(std::nearbyint(scaled));
}

float cImageData::ByteToColour(uint8_t byte) { return float(byte) * kByteToColour; }

// Every single-pixel read and write goes through here, so a null result is what makes a write do
// nothing and a read keep its default.
uint8_t* cImageData::PixelAt(uint32_t x, uint32_t y, uint32_t level, uint32_t format) {
    cILevelInfo* info = Level(level);
    const uint32_t bytes = BytesPerPixel(format);
    if (!info || mFormat != format || bytes == 0 || x >= info->GetWidth() || y >= info->GetHeight()) return nullptr;
    // The sum is 64-bit so that large coordinates cannot wrap past the check below. With ARGB32
    // and a pitch of 256, pixel (3, 2) starts at 2 * 256 + 3 * 4 = 524 and needs a buffer of at
    // least 528 bytes.
    const uint64_t offset = uint64_t(y) * info->GetPitch() + uint64_t(x) * bytes;
    if (offset + bytes > info->GetPixelCount()) return nullptr;
    return info->GetPixels() + offset;
}

void cImageData::FillLevel(uint32_t level, const float argb[4], bool withAlpha) {
    cILevelInfo* info = Level(level);
    const uint32_t bytes = BytesPerPixel(mFormat);
    // The format and pitch tests also keep both divisions below from dividing by zero.
    if (!info || (mFormat != kSGImageARGB32 && mFormat != kSGImageRGB24) || info->GetPitch() == 0) return;
    // Only what the buffer really holds: whole rows, and pixels within the pitch.
    const uint64_t rows = std::min<uint64_t>(info->GetHeight(), info->GetPixelCount() / info->GetPitch());
    // For RGB24 with width 5 and pitch 16, 16 / 3 allows all 5 columns, and the padding byte at
    // the row's end is left alone.
    const uint64_t columns = std::min<uint64_t>(info->GetWidth(), info->GetPitch() / bytes);
    // The colour is converted once and then copied. RGB24 leaves the fourth byte unset, but only
    // three are copied.
    uint8_t pixel[4];
    WriteColour(pixel, argb, withAlpha, mFormat);
    for (uint64_t y = 0; y < rows; ++y) {
        uint8_t* row = info->GetPixels() + y * info->GetPitch();
        for (uint64_t x = 0; x < columns; ++x) std::copy_n(pixel, bytes, row + x * bytes);
    }
}

void cImageData::Fill(int32_t level, const float argb[4], bool withAlpha) {
    // Tested before the sign, so any other negative level writes nothing.
    if (level == kAllLevels) {
        for (uint32_t i = 0; i < GetLevelCount(); ++i) FillLevel(i, argb, withAlpha);
    } else if (level >= 0) {
        FillLevel(uint32_t(level), argb, withAlpha);
    }
}

void cImageData::FillRGB(const float rgb[3], int32_t level) {
    float argb[4];
    ToARGB(rgb, argb);
    Fill(level, argb, false);
}

void cImageData::FillARGB(const float argb[4], int32_t level) { Fill(level, argb, true); }

void cImageData::SetPixelRGB(uint32_t x, uint32_t y, const float rgb[3], uint32_t level) {
    float argb[4];
    ToARGB(rgb, argb);
    // RGB24 asks for itself and every other format asks for ARGB32, so PixelAt refuses all but
    // these two.
    if (uint8_t* pixel = PixelAt(x, y, level, mFormat == kSGImageRGB24 ? kSGImageRGB24 : kSGImageARGB32))
        WriteColour(pixel, argb, false, mFormat);
}

// Unlike FillARGB, this writes nothing to an RGB24 image.
void cImageData::SetPixelARGB(uint32_t x, uint32_t y, const float argb[4], uint32_t level) {
    if (uint8_t* pixel = PixelAt(x, y, level, kSGImageARGB32)) WriteColour(pixel, argb, true, kSGImageARGB32);
}

// PixelAt compares against the image's one format, so at most one of the two writes happens.
void cImageData::SetPixelAlpha(uint32_t x, uint32_t y, float alpha, uint32_t level) {
    if (uint8_t* pixel = PixelAt(x, y, level, kSGImageARGB32)) pixel[kAlpha] = ColourToByte(alpha);
    if (uint8_t* pixel = PixelAt(x, y, level, kSGImageAlpha8)) pixel[0] = ColourToByte(alpha);
}

void cImageData::GetPixelRGB(float rgb[3], uint32_t x, uint32_t y, uint32_t level) {
    float argb[4];
    GetPixelARGB(argb, x, y, level);
    std::copy_n(argb + 1, 3, rgb);
}

void cImageData::GetPixelARGB(float argb[4], uint32_t x, uint32_t y, uint32_t level) {
    // Set first, so a refused pixel reads as opaque white and an RGB24 pixel keeps alpha 1.
    std::fill_n(argb, 4, 1.0f);
    const uint8_t* pixel = PixelAt(x, y, level, mFormat == kSGImageRGB24 ? kSGImageRGB24 : kSGImageARGB32);
    if (!pixel) return;
    if (mFormat == kSGImageARGB32) argb[0] = ByteToColour(pixel[kAlpha]);
    argb[1] = ByteToColour(pixel[kRed]);
    argb[2] = ByteToColour(pixel[kGreen]);
    argb[3] = ByteToColour(pixel[kBlue]);
}

float cImageData::GetPixelAlpha(uint32_t x, uint32_t y, uint32_t level) {
    if (const uint8_t* pixel = PixelAt(x, y, level, kSGImageARGB32)) return ByteToColour(pixel[kAlpha]);
    if (const uint8_t* pixel = PixelAt(x, y, level, kSGImageAlpha8)) return ByteToColour(pixel[0]);
    return 1.0f;
}
