#pragma once
// The font object: one face file at one pixel size, style and set of rendering settings.
// It owns the opened font file, a monochrome and a grey glyph cache and the palettes of
// palette mode, converts text of its encoding into 16-bit characters (with Thai
// presentation forms) and measures and draws it through its renderer.
#include "fonts/IKRFont.h"
#include "buffers2d/IKRFontRenderer.h"
#include "fonts/KRFontFile.h"
#include "fonts/KRGlyphCache.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

class cKRFont final : public cKRUnknownOf<cIKRFont> {
public:
    static constexpr uint32_t kCLSID = 0x1AA404AC;
    static constexpr uint32_t kMaxSize = 2048;
    static constexpr uint32_t kDefaultSize = 16;
    // Drawn in place of a character that yields no glyph.
    static constexpr uint32_t kReplacementCharacter = 32;
    static constexpr int32_t kPaletteEntries = 128;
    static constexpr size_t kMaxCachedPalettes = 4;

    cKRFont();
    // Factory of the font library's director: a new, closed font with count 0.
    static cIKRUnknown* Create();

    // cIKRUnknown: ids 1 and cIKRFont::kIID. The last Release closes and destroys.
    bool QueryInterface(uint32_t iid, void** out) override;

    // Settings, metrics and encodings.
    bool Open() override;
    bool Close() override;
    void GetFaceName(cIKRString& out) override;
    bool HasStyleBits(uint32_t mask) override;
    uint32_t GetStyle() override;
    void SetStyleBits(uint32_t mask, bool on) override;
    int32_t GetPitch() override;
    uint32_t GetSize() override;
    bool SetSize(uint32_t pixels) override;
    uint32_t GetTextColor() override;
    uint32_t GetBackgroundColor() override;
    void SetColors(uint32_t textColor, uint32_t backgroundColor) override;
    int32_t GetRenderMode() override;
    void SetRenderMode(int32_t mode) override;
    float GetGamma() override;
    void SetGamma(float gamma) override;
    float GetContrast() override;
    void SetContrast(float contrast) override;
    void GetPath(cIKRString& out) override;
    void SetPath(const cIKRString& path) override;
    bool GetTextEncoding(int32_t* out) override;
    bool SetTextEncoding(int32_t encoding) override;
    bool SupportsCodePage(int32_t codePage) override;
    bool IsFixedPitchValue(int32_t pitch) override;
    bool HasGlyphs(const void* text, uint32_t length) override;
    bool PreloadGlyphs(const void* text, uint32_t length) override;
    void GetScale(float* x, float* y) override;
    void SetScale(float x, float y) override;
    void GetSpacingScale(float* factor, float* second) override;
    void SetSpacingScale(float factor) override;
    void GetSpacing(int32_t* character, int32_t* line) override;
    void SetSpacing(int32_t character, int32_t line) override;
    int32_t GetLineHeight() override;
    int32_t GetCellHeight() override;
    int32_t GetBaseline() override;
    int32_t GetDescent() override;
    cIKRFontRenderer* GetRenderer() override;
    void SetRenderer(cIKRFontRenderer* renderer) override;

    // Text measuring, fitting, wrapping and drawing.
    int32_t GetCharWidth(const void* text, uint32_t length) override;
    int32_t GetCharAdvance(const void* text, uint32_t length) override;
    int32_t GetCharLeftBearing(const void* text, uint32_t length) override;
    uint32_t FitWords(const void* text, uint32_t length, int32_t width, int32_t* outWidth, int32_t breakMode) override;
    uint32_t FitChars(const void* text, uint32_t length, int32_t width, int32_t* outWidth) override;
    int32_t CountLines(const void* text, uint32_t length, int32_t width, bool splitLongWords, bool* overflow) override;
    int32_t CountLinesSplit(const void* text, uint32_t length, int32_t width) override;
    int32_t FindWrapWidth(const void* text, uint32_t length, int32_t height) override;
    bool LayoutText(const void* text, uint32_t length, cKRRect* rect, int32_t preferredWidth, int32_t maximumWidth,
                    int32_t maximumHeight) override;
    bool GetTextRect(const void* text, uint32_t length, cKRRect* rect, bool wrapped, bool fixedWidth) override;
    int32_t GetTextExtent(const void* text, uint32_t length, cKRRect* out) override;
    int32_t MeasureText(const void* text, uint32_t length) override;
    int32_t MeasureTrimmed(const void* text, uint32_t length, uint32_t* outLength) override;
    bool EllipsizeText(cIKRString& text, const cIKRString& suffix, const cKRRect& rect, bool wrapped) override;
    bool WrapText(cIKRString& text, const cIKRString& suffix, const cKRRect& rect) override;
    bool DrawText(cITovBuffer* target, int32_t x, int32_t y, const void* text, uint32_t length, uint32_t colour,
                  uint32_t background, const cKRRect* clip, cKRTextPen* pen) override;
    bool DrawTextInRect(cITovBuffer* target, const cKRRect& rect, const void* text, uint32_t length,
                        int32_t alignment, uint32_t colour, uint32_t background, const cKRRect* clip,
                        cKRTextPen* pen) override;
    bool BeginDrawing(cITovBuffer* target) override;
    bool EndDrawing(cITovBuffer* target) override;

    // Glyph caches.
    cKRGlyphCache* GetGlyphCache() override;
    const cKRGlyphEntry* GetGlyph(uint32_t character) override;
    const cKRGlyphEntry* RenderGlyph(uint32_t character, cKRGlyphCache* cache) override;
    bool StoreGlyphBitmap(cKRGlyphCache* cache, cKRGlyphEntry* entry, uint32_t column, uint32_t row,
                          const uint8_t* bitmap, uint32_t width, uint32_t height, int32_t pitch,
                          int32_t levels) override;
    bool GrowStrip(cKRGlyphCache* cache, uint32_t width, uint32_t height) override;

    // Text converted to 16-bit characters: either the caller's own 16-bit text (no copy)
    // or one of the font's conversion buffers.
    struct cConvertedText {
        const char16_t* chars = nullptr;
        uint32_t count = 0;
    };
    // Converts text of the font's encoding into 16-bit characters in buffer index (0..4),
    // shaping Thai text; with wantSourceMap the source index of every converted character
    // (plus the total) is recorded when the text was shaped.
    cConvertedText ConvertText(const void* text, uint32_t length, int32_t bufferIndex, bool wantSourceMap);
    // The source map of the last conversion that asked for one (empty unless shaped).
    const std::vector<int32_t>& SourceMap() const { return mSourceMap; }
    // The coverage table (empty when gamma is 1 and contrast 0).
    const std::vector<uint8_t>& CoverageTable() const { return mCoverageTable; }
    cKRGlyphCache& MonochromeCache() { return mMonochromeCache; }
    cKRGlyphCache& GreyCache() { return mGreyCache; }
    bool IsOpen() const { return mOpened; }
    // Line height in pixels from the scaler's 16.16 ascender, descender (negative below the
    // baseline) and line gap: at least 1; PostScript faces get one more pixel, and one more
    // again above 28.
    static uint32_t LineHeightOf(int64_t ascender, int64_t descender, int64_t lineGap, bool postScript);

private:
    using cPalette = std::array<uint32_t, kPaletteEntries>;

    ~cKRFont() override;
    bool ApplyTransform();
    bool ComputeMetrics();
    void RebuildCoverageTable();
    void EmptyCaches();
    uint32_t DecodeFirstChar(const void* text, uint32_t length, uint32_t* bytesTaken);
    const cKRGlyphEntry* GlyphOrReplacement(uint32_t character);
    const cKRGlyphEntry* StoreBoxGlyph(uint32_t character, cKRGlyphCache* cache);
    int32_t RendererMode() const;
    void ChoosePalette(uint32_t foreground, uint32_t background);
    // Caller's units (of the font's encoding) that the first characters of text take.
    uint32_t CharsToUnits(const void* text, uint32_t length, uint32_t characters);
    // The text operations on converted 16-bit characters.
    int32_t AdvanceOf(uint32_t character);
    int32_t Measure16(const char16_t* text, uint32_t count);
    int32_t MeasureTrimmed16(const char16_t* text, uint32_t count, uint32_t* kept);
    uint32_t FitWords16(const char16_t* text, uint32_t count, int32_t width, int32_t breakMode,
                        const std::vector<int32_t>* sourceMap);
    bool DrawRun16(cITovBuffer* target, const char16_t* text, uint32_t count, uint32_t colour, const cKRRect* clip,
                   cKRTextPen& pen);
    // Opens a drawing pass on target when none is open; false when the renderer refuses.
    bool BeginPass(cITovBuffer* target, bool* began);
    void EndPass(cITovBuffer* target, bool began);

    bool mOpened = false;
    cKRString mPath;
    cKRString mFaceName;
    int32_t mPitch = 0;
    uint32_t mSize = kDefaultSize;
    uint32_t mLineHeight = 16;
    uint32_t mStyleBits = 0;
    uint32_t mTextColor = 0;
    uint32_t mBackgroundColor = 0;
    int32_t mRenderMode = 1;
    int32_t mDefaultBackgroundMode = 2;
    float mGamma = 1.0f;
    float mContrast = 0.0f;
    std::vector<uint8_t> mCoverageTable;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    float mSpacingScale = 1.0f;
    int32_t mExtraCharSpacing = 0;
    int32_t mExtraLineSpacing = 0;
    int32_t mTextEncoding = 0;
    int32_t mDrawingDepth = 0;
    int32_t mBaseline = 0;
    int32_t mLineGap = 0;
    cIKRFontRenderer* mRenderer = nullptr;  // counted
    std::array<std::u16string, 5> mConversion;
    std::vector<int32_t> mSourceMap;
    uint32_t mReplacementCharacter = kReplacementCharacter;
    uint32_t mReplacementGlyph = 0;
    cKRFontFile mFile;
    std::vector<cKRGlyphPlacement> mPlacements;
    std::vector<const cKRGlyphEntry*> mPlacementGlyphs;  // the entry of each placement
    cPalette* mCurrentPalette = nullptr;
    std::list<cPalette> mPalettes;  // most recently used first
    cKRGlyphCache mMonochromeCache;
    cKRGlyphCache mGreyCache;
};
