/*
 * Keeps a terrain paint's own fields beside the shared pattern item's and serves them through the
 * paint interface. Property sets and other paints fill them through Read and CopyFrom.
 */
#pragma once
#include "catalogs/patterns/NQPatternItem.h"

// Terrain paints: a texture, a sound suffix and the brush width.
class cNQPatternItemTerrainPaint final : public cNQPatternItemOfKind<cINQPatternItemTerrainPaint> {
public:
    cNQPatternItemTerrainPaint() : cNQPatternItemOfKind(kNQPatternKindTerrainPaint) {}

    const char* GetTextureName() override { return mTextureName.c_str(); }
    const char* GetSoundSuffix() override { return mSoundSuffix.c_str(); }
    uint32_t GetShowInCatalog() override { return mShowInCatalog; }
    uint32_t GetBrushWidth() override { return mBrushWidth; }

    bool Write(cIKRPropertySet& set) override;
    // Absent keys keep their field.
    bool Read(cIKRPropertySet& set) override;
    void CopyFrom(cINQPatternItem* other) override;

    // Null becomes an empty text, as in SetSoundSuffix.
    void SetTextureName(const char* text) { mTextureName = text ? text : ""; }
    void SetSoundSuffix(const char* text) { mSoundSuffix = text ? text : ""; }
    void SetShowInCatalog(uint32_t value) { mShowInCatalog = value; }
    void SetBrushWidth(uint32_t value) { mBrushWidth = value; }

private:
    // Private, so code outside the class can neither delete an item directly nor keep one on the
    // stack.
    ~cNQPatternItemTerrainPaint() override = default;
    std::string mTextureName;
    std::string mSoundSuffix;
    uint32_t mShowInCatalog = 1;
    // A new paint read from a set without "brushwidth" stays at 3.
    uint32_t mBrushWidth = 3;
};
