#pragma once
// FreeType as the independent reference of drawn text: DejaVu glyphs grid-fitted by their
// own TrueType programs, monochrome, with their pen advances.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace controltest {

struct FreeTypeFace {
    FreeTypeFace(const std::string& path, uint32_t size) {
        FT_Init_FreeType(&library);
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0) face = nullptr;
        if (face) FT_Set_Pixel_Sizes(face, 0, size);
    }
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    bool Load(unsigned char c) {
        return FT_Load_Char(face, c, FT_LOAD_NO_AUTOHINT | FT_LOAD_TARGET_MONO | FT_LOAD_RENDER | FT_LOAD_MONOCHROME) ==
               0;
    }
    // The loaded glyph's grid-fitted advance.
    int32_t Advance() const { return int32_t((face->glyph->advance.x + 32) >> 6); }
    // The pen travel of the text, each step a grid-fitted advance.
    int32_t Width(const std::string& text) {
        int32_t width = 0;
        for (unsigned char c : text)
            if (Load(c)) width += Advance();
        return width;
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

// The ink of a line from the pen on the baseline; bound grows by each glyph's allowance for
// the two scan converters' differences.
inline PixelSet FreeTypeInk(FreeTypeFace& ft, const std::string& text, int32_t pen, int32_t baseline, int32_t* bound) {
    PixelSet ink;
    for (unsigned char c : text) {
        if (!ft.Load(c)) continue;
        const FT_GlyphSlot slot = ft.face->glyph;
        const FT_Bitmap& b = slot->bitmap;
        for (uint32_t y = 0; y < b.rows; ++y)
            for (uint32_t x = 0; x < b.width; ++x)
                if (b.buffer[y * uint32_t(b.pitch) + x / 8] & (0x80 >> (x % 8)))
                    ink.insert({pen + slot->bitmap_left + int32_t(x), baseline - slot->bitmap_top + int32_t(y)});
        *bound += 2 + int32_t(b.width + b.rows);
        pen += int32_t((slot->advance.x + 32) >> 6);
    }
    return ink;
}

}  // namespace controltest
