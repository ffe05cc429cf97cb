#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <utility>
#include <vector>

class cIKRDBSegment;

// Name / value pairs of a package's properties resource, in stored order.
using tNQPackageProperties = std::vector<std::pair<cKRString, cKRString>>;

// Questions about one content package (an open DB segment): its 128-bit content checksum,
// its "version" and other stored properties; and the content registries that map checksums
// to package paths. A checksum is four 32-bit words, first word most significant.
class cINQPackageMetadata : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xCDB467AE;

    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool SaveUserRegistry() = 0;
    virtual bool SaveRegistry(uint16_t index) = 0;
    // False only for a null segment.
    virtual bool GetContentChecksum(cIKRDBSegment* segment, uint32_t words[4]) = 0;
    // The same for a caller that has listed the segment's keys already (GetRecordKeys
    // without a filter), which a checksum computed here need not list again.
    virtual bool GetContentChecksumOfKeys(cIKRDBSegment* segment, const cKRResKeyList& keys, uint32_t words[4]) {
        return GetContentChecksum(segment, words);
    }
    // The "version" property, "0" when the package has none. False only for a null segment.
    virtual bool GetPackageVersion(cIKRDBSegment* segment, cKRString& version) = 0;
    // The first stored pair whose name matches without ASCII case.
    virtual bool GetPackageProperty(cIKRDBSegment* segment, const char* name, cKRString& value) = 0;
    virtual uint32_t GetRegistryCount() = 0;
    // First, second and third number of a registry's product version.
    virtual bool GetRegistryVersion(uint16_t index, uint32_t version[3]) = 0;
    virtual bool IsChecksumRegistered(const uint32_t checksum[4]) = 0;
    virtual bool FindRegistryForResource(const cKRResKey& key, uint16_t& index) = 0;
    virtual bool FindRegistryForPath(const cKRString& path, uint16_t& index) = 0;
    virtual bool FindRegistryForChecksum(const uint32_t checksum[4], uint16_t& index) = 0;
    virtual bool IsUserContent(const cKRString& path) = 0;
    virtual bool RebuildProductRegistry(const uint32_t version[3]) = 0;
    virtual bool RescanRegistry(uint16_t index, const uint32_t version[3]) = 0;
    virtual bool RegisterPath(const cKRString& path, const uint32_t checksum[4]) = 0;
    virtual bool RegisterPackage(cIKRDBSegment* segment) = 0;
    virtual bool UnregisterPackage(cIKRDBSegment* segment) = 0;
    virtual bool DeletePackage(cIKRDBSegment* segment) = 0;
    virtual bool UnregisterUserChecksum(const uint32_t checksum[4]) = 0;
    virtual bool GetPathForChecksum(const uint32_t checksum[4], cKRString& path, bool& isUserPath) = 0;
    // Rewrites the properties resource with every pair whose name and value are both set.
    virtual bool SetPackageProperties(cIKRDBSegment* segment, const tNQPackageProperties& pairs) = 0;
    virtual bool GetPackageProperties(cIKRDBSegment* segment, tNQPackageProperties& pairs) = 0;
};

// Class and service identity of the package metadata service.
inline constexpr uint32_t kNQPackageMetadataCLSID = 0xCDB467B8;
inline constexpr uint32_t kNQPackageMetadataServiceID = 0x0DC7057A;
inline constexpr int32_t kNQPackageMetadataPriority = -1000000;

// Where a package keeps its properties: type, group, instance, high instance.
inline constexpr cKRResKey kNQPackagePropertiesKey{0xCDB467B8, 3, 1, 0};
