#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRFontRenderer;
class cIKRString;
class cITovBuffer;
class cKRGlyphCache;

// Style bits of a font. Bold and italic come from the file; the others are requested.
enum : uint32_t {
    kKRFontStyleBold = 0x1,
    kKRFontStyleItalic = 0x2,
    kKRFontStyleUnderline = 0x4,
    kKRFontStyleStrikeOut = 0x8,
};

// Pitch values of a face.
enum : int32_t {
    kKRFontPitchVariable = 1,
    kKRFontPitchFixed = 2,
};

// Text encodings of the strings handed to a font; any other value is a Windows code page.
enum : int32_t {
    kKRFontEncodingSingleByte = 0,  // bytes below 0x80 as they are, others through code 0
    kKRFontEncodingUTF8 = 8,
    kKRFontEncodingUTF16 = 16,      // 16-bit units; lengths count units
    kKRFontEncodingSystemAnsi = -1,
    kKRFontEncodingUTF8Alias = -2,
};

// A colour value that stands for the font's own text colour.
constexpr uint32_t kKRFontOwnColor = 0x08000000;

// One glyph of a glyph cache: where its coverage image stands in the cache's strip and
// how it sits against the pen.
struct cKRGlyphEntry {
    int32_t x0 = 0;  // first strip column of the image
    int32_t y0 = 0;  // first strip row (always 0)
    int32_t x1 = 0;  // strip column after the image
    int32_t y1 = 0;  // strip row after the image
    int16_t left = 0;     // pixels from the pen position to the image's first column
    int16_t top = 0;      // pixels from the line top to the image's first row
    int16_t advance = 0;  // pixels the pen moves after this character
};

// The pen of the drawing operations: read as the start and written back when given.
struct cKRTextPen {
    int32_t x = 0;
    int32_t y = 0;
};

// One face at one pixel size, style and set of rendering settings: everything measures,
// lays out and draws text through it. Text arguments are in the font's text encoding with
// a length in that encoding's units (16-bit units with encoding 16, bytes otherwise);
// counts handed back are in the same units. A closed font measures 0 and draws nothing.
class cIKRFont : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x10673960;

    // Opens the file at the path with the size and style set so far; false keeps the font
    // closed (empty path, missing or unreadable file, refused size, no face name).
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual void GetFaceName(cIKRString& out) = 0;
    // (style bits & mask) == mask.
    virtual bool HasStyleBits(uint32_t mask) = 0;
    virtual uint32_t GetStyle() = 0;
    // Sets or clears mask & 0x3C: bold and italic come only from the file.
    virtual void SetStyleBits(uint32_t mask, bool on) = 0;
    virtual int32_t GetPitch() = 0;
    virtual uint32_t GetSize() = 0;
    // False for 0 or while a glyph is cached; sizes above 2048 become 2048.
    virtual bool SetSize(uint32_t pixels) = 0;
    virtual uint32_t GetTextColor() = 0;
    virtual uint32_t GetBackgroundColor() = 0;
    virtual void SetColors(uint32_t textColor, uint32_t backgroundColor) = 0;
    virtual int32_t GetRenderMode() = 0;
    // 1 monochrome, 2 palette, 3 blended; 0 is ignored.
    virtual void SetRenderMode(int32_t mode) = 0;
    virtual float GetGamma() = 0;
    virtual void SetGamma(float gamma) = 0;  // clamped to 0..10
    virtual float GetContrast() = 0;
    virtual void SetContrast(float contrast) = 0;  // clamped to -1..1
    virtual void GetPath(cIKRString& out) = 0;
    virtual void SetPath(const cIKRString& path) = 0;
    virtual bool GetTextEncoding(int32_t* out) = 0;
    // -1 becomes the system's ANSI code page, -2 becomes 8.
    virtual bool SetTextEncoding(int32_t encoding) = 0;
    // Whether the face has glyphs for the code page's sample characters.
    virtual bool SupportsCodePage(int32_t codePage) = 0;
    virtual bool IsFixedPitchValue(int32_t pitch) = 0;
    // Whether the face has a glyph for every character of the text.
    virtual bool HasGlyphs(const void* text, uint32_t length) = 0;
    // Renders every character of the text into the cache; answers whether the font is open.
    virtual bool PreloadGlyphs(const void* text, uint32_t length) = 0;
    virtual void GetScale(float* x, float* y) = 0;
    virtual void SetScale(float x, float y) = 0;  // each clamped to 0.01..1000
    // The second output is always 1.
    virtual void GetSpacingScale(float* factor, float* second) = 0;
    virtual void SetSpacingScale(float factor) = 0;  // clamped to 0.1..10
    virtual void GetSpacing(int32_t* character, int32_t* line) = 0;
    virtual void SetSpacing(int32_t character, int32_t line) = 0;
    // Line height plus the extra line spacing.
    virtual int32_t GetLineHeight() = 0;

    // Image width of the first character's glyph.
    virtual int32_t GetCharWidth(const void* text, uint32_t length) = 0;
    // Line height without extra spacing.
    virtual int32_t GetCellHeight() = 0;
    virtual int32_t GetBaseline() = 0;
    virtual int32_t GetDescent() = 0;
    // The first character's advance plus the extra character spacing.
    virtual int32_t GetCharAdvance(const void* text, uint32_t length) = 0;
    // Units of the first line that fits width; breakMode 1 keeps an over-long word whole,
    // 2 splits it. outWidth (may be null) receives the width of that part.
    virtual uint32_t FitWords(const void* text, uint32_t length, int32_t width, int32_t* outWidth,
                              int32_t breakMode) = 0;
    // Units that fit width, character by character.
    virtual uint32_t FitChars(const void* text, uint32_t length, int32_t width, int32_t* outWidth) = 0;
    // Lines of the text wrapped at width; overflow (may be null) tells whether a line is
    // wider than width.
    virtual int32_t CountLines(const void* text, uint32_t length, int32_t width, bool splitLongWords,
                               bool* overflow) = 0;
    virtual int32_t CountLinesSplit(const void* text, uint32_t length, int32_t width) = 0;
    // The smallest width (20 to 4000) at which the wrapped text fits height, or 0.
    virtual int32_t FindWrapWidth(const void* text, uint32_t length, int32_t height) = 0;
    // Chooses a box for the text: sets rect's right and bottom. -1 for preferred or maximum
    // width derives them from the width of "a".
    virtual bool LayoutText(const void* text, uint32_t length, cKRRect* rect, int32_t preferredWidth,
                            int32_t maximumWidth, int32_t maximumHeight) = 0;
    // Completes rect for the text from its left and top (and width or height when wrapped).
    virtual bool GetTextRect(const void* text, uint32_t length, cKRRect* rect, bool wrapped, bool fixedWidth) = 0;
    // {0, 0, MeasureText, GetCellHeight}; returns the width.
    virtual int32_t GetTextExtent(const void* text, uint32_t length, cKRRect* out) = 0;
    virtual int32_t MeasureText(const void* text, uint32_t length) = 0;
    // Width without trailing blanks; outLength (may be null) receives the kept units.
    virtual int32_t MeasureTrimmed(const void* text, uint32_t length, uint32_t* outLength) = 0;
    // Shortens text (in the font's encoding) in place so that it fits rect, ending it with
    // suffix; wrapped text is wrapped instead (WrapText).
    virtual bool EllipsizeText(cIKRString& text, const cIKRString& suffix, const cKRRect& rect, bool wrapped) = 0;
    // Draws a run at (x, y) (line top) or at the pen when given; target null only lays out.
    // colour kKRFontOwnColor draws in the font's text colour; clip may be null.
    virtual bool DrawText(cITovBuffer* target, int32_t x, int32_t y, const void* text, uint32_t length,
                          uint32_t colour, uint32_t background, const cKRRect* clip, cKRTextPen* pen) = 0;
    // Draws the text wrapped into rect; alignment 0 left, 1 centred, 2 right.
    virtual bool DrawTextInRect(cITovBuffer* target, const cKRRect& rect, const void* text, uint32_t length,
                                int32_t alignment, uint32_t colour, uint32_t background, const cKRRect* clip,
                                cKRTextPen* pen) = 0;
    // No reference added.
    virtual cIKRFontRenderer* GetRenderer() = 0;
    virtual void SetRenderer(cIKRFontRenderer* renderer) = 0;
    // A drawing pass over several runs: only the outermost pair prepares and ends it.
    virtual bool BeginDrawing(cITovBuffer* target) = 0;
    virtual bool EndDrawing(cITovBuffer* target) = 0;
    // The first character's left offset.
    virtual int32_t GetCharLeftBearing(const void* text, uint32_t length) = 0;
    // Rebuilds text in place as the lines that fit rect, the last one ended with suffix.
    virtual bool WrapText(cIKRString& text, const cIKRString& suffix, const cKRRect& rect) = 0;

    // Glyph cache access: the monochrome cache in render mode 1, the grey cache otherwise.
    virtual cKRGlyphCache* GetGlyphCache() = 0;
    // The character's glyph in the current cache, rendered when missing.
    virtual const cKRGlyphEntry* GetGlyph(uint32_t character) = 0;
    // Renders and stores one glyph; a character without a glyph gets the replacement or a
    // box glyph.
    virtual const cKRGlyphEntry* RenderGlyph(uint32_t character, cKRGlyphCache* cache) = 0;
    // Copies a coverage image (levels 2: one bit per pixel; 256: one byte) into the strip.
    virtual bool StoreGlyphBitmap(cKRGlyphCache* cache, cKRGlyphEntry* entry, uint32_t column, uint32_t row,
                                  const uint8_t* bitmap, uint32_t width, uint32_t height, int32_t pitch,
                                  int32_t levels) = 0;
    virtual bool GrowStrip(cKRGlyphCache* cache, uint32_t width, uint32_t height) = 0;
};
