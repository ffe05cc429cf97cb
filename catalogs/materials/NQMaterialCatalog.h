#pragma once
#include "catalogs/materials/INQMaterialCatalog.h"
#include "catalogs/records/NQCatalogService.h"
#include "framework/threads/KRMessageServer2.h"

#include <map>
#include <memory>
#include <set>
#include <string>

// The materials catalog service: registers the model-material factory, opens the game's
// material sources ("materials.package", else a folder of ".matle" records, in every
// "Materials/" folder of the catalog) and indexes their items by object id and model
// name. Re-indexes when message 0xcde2cc2d arrives.
class cNQMaterialCatalog final : public cKRSystemService, public cINQMaterialCatalog {
public:
    static constexpr uint32_t kCLSID = 0x8c6965a7;
    static constexpr uint32_t kServiceID = 0xac6965bc;
    // Group of new items that have none.
    static constexpr uint32_t kDefaultGroup = 0x8c6965ac;
    // The message that asks for a re-index.
    static constexpr uint32_t kReparseMessage = 0xcde2cc2d;
    // The directory id of the catalog's "Materials/" folders.
    static constexpr uint32_t kMaterialsDirectory = 0x6c69ac4a;

    cNQMaterialCatalog();
    // Class factory: a new catalog with count 0.
    static cIKRUnknown* Create();

    // Answers cINQMaterialCatalog besides the service's ids.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // False without a resource manager.
    bool Init() override;
    bool Shutdown() override;

    bool SaveItem(cINQMaterialItem* item, cIKRDBSegment* segment) override;
    bool DeleteItem(cINQModelMaterialItem* item) override;
    uint32_t Parse() override;
    uint32_t ParseSegment(cIKRDBSegment* segment) override;
    void Clear() override;
    void FindByName(tNQModelMaterialList& out, const char* modelName, const char* subset,
                    const cNQGUID* creator) override;
    void Find(tNQModelMaterialList& out, uint32_t objectGuid, const char* modelName, const char* subset,
              const cNQGUID* creator) override;
    void AddItem(cINQModelMaterialItem* item) override;
    bool OpenPackage(const cIKRString& path, cIKRDBSegment** out) override;
    bool OpenDirectory(const cIKRString& path, cIKRDBSegment** out) override;

    // Where items without a segment of their own are saved.
    void SetDefaultSegment(cIKRDBSegment* segment);
    uint32_t GetItemCount() const { return mItemCount; }
    // Tests replace the id generator (which waits for the next second).
    void SetIdSource(tNQCatalogIdSource source) { mIds = std::move(source); }

private:
    ~cNQMaterialCatalog() override;

    using tItemList = std::vector<cKRAutoRef<cINQModelMaterialItem>>;
    using tListRef = std::shared_ptr<tItemList>;
    // Name key to the list of that name (keys are lower case).
    using tNameMap = std::map<std::string, tListRef>;

    // Receives message 0xcde2cc2d; its count is the catalog's.
    class cListener final : public cIKRMessageTarget2 {
    public:
        explicit cListener(cNQMaterialCatalog* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override;
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool DoMessage(cIKRMessage2* message) override;

    private:
        cNQMaterialCatalog* mOwner;
    };

    // Adds every model material among the keys (loaded from the segment when given).
    uint32_t ParseKeys(const cKRResKeyList& keys, cIKRDBSegment* segment);
    // Appends the entries of the list that pass the filters.
    static void AppendPassing(tNQModelMaterialList& out, const tItemList& list, const char* subset,
                              const cNQGUID* creator);

    cListener mListener{this};
    uint32_t mItemCount = 0;
    std::map<uint32_t, tNameMap> mByObject;
    tNameMap mByName;
    std::set<uint32_t> mMessageTypes{kReparseMessage};
    cKRAutoRef<cIKRDBSegment> mDefaultSegment;
    tNQCatalogIdSource mIds = NQNewComponentId;
};
