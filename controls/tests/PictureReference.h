#pragma once
// Independent references for the controls' pictures: FreeType's hinted monochrome glyphs for
// drawn text, and pixman fills and bevels for the rest.
#include "framework/types/KRRect.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace ctrltest {

// A face at a pixel size with the TrueType interpreter of the hinting our scaler follows.
struct FreeTypeFace {
    explicit FreeTypeFace(const std::string& path, uint32_t size) {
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

// FreeType's hinted monochrome ink of a line from the pen on the baseline; bound grows by
// each glyph's allowance for the scan converters' differences.
inline PixelSet FreeTypeInk(FT_Face face, const std::string& text, int32_t pen, int32_t baseline, int32_t* bound) {
    PixelSet ink;
    for (unsigned char c : text) {
        if (FT_Load_Char(face, c, FT_LOAD_NO_AUTOHINT | FT_LOAD_TARGET_MONO | FT_LOAD_RENDER | FT_LOAD_MONOCHROME))
            continue;
        const FT_GlyphSlot slot = face->glyph;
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

inline PixelSet FreeTypeInk(FreeTypeFace& ft, const std::string& text, int32_t pen, int32_t baseline, int32_t* bound) {
    return FreeTypeInk(ft.face, text, pen, baseline, bound);
}

// The pen travel of the line, each step a grid-fitted advance.
inline int32_t FreeTypeWidth(FT_Face face, const std::string& text) {
    int32_t width = 0;
    for (unsigned char c : text)
        if (FT_Load_Char(face, c, FT_LOAD_NO_AUTOHINT | FT_LOAD_TARGET_MONO | FT_LOAD_RENDER | FT_LOAD_MONOCHROME) == 0)
            width += int32_t((face->glyph->advance.x + 32) >> 6);
    return width;
}

inline void PixmanFill(pixman_image_t* image, uint32_t argb, const cKRRect& r) {
    const pixman_color_t c{uint16_t((argb >> 16 & 0xff) * 257), uint16_t((argb >> 8 & 0xff) * 257),
                           uint16_t((argb & 0xff) * 257), 0xffff};
    const pixman_box32_t box{r.left, r.top, r.right, r.bottom};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, image, &c, 1, &box);
}

// The top row and left column in light, the rest of the bottom row and right column in dark.
inline void PixmanBevel(pixman_image_t* image, const cKRRect& r, uint32_t light, uint32_t dark) {
    PixmanFill(image, light, {r.left, r.top, r.right, r.top + 1});
    PixmanFill(image, light, {r.left, r.top, r.left + 1, r.bottom});
    PixmanFill(image, dark, {r.left + 1, r.bottom - 1, r.right, r.bottom});
    PixmanFill(image, dark, {r.right - 1, r.top + 1, r.right, r.bottom});
}

}  // namespace ctrltest
