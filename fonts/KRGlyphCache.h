#pragma once
#include "fonts/IKRFont.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

// A font's cache of rendered glyphs: a map from character code to glyph entry, and one
// strip of 8-bit coverage rows in which the images stand side by side. Drawing hands the
// renderer pointers straight into the strip. The strip keeps two blank rows above and two
// below its rows. Entries are never moved or dropped until the cache is emptied, so a
// pointer to one stays valid; pointers into the strip do not survive a growth.
class cKRGlyphCache {
public:
    cKRGlyphCache();
    cKRGlyphCache(const cKRGlyphCache&) = delete;
    cKRGlyphCache& operator=(const cKRGlyphCache&) = delete;

    // Frees the strip and forgets every glyph.
    void Empty();
    bool HoldsGlyphs() const { return !mGlyphs.empty(); }
    size_t GlyphCount() const { return mGlyphs.size(); }
    // The entry of a character, or null.
    const cKRGlyphEntry* Find(uint32_t character) const {
        return character < kDirectCharacters ? mDirect[character] : FindMapped(character);
    }
    // Enters (or replaces) the character's entry; returns the stored entry.
    const cKRGlyphEntry* Insert(uint32_t character, const cKRGlyphEntry& entry);

    // Enlarges the strip to at least width x height, keeping every image at its column;
    // nothing when neither grows. New bytes are 0.
    void Grow(uint32_t width, uint32_t height);

    uint8_t* Rows() { return mRows; }
    const uint8_t* Rows() const { return mRows; }
    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }
    uint32_t Pitch() const { return mPitch; }
    uint32_t FillColumn() const { return mFillColumn; }
    void SetFillColumn(uint32_t column) { mFillColumn = column; }
    // The coverage byte at (column, row) of the strip; both inside the strip.
    const uint8_t* At(uint32_t column, uint32_t row) const;

private:
    const cKRGlyphEntry* FindMapped(uint32_t character) const;

    std::unique_ptr<uint8_t[]> mBlock;  // (height + 4) x width bytes
    uint8_t* mRows = nullptr;           // row 0, two rows into the block
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mPitch = 0;
    uint32_t mFillColumn = 0;
    std::unordered_map<uint32_t, cKRGlyphEntry> mGlyphs;
    // Most text is Latin: its entries are also found by direct index, without hashing.
    // Map entries never move, so these pointers stay valid until the cache is emptied.
    static constexpr uint32_t kDirectCharacters = 256;
    std::array<const cKRGlyphEntry*, kDirectCharacters> mDirect{};
};
