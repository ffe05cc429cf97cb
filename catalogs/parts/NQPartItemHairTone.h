#pragma once
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/parts/NQPartItem.h"

// A hair tone: its family, the tone that stands in for it (its proxy) and the preview.
class cNQPartItemHairTone final : public cNQPartItemOfKind<cINQPartHairTone, kNQPartKindHairTone> {
public:
    const cNQGUID* GetFamily() override { return &mFamily; }
    const cNQGUID* GetProxy() override { return &mProxy; }
    const char* GetPreview() override { return mPreview.c_str(); }

    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override;
    // A record without "proxy" takes its family as the proxy.
    void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) override;
    void CopyFrom(cINQPartItem* other) override;

    void SetFamily(const cNQGUID& guid) { mFamily = guid; }
    void SetProxy(const cNQGUID& guid) { mProxy = guid; }
    void SetPreview(const char* text) { mPreview = text ? text : ""; }

private:
    ~cNQPartItemHairTone() override = default;
    cNQGUID mFamily;
    cNQGUID mProxy;
    std::string mPreview;
};
