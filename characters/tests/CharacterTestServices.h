#pragma once
#include "catalogs/parts/INQPartCatalog.h"
#include "content/INQPackageMetadata.h"
#include "framework/com/KRSystemService.h"

#include <vector>

// Stand-ins for the services a character description asks: the part catalog (its eleven
// outfit categories, 0x01 to 0x400) and the package metadata (one product for every key).

class cTestPartCatalog final : public cKRSystemService, public cINQPartCatalog {
public:
    cTestPartCatalog() : cKRSystemService(kNQPartCatalogServiceID, -3000000) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cINQPartCatalog::kIID) return KRAnswerInterface<cINQPartCatalog>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    uint32_t GetCategoryCount() override { return 11; }
    uint32_t GetAllCategoriesMask() override { return 0x7ff; }
    uint32_t GetNakedCategory() override { return 0x80; }
    uint32_t GetCasual1Category() override { return 0x01; }
    uint32_t GetSwimCategory() override { return 0x08; }
    std::vector<uint32_t> GetCategoryBits() override {
        std::vector<uint32_t> bits;
        for (uint32_t bit = 1; bit <= 0x400; bit <<= 1) bits.push_back(bit);
        return bits;
    }
    uint32_t LookupCategoryTableA(uint32_t) override { return 0; }
    uint32_t LookupCategoryTableB(uint32_t) override { return 0; }
    std::vector<cKRString> GetCategoryNames() override { return {}; }
    bool AddItem(cINQPartItem*, cIKRDBSegment*) override { return false; }
    bool RemoveItem(cINQPartItem*) override { return false; }
    uint32_t Reindex() override { return 0; }
    void Reset() override {}
    void FindSkins(std::vector<cINQPartSkin*>& out, uint8_t, uint8_t, const cNQGUID*, const cNQGUID*, uint8_t, uint8_t,
                   uint16_t, const cNQGUID*) override {
        out.clear();
    }
    void FindSkinsWith(std::vector<cINQPartSkin*>& out, cINQPartSkinFilter*) override { out.clear(); }
    void FindSkinTones(std::vector<cINQPartSkinTone*>& out, uint8_t, uint8_t, uint8_t, uint32_t,
                       const cNQGUID*) override {
        out.clear();
    }
    void FindHairTones(std::vector<cINQPartHairTone*>& out, uint8_t, uint8_t, uint8_t, uint32_t,
                       const cNQGUID*) override {
        out.clear();
    }
    void FindOverlays(std::vector<cINQPartItem*>& out, uint8_t, uint8_t, uint8_t, const cNQGUID*, const cNQGUID*,
                      const cNQGUID*, uint16_t) override {
        out.clear();
    }
    void FindMeshOverlays(std::vector<cINQPartMeshOverlay*>& out, uint8_t, uint8_t, uint8_t, const cNQGUID*,
                          const cNQGUID*, const cNQGUID*, uint16_t) override {
        out.clear();
    }
    void FindTextureOverlays(std::vector<cINQPartTextureOverlay*>& out, uint8_t, uint8_t, uint8_t, const cNQGUID*,
                             const cNQGUID*, const cNQGUID*, uint8_t, uint16_t) override {
        out.clear();
    }
    void FindFaceNeutrals(std::vector<cINQPartFaceNeutral*>& out, uint8_t ages, uint8_t genders,
                          uint8_t species) override {
        out.clear();
        faceNeutralSearches.push_back({ages, genders, species});
        if (faceNeutral) out.push_back(faceNeutral);
    }
    // The neutral face every search finds (none when null); not referenced.
    cINQPartFaceNeutral* faceNeutral = nullptr;
    // The age, gender and species flags of every neutral-face search.
    std::vector<std::vector<uint8_t>> faceNeutralSearches;
    void FindFaceRegions(std::vector<cINQPartFaceRegion*>& out, uint8_t, uint8_t, uint8_t) override { out.clear(); }
    void FindFaceArchetypes(std::vector<cINQPartFaceArchetype*>& out, uint8_t, uint8_t, uint8_t) override {
        out.clear();
    }
    void FindFaceModifiers(std::vector<cINQPartFaceModifier*>& out, uint8_t, uint8_t, uint8_t) override {
        out.clear();
    }
    bool FindItem(const cKRResKey*, uint32_t, void**) override { return false; }
    bool AddSegment(cIKRDBSegment*, bool) override { return false; }
    bool RemoveSegment(cIKRDBSegment*) override { return false; }
    bool HasSegment(cIKRDBSegment*) override { return false; }
    void GetSegmentPaths(std::vector<cKRString>&) override {}
    bool GetCurrentSegmentPath(cKRString&) override { return false; }
    bool SelectSegmentByPath(const cKRString&) override { return false; }
    void ClearCurrentSegment() override {}

private:
    ~cTestPartCatalog() override = default;
};

class cTestPackageMetadata final : public cKRSystemService, public cINQPackageMetadata {
public:
    explicit cTestPackageMetadata(uint16_t product)
        : cKRSystemService(kNQPackageMetadataServiceID, kNQPackageMetadataPriority), mProduct(product) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cINQPackageMetadata::kIID) return KRAnswerInterface<cINQPackageMetadata>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // The product lookup by key; counts its calls.
    bool FindRegistryForResource(const cKRResKey&, uint16_t& index) override {
        ++mLookups;
        index = mProduct;
        return true;
    }
    uint32_t Lookups() const { return mLookups; }

    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    bool SaveUserRegistry() override { return false; }
    bool SaveRegistry(uint16_t) override { return false; }
    bool GetContentChecksum(cIKRDBSegment*, uint32_t[4]) override { return false; }
    bool GetPackageVersion(cIKRDBSegment*, cKRString&) override { return false; }
    bool GetPackageProperty(cIKRDBSegment*, const char*, cKRString&) override { return false; }
    uint32_t GetRegistryCount() override { return 0; }
    bool GetRegistryVersion(uint16_t, uint32_t[3]) override { return false; }
    bool IsChecksumRegistered(const uint32_t[4]) override { return false; }
    bool FindRegistryForPath(const cKRString&, uint16_t&) override { return false; }
    bool FindRegistryForChecksum(const uint32_t[4], uint16_t&) override { return false; }
    bool IsUserContent(const cKRString&) override { return false; }
    bool RebuildProductRegistry(const uint32_t[3]) override { return false; }
    bool RescanRegistry(uint16_t, const uint32_t[3]) override { return false; }
    bool RegisterPath(const cKRString&, const uint32_t[4]) override { return false; }
    bool RegisterPackage(cIKRDBSegment*) override { return false; }
    bool UnregisterPackage(cIKRDBSegment*) override { return false; }
    bool DeletePackage(cIKRDBSegment*) override { return false; }
    bool UnregisterUserChecksum(const uint32_t[4]) override { return false; }
    bool GetPathForChecksum(const uint32_t[4], cKRString&, bool&) override { return false; }
    bool SetPackageProperties(cIKRDBSegment*, const tNQPackageProperties&) override { return false; }
    bool GetPackageProperties(cIKRDBSegment*, tNQPackageProperties&) override { return false; }

private:
    ~cTestPackageMetadata() override = default;
    uint16_t mProduct;
    uint32_t mLookups = 0;
};
