/*
 * Writes, reads and copies what a face modifier adds to the shared part: a shape reference, a
 * family, a numbered list of image ids, and the comparison, scale and limit values. Each operation
 * runs the base step first. Write and Read must agree on the property names, including the
 * numbered ones built from an image's index.
 */
#include "catalogs/parts/NQPartItemFaceModifier.h"

#include "catalogs/parts/NQPartResourceKey.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "framework/text/KRPropertySet.h"

#include <algorithm>

void cNQPartItemFaceModifier::SetImage(uint32_t index, uint32_t id) {
    // Widening before the addition keeps the largest index from wrapping to a size of 0 where
    // size_t has 64 bits.
    if (index >= mImages.size()) mImages.resize(size_t(index) + 1, 0);
    mImages[index] = id;
}

void cNQPartItemFaceModifier::Write(cIKRPropertySet& set, cKRResKeyList* keys) {
    cNQPartItem::Write(set, keys);
    WriteOwnType(set, kKind);
    WritePartKeyRefs({{"shape", &mShape}}, set, keys);
    NQWriteGUID(set, "family", mFamily);
    NQWriteUint32(set, "numimages", uint32_t(mImages.size()));
    // Ids of 0 are written too, so each image keeps its index.
    for (uint32_t i = 0; i < mImages.size(); ++i) NQWriteUint32(set, cNQPropertyName("image", i, "id").c_str(), mImages[i]);
    NQWriteUint32(set, "groupindex", mGroupIndex);
    NQWriteUint32(set, "compareage", mCompareAge);
    NQWriteUint32(set, "comparegender", mCompareGender);
    NQWriteFloat32(set, "positivescale", mPositiveScale);
    NQWriteFloat32(set, "negativescale", mNegativeScale);
    NQWriteFloat32(set, "positivelimit", mPositiveLimit);
    NQWriteFloat32(set, "negativelimit", mNegativeLimit);
}

void cNQPartItemFaceModifier::Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) {
    cNQPartItem::Read(set, keys, segment);
    ReadPartKeyRefs({{"shape", &mShape}}, set, keys, segment);
    NQReadGUID(set, "family", mFamily);
    // Reading into a used item must not leave old ids behind.
    mImages.clear();
    uint32_t count = 0;
    // The count comes from the record: an image needs a property of its own.
    if (NQReadUint32(set, "numimages", count)) count = std::min(count, set.Count());
    // With a count of 3 and properties for images 0 and 2 only, the list gets three entries, the
    // middle one 0. If only image 0 is present, the list ends with one entry, whatever the count
    // said.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (NQReadUint32(set, cNQPropertyName("image", i, "id").c_str(), id)) SetImage(i, id);
    }
    NQReadUint32(set, "groupindex", mGroupIndex);
    uint32_t value = 0;
    if (NQReadUint32(set, "compareage", value)) mCompareAge = uint16_t(value);
    if (NQReadUint32(set, "comparegender", value)) mCompareGender = uint16_t(value);
    NQReadFloat32(set, "positivescale", mPositiveScale);
    NQReadFloat32(set, "negativescale", mNegativeScale);
    NQReadFloat32(set, "positivelimit", mPositiveLimit);
    NQReadFloat32(set, "negativelimit", mNegativeLimit);
    // Comes last because it tests the version and age that the base Read has set.
    ExtendVersion1TeenAge();
}

void cNQPartItemFaceModifier::CopyFrom(cINQPartItem* other) {
    cNQPartItem::CopyFrom(other);
    auto kind = KindOf(other);
    // A part of another kind gives null here and passes on only the shared fields. Copying from
    // itself must stop before the image list is cleared, or the ids would be lost.
    if (!kind || kind.Get() == this) return;
    SetShapeKey(kind->GetShapeKey());
    SetFamily(*kind->GetFamily());
    mImages.clear();
    const uint32_t count = kind->GetImageCount();
    for (uint32_t i = 0; i < count; ++i) SetImage(i, kind->GetImage(i));
    SetGroupIndex(kind->GetGroupIndex());
    SetCompareAge(kind->GetCompareAge());
    SetCompareGender(kind->GetCompareGender());
    SetPositiveScale(kind->GetPositiveScale());
    SetNegativeScale(kind->GetNegativeScale());
    SetPositiveLimit(kind->GetPositiveLimit());
    SetNegativeLimit(kind->GetNegativeLimit());
}
