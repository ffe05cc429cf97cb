#pragma once
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/parts/NQPartItem.h"

// A neutral face: the face mesh every face of its life stage and gender starts from.
class cNQPartItemFaceNeutral final : public cNQPartItemOfKind<cINQPartFaceNeutral, kNQPartKindFaceNeutral> {
public:
    cKRResKey GetShapeKey() override { return mShape; }

    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override;
    void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) override;
    void CopyFrom(cINQPartItem* other) override;

    void SetShapeKey(const cKRResKey& key) { mShape = key; }

private:
    ~cNQPartItemFaceNeutral() override = default;
    cKRResKey mShape;
};
