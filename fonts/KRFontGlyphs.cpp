// The font object's glyph caches: rendering a character once and storing its coverage
// image in the strip of the cache of the current render mode.
#include "fonts/KRFont.h"
#include "fonts/scaler/ScalerRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace nKRScaler;

namespace {

constexpr char16_t kZeroWidthSpace = 0x200B;
constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr uint32_t kSpace = 0x20;
constexpr uint32_t kFirstNonAscii = 0x80;
constexpr uint32_t kLastControlCharacter = 0x1F;
constexpr uint32_t kDelete = 0x7F;
constexpr uint32_t kLastC1Control = 0x9F;
constexpr int32_t kMonochromeOutput = 0;
constexpr int32_t kGreyOutput = 1;
constexpr int32_t kLevelsBits = 2;
constexpr int32_t kLevelsBytes = 256;
// Room for this many more images of the current width is added when the strip is full.
constexpr uint32_t kStripGrowthImages = 32;
constexpr int32_t kReleaseGlyphMemory = 1;

// Room for kStripGrowthImages more images, unless images that large would make the strip
// larger than kStripGrowthBytes: huge sizes then grow the strip by fewer images at a time.
constexpr uint64_t kStripGrowthBytes = uint64_t(64) << 20;

uint32_t StripGrowthImages(uint32_t boxWidth, uint32_t height) {
    uint32_t images = kStripGrowthImages;
    const uint64_t imageBytes = uint64_t(std::max(boxWidth, 1u)) * (uint64_t(height) + 4);
    while (images > 1 && images * imageBytes > kStripGrowthBytes) images /= 2;
    return images;
}

// Whether the scaler's rendered bitmap covers any pixel: bits of monochrome rows, bytes
// of grey ones, within the bitmap's width.
bool HasInk(const ScalerRecord& scaler, bool monochrome) {
    const uint32_t width = uint32_t(scaler.bitmapWidth);
    for (int32_t y = 0; y < scaler.bitmapHeight; ++y) {
        const uint8_t* row = scaler.bitmap + int64_t(y) * scaler.bytesPerRow;
        for (uint32_t x = 0; x < width; ++x)
            if (monochrome ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x]) return true;
    }
    return false;
}

// C0 controls, delete and the C1 controls.
bool IsControl(uint32_t character) {
    return character <= kLastControlCharacter || (character >= kDelete && character <= kLastC1Control);
}

bool HasNoWidth(uint32_t character) { return character == kZeroWidthSpace || character == kByteOrderMark; }

int32_t Truncate16(int64_t fixed) { return int32_t(fixed / 65536); }

// Underline thickness by pixel size.
uint32_t UnderlineRows(uint32_t size) { return size < 16 ? 1 : size <= 25 ? 2 : size < 36 ? 3 : 4; }

// Strike-out thickness by pixel size.
uint32_t StrikeOutRows(uint32_t size) { return size < 24 ? 1 : size < 48 ? 2 : size < 72 ? 3 : 4; }

}  // namespace

cKRGlyphCache* cKRFont::GetGlyphCache() {
    return mRenderMode == kKRFontRenderMonochrome ? &mMonochromeCache : &mGreyCache;
}

const cKRGlyphEntry* cKRFont::GetGlyph(uint32_t character) {
    cKRGlyphCache* cache = GetGlyphCache();
    if (const cKRGlyphEntry* entry = cache->Find(character)) return entry;
    return RenderGlyph(character, cache);
}

const cKRGlyphEntry* cKRFont::RenderGlyph(uint32_t character, cKRGlyphCache* cache) {
    ScalerRecord* scaler = mFile.IsOpen() ? mFile.Scaler() : nullptr;
    if (!scaler) return StoreBoxGlyph(character, cache);

    uint32_t glyph = 0;
    int32_t error = 0;
    const bool byName = mFile.KnowsCharactersByName();
    if (character < kFirstNonAscii || !byName) {
        glyph = ScalerCharToGlyph(scaler, character, &error);
        if (error) {
            mFile.OnScalerError(error, "looking up a character");
            return StoreBoxGlyph(character, cache);
        }
    }
    if (glyph == 0 && byName && character > kLastControlCharacter && character <= 0xFFFF) {
        glyph = mFile.GlyphForName(uint16_t(character));
        if (!mFile.IsOpen()) return StoreBoxGlyph(character, cache);
    }
    const bool replaced = glyph == 0;
    if (replaced) glyph = mReplacementGlyph;
    if (glyph == 0) return StoreBoxGlyph(character, cache);

    const bool monochrome = mRenderMode == kKRFontRenderMonochrome;
    ScalerRenderGlyph(scaler, glyph, 0, 0, monochrome ? kMonochromeOutput : kGreyOutput, mFile.RenderFlags(), &error);
    if (error) {
        mFile.OnScalerError(error, "rendering a glyph");
        return StoreBoxGlyph(character, cache);
    }

    const bool hasBitmap = scaler->bitmap && scaler->bitmapWidth > 0 && scaler->bitmapHeight > 0;
    // The replacement must show that a character is there: one without ink (the default
    // replacement character is the space) would leave the character as blank space, so
    // the box stands in for it then. Control characters are not drawn to be seen and keep
    // the blank replacement.
    if (replaced && !IsControl(character) && !(hasBitmap && HasInk(*scaler, monochrome))) {
        ReleaseGlyph(scaler, kReleaseGlyphMemory, &error);
        if (error) mFile.OnScalerError(error, "releasing a glyph");
        return StoreBoxGlyph(character, cache);
    }
    cKRGlyphEntry entry;
    entry.x0 = int32_t(cache->FillColumn());
    entry.y0 = 0;
    entry.x1 = entry.x0 + (hasBitmap ? scaler->bitmapWidth : 0);
    entry.y1 = hasBitmap ? scaler->bitmapHeight : 0;
    const int32_t baseline = Truncate16(int64_t(scaler->horizontal.lineGap.y) + scaler->horizontal.ascender.y);
    entry.left = int16_t(scaler->bitmapLeft / 64);
    entry.top = int16_t(baseline - scaler->bitmapTop / 64);

    const int64_t advance = mPitch == kKRFontPitchFixed ? scaler->horizontal.maxAdvance.x : scaler->advance.x;
    const int32_t whole = Truncate16(advance);
    const int32_t scaled = int32_t(std::trunc(double(advance) * mSpacingScale / 65536.0));
    int32_t pixels = whole;
    if (mSpacingScale <= 0.98f || mSpacingScale > 1.0f) {
        pixels = scaled;
    } else if (mSpacingScale < 1.0f && character == kSpace) {
        // Slightly tighter text only narrows its spaces, by at least one pixel.
        pixels = scaled + 1 > whole ? scaled - 1 : scaled;
    }
    if (HasNoWidth(character)) pixels = 0;
    entry.advance = int16_t(pixels);

    const int32_t pitch = scaler->bytesPerRow;
    StoreGlyphBitmap(cache, &entry, cache->FillColumn(), 0, hasBitmap ? scaler->bitmap : nullptr,
                     hasBitmap ? uint32_t(scaler->bitmapWidth) : 0, hasBitmap ? uint32_t(scaler->bitmapHeight) : 0,
                     pitch, (monochrome || !hasBitmap) ? kLevelsBits : kLevelsBytes);
    const cKRGlyphEntry* stored = cache->Insert(character, entry);
    ReleaseGlyph(scaler, kReleaseGlyphMemory, &error);
    if (error) mFile.OnScalerError(error, "releasing a glyph");
    return stored;
}

// A hollow square half a line high for characters no glyph stands for (zero-width
// characters get nothing).
const cKRGlyphEntry* cKRFont::StoreBoxGlyph(uint32_t character, cKRGlyphCache* cache) {
    cKRGlyphEntry entry;
    entry.x0 = entry.x1 = int32_t(cache->FillColumn());
    if (HasNoWidth(character)) return cache->Insert(character, entry);
    const uint32_t w = mLineHeight / 2;
    entry.x1 = entry.x0 + int32_t(w);
    entry.y1 = int32_t(w);
    entry.advance = int16_t(std::trunc(double(w) * mSpacingScale));
    std::vector<uint8_t> image(size_t(w) * w, 0);
    for (uint32_t y = 0; y < w; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x + 1 == w || y + 1 == w) image[size_t(y) * w + x] = 255;
    StoreGlyphBitmap(cache, &entry, cache->FillColumn(), 0, image.data(), w, w, int32_t(w), kLevelsBytes);
    return cache->Insert(character, entry);
}

bool cKRFont::StoreGlyphBitmap(cKRGlyphCache* cache, cKRGlyphEntry* entry, uint32_t column, uint32_t row,
                               const uint8_t* bitmap, uint32_t width, uint32_t height, int32_t pitch,
                               int32_t levels) {
    uint32_t boxWidth = width;
    // The image stands this far right of the box, so that bars start at the pen while the
    // ink stays where the glyph puts it.
    uint32_t inkOffset = 0;
    const bool decorated = mStyleBits & (kKRFontStyleUnderline | kKRFontStyleStrikeOut);
    if (decorated) {
        if (entry->advance >= 1 && uint32_t(entry->advance) >= width) boxWidth = uint32_t(entry->advance);
        if (entry->left > 0) {
            inkOffset = uint32_t(entry->left);
            boxWidth += inkOffset;
            entry->left = 0;
        }
    }

    cache->SetFillColumn(column + boxWidth);
    if (cache->FillColumn() >= cache->Width()) {
        const uint32_t stripHeight = std::max({cache->Height(), mLineHeight, row + height});
        GrowStrip(cache, column + StripGrowthImages(boxWidth, stripHeight) * std::max(boxWidth, 1u),
                  std::max(cache->Height(), mLineHeight));
    }
    if (cache->Height() < row + height) GrowStrip(cache, cache->Width(), row + height);

    const bool mapCoverage = mRenderMode != kKRFontRenderMonochrome && !mCoverageTable.empty();
    if (width != 0 && bitmap) {
        const uint32_t rows = std::min(height, cache->Height() > row ? cache->Height() - row : 0);
        for (uint32_t i = 0; i < rows; ++i) {
            const uint8_t* source = bitmap + int64_t(i) * pitch;
            uint8_t* destination = cache->Rows() + size_t(row + i) * cache->Pitch() + column + inkOffset;
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t b = levels == kLevelsBits ? ((source[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : source[x];
                if (mapCoverage) b = mCoverageTable[b];
                destination[x] = b;
            }
        }
    }

    if (decorated) {
        const int32_t lineHeight = int32_t(std::min(mLineHeight, cache->Height()));
        auto drawBar = [&](int32_t first, uint32_t thickness) {
            if (first < 0 || first >= lineHeight) return;
            for (int32_t r = first; r < first + int32_t(thickness) && r < lineHeight; ++r) {
                std::memset(cache->Rows() + size_t(r) * cache->Pitch() + column, 255, boxWidth);
                entry->y1 = std::max(entry->y1, r + 1);
            }
        };
        if (mStyleBits & kKRFontStyleUnderline) {
            const uint32_t n = UnderlineRows(mSize);
            drawBar(mBaseline + int32_t(n) - entry->top, n);
        }
        if (mStyleBits & kKRFontStyleStrikeOut) {
            const uint32_t n = StrikeOutRows(mSize);
            drawBar(mBaseline - int32_t(mLineHeight) / 4 - entry->top, n);
        }
    }

    entry->x0 = int32_t(column);
    entry->x1 = int32_t(column + boxWidth);
    return true;
}

bool cKRFont::GrowStrip(cKRGlyphCache* cache, uint32_t width, uint32_t height) {
    cache->Grow(width, height);
    return true;
}
