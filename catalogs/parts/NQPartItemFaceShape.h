#pragma once
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/parts/NQPartItem.h"

// The shared reader and writer: the shape reference, then "family".
void ReadFaceShape(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment, cKRResKey& shape,
                   cNQGUID& family);
void WriteFaceShape(cIKRPropertySet& set, cKRResKeyList* keys, cKRResKey& shape, const cNQGUID& family);

// Face regions and face archetypes: a face shape of a family. The two kinds read and
// write alike; they differ in code, "type" word, resource type and kind interface.
template <class KindInterface, int32_t Kind>
class cNQPartItemFaceShape final : public cNQPartItemOfKind<KindInterface, Kind> {
    using Base = cNQPartItemOfKind<KindInterface, Kind>;

public:
    cKRResKey GetShapeKey() override { return mShape; }
    const cNQGUID* GetFamily() override { return &mFamily; }

    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override {
        cNQPartItem::Write(set, keys);
        this->WriteOwnType(set, Kind);
        WriteFaceShape(set, keys, mShape, mFamily);
    }
    void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) override {
        cNQPartItem::Read(set, keys, segment);
        ReadFaceShape(set, keys, segment, mShape, mFamily);
    }
    void CopyFrom(cINQPartItem* other) override {
        cNQPartItem::CopyFrom(other);
        auto kind = Base::KindOf(other);
        if (!kind || kind.Get() == this) return;
        SetShapeKey(kind->GetShapeKey());
        SetFamily(*kind->GetFamily());
    }

    void SetShapeKey(const cKRResKey& key) { mShape = key; }
    void SetFamily(const cNQGUID& guid) { mFamily = guid; }

private:
    ~cNQPartItemFaceShape() override = default;
    cKRResKey mShape;
    cNQGUID mFamily;
};

using cNQPartItemFaceRegion = cNQPartItemFaceShape<cINQPartFaceRegion, kNQPartKindFaceRegion>;
using cNQPartItemFaceArchetype = cNQPartItemFaceShape<cINQPartFaceArchetype, kNQPartKindFaceArchetype>;
