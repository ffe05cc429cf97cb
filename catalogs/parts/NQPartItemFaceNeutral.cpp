/*
 * Adds a single field, the shape key, to what the base item writes, reads and copies. The base
 * step runs first each time, and the shape passes through the key list as a reference.
 */
#include "catalogs/parts/NQPartItemFaceNeutral.h"

#include "catalogs/parts/NQPartResourceKey.h"

void cNQPartItemFaceNeutral::Write(cIKRPropertySet& set, cKRResKeyList* keys) {
    cNQPartItem::Write(set, keys);
    WriteOwnType(set, kKind);
    WritePartKeyRefs({{"shape", &mShape}}, set, keys);
}

void cNQPartItemFaceNeutral::Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) {
    cNQPartItem::Read(set, keys, segment);
    ReadPartKeyRefs({{"shape", &mShape}}, set, keys, segment);
}

void cNQPartItemFaceNeutral::CopyFrom(cINQPartItem* other) {
    cNQPartItem::CopyFrom(other);
    auto kind = KindOf(other);
    // A part of another kind leaves the shape unchanged.
    if (kind && kind.Get() != this) SetShapeKey(kind->GetShapeKey());
}
