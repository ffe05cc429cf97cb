#pragma once
#include "catalogs/records/NQCatalogGUID.h"
#include "framework/types/KRResKey.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>

class cIKRDBSegment;
class cIKRPropertySet;

// Collection kinds: one bit each; the record stores the kind's name as "type".
inline constexpr uint32_t kNQCollectionGameZum = 0x0001;
inline constexpr uint32_t kNQCollectionGameHead = 0x0002;
inline constexpr uint32_t kNQCollectionToolZum = 0x0004;
inline constexpr uint32_t kNQCollectionGenetics = 0x0008;
inline constexpr uint32_t kNQCollectionCosmetics = 0x0010;
inline constexpr uint32_t kNQCollectionArchetype = 0x0020;
inline constexpr uint32_t kNQCollectionModifier = 0x0040;
inline constexpr uint32_t kNQCollectionClothing = 0x0080;
inline constexpr uint32_t kNQCollectionCollection = 0x0100;
inline constexpr uint32_t kNQCollectionGameNpcZum = 0x0200;
inline constexpr uint32_t kNQCollectionCommunityLot = 0x0400;
inline constexpr uint32_t kNQCollectionToolModifier = 0x1000;

// A collection (a bin of the character-creation catalog): its kind, icon, title and
// ordering data. The product is the collection manager's to set, never stored.
class cINQCollection : public cIKRPersistResource {
public:
    static constexpr uint32_t kIID = 0x6c4f3599;

    virtual uint32_t GetKind() = 0;
    virtual void SetKind(uint32_t kind) = 0;
    virtual const cKRResKey* GetIconKey() = 0;
    virtual void SetIconKey(const cKRResKey& key) = 0;
    virtual const cKRResKey* GetStringSetKey() = 0;
    virtual void SetStringSetKey(const cKRResKey& key) = 0;
    virtual const cNQGUID* GetCreatorId() = 0;
    virtual void SetCreatorId(const cNQGUID& creator) = 0;
    virtual uint16_t GetProduct() = 0;
    // Kept only for collections without a creator; a player's collection gets 0.
    virtual void SetProduct(uint16_t product) = 0;
    virtual uint32_t GetSortIndex() = 0;
    virtual void SetSortIndex(uint32_t index) = 0;
    virtual void Write(cIKRPropertySet& set, cKRResKeyList* keys) = 0;
    // Never fails; see cINQBinCatalog::Read.
    virtual void Read(cIKRPropertySet& set, const cKRResKeyList* keys, cIKRDBSegment* segment) = 0;
    virtual void SetFlags(uint32_t flags) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual void SetStringIndex(uint16_t index) = 0;
    virtual uint16_t GetStringIndex() = 0;
};
