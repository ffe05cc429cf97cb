#pragma once
#include "catalogs/patterns/NQPatternItem.h"

// Floor and wall patterns (one class and one resource type; the kind tells them apart,
// and stays 0 until a "type" is read).
class cNQPatternItemFloorWall final : public cNQPatternItemOfKind<cINQPatternItemFloorWall> {
public:
    cNQPatternItemFloorWall() : cNQPatternItemOfKind(kNQPatternKindNone) {}

    const char* GetMaterial() override { return mMaterial.c_str(); }
    const char* GetFilename() override { return mFilename.c_str(); }
    uint32_t GetShowInCatalog() override { return mShowInCatalog; }
    const char* GetSubsort() override { return mSubsort.c_str(); }
    const char* GetSurfaceType() override { return mSurfaceType.c_str(); }
    uint32_t GetBrightness() override { return mBrightness; }
    float GetRoutingCost() override { return mRoutingCost; }

    bool Write(cIKRPropertySet& set) override;
    // Without "filename" the file name becomes empty; other absent keys keep their field.
    bool Read(cIKRPropertySet& set) override;
    void CopyFrom(cINQPatternItem* other) override;

    void SetMaterial(const char* text) { mMaterial = text ? text : ""; }
    void SetSurfaceType(const char* text) { mSurfaceType = text ? text : ""; }
    void SetSubsort(const char* text) { mSubsort = text ? text : ""; }
    void SetFilename(const char* text) { mFilename = text ? text : ""; }
    void SetShowInCatalog(uint32_t value) { mShowInCatalog = value; }
    void SetBrightness(uint32_t value) { mBrightness = value; }
    void SetRoutingCost(float value) { mRoutingCost = value; }

private:
    ~cNQPatternItemFloorWall() override = default;
    std::string mMaterial;
    std::string mSurfaceType;
    std::string mSubsort;
    std::string mFilename;
    uint32_t mShowInCatalog = 1;
    uint32_t mBrightness = 0;
    float mRoutingCost = 0.0f;
};
