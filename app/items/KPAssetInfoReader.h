#pragma once
#include "app/items/KPItemRecord.h"
#include "catalogs/records/NQReusedPropertySet.h"
#include "framework/com/KRAutoRef.h"
#include "framework/types/KRResKey.h"
#include "resdb/segments/KRDBSegment.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cIKPItemLabels;
class cIKRPersistResourceManager;
class cIKRPropertySet;
class cINQPackageMetadata;
class cKRDBSegmentPackedFile;
class cKRResKeyListResource;

// Reads one content file into an item record: the package is opened for reading only (a
// damaged one is never reset or moved), its kind decided from the record types it holds,
// the kind's reader run, then the object text and the file line appended. A file with a
// content extension that is not a readable package becomes an item of kind 5 marked
// damaged, with the reason in its description.
class cKPAssetInfoReader {
public:
    // labels: the label texts and language; metadata: the checksum service (one is made
    // when null); manager: the resource manager whose database semi-global names are
    // looked up in (null: the open package alone).
    cKPAssetInfoReader(cIKPItemLabels& labels, cINQPackageMetadata* metadata, cIKRPersistResourceManager* manager);
    ~cKPAssetInfoReader();

    // False, with the reason, when the path is not read: an extension other than exactly
    // ".package" or ".packagedisabled", or a path that is not a regular file.
    bool ReadAssetInfo(const std::string& path, sKPItemRecord& record, std::string* reason = nullptr);

    // Opens the item's file (its full path) again and reads its object definitions into the
    // item's description and display name (the description is emptied when there is none).
    // False, with the item unchanged, when the file does not open as a package.
    bool ReadFileObjectInfo(sKPItemRecord& record);

    // The kind decision over the open package.
    int32_t DecideItemKind(std::string& kindLabel, uint32_t& subKind);

    // The semi-global name of (group, instance) from a GLOB record; false (name unchanged)
    // when there is none or it is shorter than 65 bytes.
    bool GetSemiGlobalName(uint32_t group, uint32_t instance, std::string& name);

private:
    // The item of a file that cannot be read: damaged, of the other kind, with the problem
    // in its description.
    void MarkDamaged(sKPItemRecord& record, const std::string& stem, const std::string& path,
                     const std::string& problem);
    // The open package becomes the one the readers read, with its keys; Detach closes it.
    void Attach(const cKRAutoRef<cKRDBSegmentPackedFile>& package);
    void Detach(const cKRAutoRef<cKRDBSegmentPackedFile>& package);
    bool ReadCatalogInfo(sKPItemRecord& record);
    bool ReadObjectInfo(sKPItemRecord& record);
    bool ReadSizedItemInfo(sKPItemRecord& record);
    bool AppendObjectText(std::string& description);
    bool ReadCharacterContent(sKPItemRecord& record);
    bool AppendStringSetTexts(std::string& description, std::string& displayName);
    void DescribePart(uint32_t type, cIKRPropertySet& set, cKRResKeyList* keys, sKPItemRecord& record);
    void AppendCharacterPartText(cIKRUnknown* item, sKPItemRecord& record);
    void AppendCategoryLabel(uint32_t category, sKPItemRecord& record);
    // Reads the package's key list of the instance; only when exactly one exists.
    bool GetNQResKeyList(cKRResKeyList& keys, uint32_t instance);
    // The open package's keys of the type, in the package's order.
    std::vector<cKRResKey> KeysOfType(uint32_t type) const;
    bool HasType(uint32_t type) const;
    // The whole record, or false when it cannot be read.
    bool ReadRecordBytes(const cKRResKey& key, std::vector<uint8_t>& bytes) const;
    // The record read as a property set (into the kept set, see mSets).
    bool ReadPropertySet(const cKRResKey& key, cKRAutoRef<cIKRPropertySet>& set);
    // One object definition as the item shows it.
    struct sDefinition {
        int32_t objectType = 0;
        int32_t kindChoice = 0;
        std::string name, description;
    };
    // What reading one definition record gave: whether its bytes could be read, and
    // whether it is a definition the item shows.
    struct sDefinitionRead {
        bool readable = false;
        bool shown = false;
        sDefinition definition;
    };
    // The definition record, read once per item: the description and the object text both
    // show it, and each read loads the definition's string sets.
    const sDefinitionRead& ReadDefinitionOnce(const cKRResKey& key);
    std::string L(uint32_t table, uint32_t index);

    cIKPItemLabels& mLabels;
    cKRAutoRef<cINQPackageMetadata> mMetadata;
    cIKRPersistResourceManager* mManager;
    // The open package, from the start of a read to its end.
    cKRAutoRef<cIKRDBSegment> mPackage;
    cKRResKeyList mKeys;
    // The open package's definitions read so far, emptied with the package.
    std::map<cKRResKey, sDefinitionRead> mDefinitions;
    // The set every item's records are read into, one after another: the names items
    // share stay pooled, so a record's read does not make and index them again.
    cNQReusedPropertySet mSets;
};

// "%08x%08x%08x%08x" of the four words.
std::string KPChecksumText(const uint32_t words[4]);

// The content file at path opened as a package the way the item reader opens it: for
// reading only, a damaged file left as it is, read beside the game's writers. Null, with the
// reason in problem (when given), when it does not open.
cKRAutoRef<cKRDBSegmentPackedFile> KPOpenContentPackage(const std::string& path, std::string* problem);
