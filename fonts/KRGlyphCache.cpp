/*
 * Stores rendered glyphs in two parts: a map of entries, with direct pointers for low character
 * codes, and one block of coverage rows that is reallocated as it grows. Inserting an entry and
 * growing the strip are separate steps, so the caller writes the pixels and advances the fill
 * column itself.
 */
#include "fonts/KRGlyphCache.h"

#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kBlankRowsAbove = 2;
constexpr uint32_t kBlankRows = 4;  // two above, two below
constexpr size_t kInitialBuckets = 100;

}  // namespace

cKRGlyphCache::cKRGlyphCache() : mGlyphs(kInitialBuckets) {}

void cKRGlyphCache::Empty() {
    mBlock.reset();
    mRows = nullptr;
    mWidth = mHeight = mPitch = mFillColumn = 0;
    mGlyphs.clear();
    // These pointers aim into the map, so they must go with it; a leftover one would dangle.
    mDirect.fill(nullptr);
}

const cKRGlyphEntry* cKRGlyphCache::FindMapped(uint32_t character) const {
    const auto found = mGlyphs.find(character);
    return found == mGlyphs.end() ? nullptr : &found->second;
}

const cKRGlyphEntry* cKRGlyphCache::Insert(uint32_t character, const cKRGlyphEntry& entry) {
    cKRGlyphEntry& stored = mGlyphs[character];
    stored = entry;
    if (character < kDirectCharacters) mDirect[character] = &stored;
    return &stored;
}

void cKRGlyphCache::Grow(uint32_t width, uint32_t height) {
    if (width <= mWidth && height <= mHeight) return;
    width = std::max(width, mWidth);
    height = std::max(height, mHeight);
    const size_t size = (size_t(height) + kBlankRows) * width;
    auto block = std::make_unique<uint8_t[]>(size);  // zero-filled
    uint8_t* rows = block.get() + size_t(kBlankRowsAbove) * width;
    // Rows are copied singly because the pitch changes: widening from 100 to 200 moves row 3 from
    // offset 300 to 600.
    for (uint32_t row = 0; row < mHeight; ++row) std::memcpy(rows + size_t(row) * width, mRows + size_t(row) * mPitch, mWidth);
    mBlock = std::move(block);
    mRows = rows;
    mWidth = mPitch = width;
    mHeight = height;
}

const uint8_t* cKRGlyphCache::At(uint32_t column, uint32_t row) const {
    KR_ASSERT(column <= mWidth && row <= mHeight);
    return mRows + size_t(row) * mPitch + column;
}
