/*
 * Stores, loads and copies the fence fields on top of the common pattern fields, which the base
 * class handles first in each method. Read restores defaults for two of the fields and leaves the
 * others alone when their key is absent.
 */
#include "catalogs/patterns/NQPatternItemFence.h"

#include "catalogs/records/NQCatalogProperties.h"

namespace {
constexpr uint32_t kDefaultPostTileSpacing = 1;
}

bool cNQPatternItemFence::Write(cIKRPropertySet& set) {
    cNQPatternItem::Write(set);
    NQWriteString(set, "rail", mRail);
    NQWriteString(set, "diagrail", mDiagRail);
    NQWriteString(set, "post", mPost);
    NQWriteFloat32(set, "height", mHeight);
    NQWriteUint32(set, "showincatalog", mShowInCatalog);
    NQWriteUint32(set, "maywalkover", mMayWalkOver);
    NQWriteUint32(set, "posttilespacing", mPostTileSpacing);
    return true;
}

bool cNQPatternItemFence::Read(cIKRPropertySet& set) {
    cNQPatternItem::Read(set);
    NQReadString(set, "rail", mRail);
    NQReadString(set, "diagrail", mDiagRail);
    NQReadString(set, "post", mPost);
    NQReadFloat32(set, "height", mHeight);
    NQReadUint32(set, "showincatalog", mShowInCatalog);
    mMayWalkOver = 0;
    NQReadUint32(set, "maywalkover", mMayWalkOver);
    // Without the reset, a fence that held 4 would keep 4 on reading a set that lacks the key;
    // this way it gets 1.
    mPostTileSpacing = kDefaultPostTileSpacing;
    NQReadUint32(set, "posttilespacing", mPostTileSpacing);
    return true;
}

void cNQPatternItemFence::CopyFrom(cINQPatternItem* other) {
    cNQPatternItem::CopyFrom(other);
    auto kind = KindOf(other);
    // Null when the source is not a fence: the common fields have then been copied and the fence
    // fields stay unchanged.
    if (!kind || kind.Get() == this) return;
    SetRail(kind->GetRail());
    SetDiagRail(kind->GetDiagRail());
    SetPost(kind->GetPost());
    SetShowInCatalog(kind->GetShowInCatalog());
    SetHeight(kind->GetHeight());
    SetMayWalkOver(kind->GetMayWalkOver());
    SetPostTileSpacing(kind->GetPostTileSpacing());
}
