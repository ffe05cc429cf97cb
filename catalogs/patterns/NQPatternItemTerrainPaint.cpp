/*
 * Converts terrain paints to and from property sets and copies one paint into another. In all
 * three operations the base item handles its share first and the paint's own four fields follow.
 */
#include "catalogs/patterns/NQPatternItemTerrainPaint.h"

#include "catalogs/records/NQCatalogProperties.h"

namespace {
// The texture's key as the game's records spell it.
constexpr const char* kTextureNameKey = "texturetname";
}  // namespace

bool cNQPatternItemTerrainPaint::Write(cIKRPropertySet& set) {
    cNQPatternItem::Write(set);
    NQWriteString(set, kTextureNameKey, mTextureName);
    NQWriteString(set, "soundsuffix", mSoundSuffix);
    NQWriteUint32(set, "showincatalog", mShowInCatalog);
    NQWriteUint32(set, "brushwidth", mBrushWidth);
    return true;
}

bool cNQPatternItemTerrainPaint::Read(cIKRPropertySet& set) {
    cNQPatternItem::Read(set);
    // A key that is missing or holds another kind of value changes nothing and does not make Read
    // fail.
    NQReadString(set, kTextureNameKey, mTextureName);
    NQReadString(set, "soundsuffix", mSoundSuffix);
    NQReadUint32(set, "showincatalog", mShowInCatalog);
    NQReadUint32(set, "brushwidth", mBrushWidth);
    return true;
}

void cNQPatternItemTerrainPaint::CopyFrom(cINQPatternItem* other) {
    cNQPatternItem::CopyFrom(other);
    auto kind = KindOf(other);
    // Without a paint interface on other, only the base part has been copied.
    if (!kind || kind.Get() == this) return;
    SetTextureName(kind->GetTextureName());
    SetSoundSuffix(kind->GetSoundSuffix());
    SetShowInCatalog(kind->GetShowInCatalog());
    SetBrushWidth(kind->GetBrushWidth());
}
