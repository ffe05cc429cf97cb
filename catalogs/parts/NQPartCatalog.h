#pragma once
#include "catalogs/parts/INQPartCatalog.h"
#include "catalogs/parts/NQPartCategoryTable.h"
#include "catalogs/records/NQCatalogService.h"
#include "framework/com/KRAutoRef.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

class cIKRPersistResourceManager;
class cNQPartItemFactory;

// The character-part catalog service: registers the part item factory when it starts;
// the first operation that needs the index gathers the segments that hold part records
// (the "skincatdir" folder, the game's skin packages, the downloads' "Skins/" folders and
// the packages lying in the download and saved-character folders) and loads every part
// item from them into ordered maps per kind (skins also per outfit bit). For equal keys
// the segment nearest the front of the list wins.
class cNQPartCatalog final : public cKRSystemService, public cINQPartCatalog {
public:
    static constexpr uint32_t kCLSID = 0x0bcf1b60;
    static constexpr uint32_t kServiceID = kNQPartCatalogServiceID;
    // Group of new items that have none, and of the catalog folder's records.
    static constexpr uint32_t kDefaultGroup = 0x2c17b74a;
    // The game's "Skins/" folders (several paths).
    static constexpr uint32_t kSkinsDirectory = 0xcbe2f142;
    // The command-line switch naming a folder of single part records.
    static constexpr const char* kCatalogFolderSwitch = "skincatdir";

    cNQPartCatalog();
    // Class factory: a new catalog with count 0.
    static cIKRUnknown* Create();

    // Answers cINQPartCatalog besides the service's ids.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // Registers the part item factory for the nine types; false without a resource
    // manager or when a registration is refused. The index is built later.
    bool Init() override;
    bool Shutdown() override;

    uint32_t GetCategoryCount() override;
    uint32_t GetAllCategoriesMask() override { return mCategories.GetAllMask(); }
    uint32_t GetNakedCategory() override;
    uint32_t GetCasual1Category() override;
    uint32_t GetSwimCategory() override;
    std::vector<uint32_t> GetCategoryBits() override;
    uint32_t LookupCategoryTableA(uint32_t bit) override;
    uint32_t LookupCategoryTableB(uint32_t bit) override;
    std::vector<cKRString> GetCategoryNames() override;
    bool AddItem(cINQPartItem* item, cIKRDBSegment* segment) override;
    bool RemoveItem(cINQPartItem* item) override;
    uint32_t Reindex() override;
    void Reset() override;
    void FindSkins(std::vector<cINQPartSkin*>& out, uint8_t ages, uint8_t genders, const cNQGUID* skinTone,
                   const cNQGUID* hairTone, uint8_t species, uint8_t outfit, uint16_t category,
                   const cNQGUID* creator) override;
    void FindSkinsWith(std::vector<cINQPartSkin*>& out, cINQPartSkinFilter* filter) override;
    void FindSkinTones(std::vector<cINQPartSkinTone*>& out, uint8_t ages, uint8_t genders, uint8_t species,
                       uint32_t flags, const cNQGUID* creator) override;
    void FindHairTones(std::vector<cINQPartHairTone*>& out, uint8_t ages, uint8_t genders, uint8_t species,
                       uint32_t flags, const cNQGUID* creator) override;
    void FindOverlays(std::vector<cINQPartItem*>& out, uint8_t ages, uint8_t genders, uint8_t species,
                      const cNQGUID* skinTone, const cNQGUID* hairTone, const cNQGUID* family,
                      uint16_t category) override;
    void FindMeshOverlays(std::vector<cINQPartMeshOverlay*>& out, uint8_t ages, uint8_t genders, uint8_t species,
                          const cNQGUID* skinTone, const cNQGUID* hairTone, const cNQGUID* family,
                          uint16_t category) override;
    void FindTextureOverlays(std::vector<cINQPartTextureOverlay*>& out, uint8_t ages, uint8_t genders,
                             uint8_t species, const cNQGUID* skinTone, const cNQGUID* hairTone,
                             const cNQGUID* family, uint8_t outfit, uint16_t category) override;
    void FindFaceNeutrals(std::vector<cINQPartFaceNeutral*>& out, uint8_t ages, uint8_t genders,
                          uint8_t species) override;
    void FindFaceRegions(std::vector<cINQPartFaceRegion*>& out, uint8_t ages, uint8_t genders,
                         uint8_t species) override;
    void FindFaceArchetypes(std::vector<cINQPartFaceArchetype*>& out, uint8_t ages, uint8_t genders,
                            uint8_t species) override;
    void FindFaceModifiers(std::vector<cINQPartFaceModifier*>& out, uint8_t ages, uint8_t genders,
                           uint8_t species) override;
    bool FindItem(const cKRResKey* key, uint32_t iid, void** out) override;
    bool AddSegment(cIKRDBSegment* segment, bool indexNow) override;
    bool RemoveSegment(cIKRDBSegment* segment) override;
    bool HasSegment(cIKRDBSegment* segment) override;
    void GetSegmentPaths(std::vector<cKRString>& out) override;
    bool GetCurrentSegmentPath(cKRString& out) override;
    bool SelectSegmentByPath(const cKRString& path) override;
    void ClearCurrentSegment() override { mCurrent = -1; }

    // Makes the segment at index current: -1 when the index names none or (checked) when
    // the segment can neither be written nor is open for writing. True when one is.
    bool SelectSegment(int32_t index, bool checkWritable);
    // Gathers the segments and loads the items, once per Reset.
    void BuildIndex();
    uint32_t GetItemCount() const { return mItemCount; }
    // Every folder below directory (at any depth) that holds a file and whose path, with
    // '/' separators, ends in exactly "Skins/"; sorted.
    static std::set<std::string> CollectSkinsFolders(const cKRString& directory);

    // Tests replace the id generator (which waits for the next second) and the
    // writability probe (root may write anything).
    void SetIdSource(tNQCatalogIdSource source) { mIds = std::move(source); }
    void SetWritableCheck(tNQWritableCheck check) { mWritable = std::move(check); }

private:
    ~cNQPartCatalog() override;

    using tKindMap = std::map<cKRResKey, cKRAutoRef<cINQPartKind>>;

    // Loads every part record the segment lists into the index.
    void IndexSegment(cIKRDBSegment* segment);
    // Takes a loaded item into the map of its kind (and a skin into its outfit maps).
    void Insert(cINQPartItem* item);
    // The product of the package at the segment's path, when the metadata service knows it.
    static bool ProductOfSegment(cIKRDBSegment* segment, uint16_t& product);
    // The segment AddItem writes key into; null when none can be chosen.
    cKRAutoRef<cIKRDBSegment> ChooseTarget(cIKRPersistResourceManager& manager, const cKRResKey& key,
                                           cIKRDBSegment* given);
    // A read-only segment of the game is reopened for writing when its file can be written.
    void AllowWrites(cIKRDBSegment* segment);
    // The map of a kind code (1 to 9); null for any other.
    tKindMap* MapOfKind(int32_t kind);
    tKindMap& Map(int32_t kind) { return mKindMaps[size_t(kind - 1)]; }

    // Index build sources.
    bool AddCatalogFolder(const cKRString& folder);
    void AddGameSkinPackages();
    void AddDownloadSkinFolders();
    // Adds the manager's segments (those it had open before) lying directly in folder.
    void AddSegmentsIn(const cKRString& folder, const std::vector<cKRAutoRef<cIKRDBSegment>>& opened);
    void AddLooseSkinPackages();
    // Opens an existing package named name + ".package" in folder read-only and adds it.
    bool AddPackage(const cKRString& folder, const cKRString& name, uint32_t mode);
    // Whether the list holds the package name + ".package" of folder already (a skins
    // folder's own "Skins.package" comes up again among its loose packages).
    bool ListsPackage(const cKRString& folder, const cKRString& name);

    bool mIndexBuilt = false;
    uint32_t mItemCount = 0;
    uint32_t mNextInstance = 0;
    std::vector<cKRAutoRef<cIKRDBSegment>> mSegments;
    int32_t mCurrent = -1;
    std::array<tKindMap, kNQPartKindCount> mKindMaps;
    std::map<uint32_t, tKindMap> mOutfitMaps;
    cNQPartCategoryTable mCategories;
    tNQCatalogIdSource mIds = NQNewComponentId;
    tNQWritableCheck mWritable;
    // The factory Init registered; the catalog folder switches it to the text form.
    cKRAutoRef<cNQPartItemFactory> mFactory;
};
