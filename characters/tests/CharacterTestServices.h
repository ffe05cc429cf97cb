/*
 * Provides two fakes with fixed answers and a record of what was asked. The catalog fake returns
 * at most one face, set by the test, and logs the flags of each search. The metadata fake gives
 * the same product for each key and counts those lookups. Both destructors are private, so the
 * objects have to live on the heap and end through their reference count, not on the stack or by a
 * plain delete.
 */
#pragma once
#include "catalogs/parts/INQPartCatalog.h"
#include "characters/tests/NullPartCatalog.h"
#include "content/INQPackageMetadata.h"
#include "framework/com/KRSystemService.h"

#include <vector>

// Stand-ins for the services a character description asks: the part catalog (its eleven
// outfit categories, 0x01 to 0x400) and the package metadata (one product for every key).

class cTestPartCatalog final : public cNullPartCatalog {
public:
    // The flags are logged but do not filter: the same face comes back for whatever is asked. The
    // output is cleared first, so entries from an earlier call cannot survive, and a search that
    // finds nothing is logged too. Each log entry holds age, gender and species in that order.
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

private:
    ~cTestPartCatalog() override = default;
};

class cTestPackageMetadata final : public cKRSystemService, public cINQPackageMetadata {
public:
    explicit cTestPackageMetadata(uint16_t product)
        : cKRSystemService(kNQPackageMetadataServiceID, kNQPackageMetadataPriority), mProduct(product) {}
    // Answers the metadata interface itself and leaves other ids to the service base. Without the
    // first test, a caller asking by interface id could not reach the lookups.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cINQPackageMetadata::kIID) return KRAnswerInterface<cINQPackageMetadata>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    // Both calls go to the service base, so there is one count whichever interface a caller holds.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // The product lookup by key; counts its calls.
    bool FindRegistryForResource(const cKRResKey&, uint16_t& index) override {
        // The key is ignored, so success does not mean that the resource exists. Built with
        // product 5, the fake sets index to 5 for whatever key it gets.
        ++mLookups;
        index = mProduct;
        return true;
    }
    // The count is not reset, so a test interested in a single step must compare the values before
    // and after it.
    uint32_t Lookups() const { return mLookups; }

    // Init and Shutdown succeed so that callers checking them can go on. The methods below report
    // failure or zero and leave their output arguments untouched, so those must not be read
    // afterwards.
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
