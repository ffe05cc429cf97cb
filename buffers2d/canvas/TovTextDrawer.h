#pragma once
#include "buffers2d/IKRFontRenderer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class cITovShapeRenderer;

// The 2D library's font renderer. Targets whose pixels can be locked go to the font
// library's own renderer (pass-through); device surfaces, which cannot be locked, get each
// glyph as a textured rectangle modulated by the text colour, its coverage cached in a
// 4-4-4-4 atlas and drawn in batches. Either way glyphs are placed like the canvas's shapes,
// moved by its origin: a window painting sets that origin to its place in the target, so
// windows give their text in their own coordinates, with or without a buffer of their own
// (buttons alone give theirs in target coordinates, with the origin cleared for the call:
// controls/KRTargetTextScope.h).
class cTovTextDrawer final : public cKRUnknownOf<cIKRFontRenderer> {
public:
    static constexpr uint32_t kCLSID = 0x8b3255f9;
    // The font library's renderer, made by class id: the 2D library does not link fonts.
    static constexpr uint32_t kInnerRendererCLSID = 0x08CDA30B;
    static constexpr int32_t kDefaultAtlasSize = 256;
    static constexpr uint32_t kBatchSize = 64;

    struct AtlasPosition {
        int32_t x = 0;
        int32_t y = 0;
    };

    // The class factory: a new drawer with count 0.
    static cIKRUnknown* Create();

    cTovTextDrawer();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Attach(cIKRFont* font) override;
    // Forgets the font's atlas positions (its pixels stay until the atlas is reset).
    bool Detach(cIKRFont* font) override;
    bool BeginDraw(cIKRFont* font, cITovBuffer* target, int32_t mode) override;
    void EndDraw(cIKRFont* font, cITovBuffer* target, int32_t mode) override;
    bool DrawGlyphs(cIKRFont* font, cITovBuffer* target, const cKRGlyphPlacement* placements, uint32_t count,
                    int32_t mode, const uint32_t* colour, const cKRRect* clip) override;

    // Stores the size and builds a new atlas at once.
    bool SetAtlasSize(int32_t width, int32_t height);
    // The atlas (no reference added), null before the first device draw.
    cITovBuffer* GetAtlas() { return mAtlas.Get(); }
    // Adds the glyph's coverage at the packing position; none when it no longer fits and a
    // reset is not allowed, or when it could never fit.
    std::optional<AtlasPosition> AddGlyph(cIKRFont* font, const cKRGlyphPlacement& glyph, bool resetAllowed);
    int32_t GetRowHeight() const { return mRowHeight; }

private:
    using GlyphMap = std::unordered_map<int32_t, AtlasPosition>;

    ~cTovTextDrawer() override = default;

    bool BuildAtlas();
    void ResetAtlas();
    bool FitsAtlas(const cKRGlyphPlacement& glyph) const;
    void CopyCoverage(cITovBuffer* buffer, const cKRGlyphPlacement& glyph, int32_t x, int32_t y);
    GlyphMap& CurrentMap(cIKRFont* font);
    bool DrawOnDevice(cIKRFont* font, const cKRGlyphPlacement* placements, uint32_t count, uint32_t colour,
                      const cKRRect* clip);
    void DrawBatch(const std::vector<std::pair<const cKRGlyphPlacement*, AtlasPosition>>& batch);
    void DrawAlone(const cKRGlyphPlacement& glyph);

    int32_t mAtlasWidth = kDefaultAtlasSize;
    int32_t mAtlasHeight = kDefaultAtlasSize;
    cKRAutoRef<cITovBuffer> mAtlas;
    int32_t mPenX = 0;
    int32_t mPenY = 0;
    int32_t mRowHeight = 0;
    std::unordered_map<cIKRFont*, GlyphMap> mGlyphMaps;
    uint16_t mCoverage[256] = {};
    cKRAutoRef<cIKRFontRenderer> mFontRenderer;
    cKRAutoRef<cITovShapeRenderer> mShapeRenderer;
    bool mPassThrough = true;
    int32_t mOriginX = 0;
    int32_t mOriginY = 0;
};
