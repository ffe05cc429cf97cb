#pragma once
#include "content/INQPackageMetadata.h"
#include "content/NQContentChecksum.h"
#include "content/NQContentRegistry.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"

#include <string>

// The package metadata service: content checksums and stored properties of packages, and
// the content registries that map checksums to package paths.
class cNQPackageMetadata final : public cKRSystemService, public cINQPackageMetadata {
public:
    cNQPackageMetadata();

    // Component-system factory: a new object with count 0, as its service interface.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t) override { return true; }
    bool OnIdle(uint32_t) override { return true; }

    // Feeds length bytes to reg; without carryOn the register first takes the initial value.
    virtual bool UpdateChecksum(sNQChecksumRegister& reg, const void* data, uint32_t length, bool carryOn);

    bool SaveUserRegistry() override;
    bool SaveRegistry(uint16_t index) override;
    bool GetContentChecksum(cIKRDBSegment* segment, uint32_t words[4]) override;
    bool GetContentChecksumOfKeys(cIKRDBSegment* segment, const cKRResKeyList& keys, uint32_t words[4]) override;
    bool GetPackageVersion(cIKRDBSegment* segment, cKRString& version) override;
    bool GetPackageProperty(cIKRDBSegment* segment, const char* name, cKRString& value) override;
    uint32_t GetRegistryCount() override;
    bool GetRegistryVersion(uint16_t index, uint32_t version[3]) override;
    bool IsChecksumRegistered(const uint32_t checksum[4]) override;
    bool FindRegistryForResource(const cKRResKey& key, uint16_t& index) override;
    bool FindRegistryForPath(const cKRString& path, uint16_t& index) override;
    bool FindRegistryForChecksum(const uint32_t checksum[4], uint16_t& index) override;
    bool IsUserContent(const cKRString& path) override;
    bool RebuildProductRegistry(const uint32_t version[3]) override;
    bool RescanRegistry(uint16_t index, const uint32_t version[3]) override;
    bool RegisterPath(const cKRString& path, const uint32_t checksum[4]) override;
    bool RegisterPackage(cIKRDBSegment* segment) override;
    bool UnregisterPackage(cIKRDBSegment* segment) override;
    bool DeletePackage(cIKRDBSegment* segment) override;
    bool UnregisterUserChecksum(const uint32_t checksum[4]) override;
    bool GetPathForChecksum(const uint32_t checksum[4], cKRString& path, bool& isUserPath) override;
    bool SetPackageProperties(cIKRDBSegment* segment, const tNQPackageProperties& pairs) override;
    bool GetPackageProperties(cIKRDBSegment* segment, tNQPackageProperties& pairs) override;

    // Why the last GetContentChecksum failed ("" when it did not).
    const std::string& GetLastProblem() const { return mLastProblem; }

private:
    ~cNQPackageMetadata() override = default;

    // The stored "crc" property, else the checksum computed over keys (listed here when null).
    bool ContentChecksum(cIKRDBSegment* segment, const cKRResKeyList* keys, uint32_t words[4]);

    // The folders stored paths are made relative to, as the directory manager gives them now.
    static sNQRegistryFolders Folders();
    void LoadRegistries();
    // Whether the folder of path lies in the user-data folder (ASCII case ignored).
    bool IsInUserDataFolder(const cKRString& path) const;
    // Registers the segment's tokenised path under its checksum in registry index.
    bool RegisterSegment(uint16_t index, cIKRDBSegment* segment);
    // Every segment of the resource manager, each with a reference the caller drops.
    std::vector<cIKRDBSegment*> ManagerSegments();
    // Registers every segment outside the user-data folder; with onlyNew, only those whose
    // checksum no registry holds yet.
    void RegisterManagerSegments(uint16_t index, bool onlyNew);

    bool mInitialised = false;
    cNQContentRegistries mRegistries;
    // The user-data folder with '/' separators and a trailing '/'.
    std::string mUserDataFolder;
    // The resource manager, as its base interface; null when none is registered.
    cKRAutoRef<cIKRPersistResourceManager> mResourceManager;
    std::string mLastProblem;
};

// One piece of a checksum text, read as strtoul reads a base-16 number.
uint32_t NQParseHexWord(std::string_view piece);

// Reads a stored "crc" text into four words: pieces of up to 8 characters at 0, 8, 16 and
// 24, each read as an unsigned hexadecimal number the way strtoul reads one.
void NQChecksumFromText(const cKRString& text, uint32_t words[4]);

// The content checksum of a segment's records, sorted by type, group and instance, each
// record's bytes fed one after another. No stored property is consulted. False, with the
// reason in problem (when given), when a record cannot be read whole or a packed file's
// compressed records are damaged.
bool NQComputeContentChecksum(cIKRDBSegment* segment, uint32_t words[4], std::string* problem = nullptr);
// The same over the segment's keys as GetRecordKeys lists them without a filter, for a
// caller that has listed them already.
bool NQComputeContentChecksumOfKeys(cIKRDBSegment* segment, cKRResKeyList keys, uint32_t words[4],
                                    std::string* problem = nullptr);
