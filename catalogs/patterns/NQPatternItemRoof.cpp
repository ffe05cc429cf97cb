/*
 * Moves a roof pattern's data between its fields, a property set and another roof item. Write and
 * Read let the base item do its part first and then use the same six keys, so a written set reads
 * back into the same fields.
 */
#include "catalogs/patterns/NQPatternItemRoof.h"

#include "catalogs/records/NQCatalogProperties.h"

bool cNQPatternItemRoof::Write(cIKRPropertySet& set) {
    cNQPatternItem::Write(set);
    NQWriteString(set, "texturetop", mTextureTop);
    NQWriteString(set, "texturetopbump", mTextureTopBump);
    NQWriteString(set, "textureunder", mTextureUnder);
    NQWriteString(set, "textureedges", mTextureEdges);
    NQWriteString(set, "texturetrim", mTextureTrim);
    NQWriteUint32(set, "mayusebump", mMayUseBump);
    return true;
}

bool cNQPatternItemRoof::Read(cIKRPropertySet& set) {
    cNQPatternItem::Read(set);
    // The results are ignored: a value of another kind also leaves its field as it was, and Read
    // still returns true.
    NQReadString(set, "texturetop", mTextureTop);
    NQReadString(set, "texturetopbump", mTextureTopBump);
    NQReadString(set, "textureunder", mTextureUnder);
    NQReadString(set, "textureedges", mTextureEdges);
    NQReadString(set, "texturetrim", mTextureTrim);
    NQReadUint32(set, "mayusebump", mMayUseBump);
    return true;
}

void cNQPatternItemRoof::CopyFrom(cINQPatternItem* other) {
    cNQPatternItem::CopyFrom(other);
    auto kind = KindOf(other);
    // When other yields no roof interface, only the base copy above has happened and the roof
    // fields stay.
    if (!kind || kind.Get() == this) return;
    SetMayUseBump(kind->GetMayUseBump());
    SetTextureTop(kind->GetTextureTop());
    SetTextureTopBump(kind->GetTextureTopBump());
    SetTextureUnder(kind->GetTextureUnder());
    SetTextureEdges(kind->GetTextureEdges());
    SetTextureTrim(kind->GetTextureTrim());
}
