/*
 * Keeps a skin tone's family and preview name, both served as pointers into the item.
 */
#pragma once
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/parts/NQPartItem.h"

// A skin tone: its family and the preview texture's name.
class cNQPartItemSkinTone final : public cNQPartItemOfKind<cINQPartSkinTone, kNQPartKindSkinTone> {
public:
    const cNQGUID* GetFamily() override { return &mFamily; }
    // Valid until the preview is next changed or the item is destroyed.
    const char* GetPreview() override { return mPreview.c_str(); }

    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override;
    void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) override;
    void CopyFrom(cINQPartItem* other) override;

    void SetFamily(const cNQGUID& guid) { mFamily = guid; }
    // Null becomes an empty string, so GetPreview never returns null.
    void SetPreview(const char* text) { mPreview = text ? text : ""; }

private:
    ~cNQPartItemSkinTone() override = default;
    cNQGUID mFamily;
    std::string mPreview;
};
