#pragma once
#include "catalogs/parts/INQPartItem.h"
#include "catalogs/records/NQCatalogItem.h"
#include "framework/com/KRAutoRef.h"

#include <string>

// The part every character-part kind shares: identity and applicability (life stages,
// genders, species), name, creator and product, and their properties. Never made alone;
// each kind class adds its kind interface and fields.
class cNQPartItem : public cNQCatalogItem<cINQPartItem> {
public:
    // Answers 1, cIKRPersistResource and cINQPartItem with the item, and the kind
    // interface of its class.
    bool QueryInterface(uint32_t iid, void** out) override;

    int32_t GetPartType() override { return mPartType; }
    const char* GetName() override { return mName.c_str(); }
    int32_t GetVersion() override { return mVersion; }
    int16_t GetProduct() override { return mProduct; }
    const cNQGUID* GetCreator() override { return &mCreator; }
    bool IsProductZero() override { return mProduct == 0; }
    uint8_t GetAge() override { return mAge; }
    uint8_t GetGender() override { return mGender; }
    uint8_t GetSpecies() override { return mSpecies; }
    float GetGenetic() override { return mGenetic; }
    uint32_t GetFlags() override { return mFlags; }
    void SetProduct(int32_t product) override;
    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override;
    void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) override;
    void CopyFrom(cINQPartItem* other) override;

    // Life stages are seven bits.
    void SetAge(uint8_t age) { mAge = age & kAgeMask; }
    void SetGender(uint8_t gender) { mGender = gender; }
    void SetSpecies(uint8_t species) { mSpecies = species; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    void SetGenetic(float genetic) { mGenetic = genetic; }
    void SetName(const char* text) { mName = text ? text : ""; }
    void SetPartType(int32_t type) { mPartType = type; }
    // A creator other than the null GUID makes the product 0.
    void SetCreator(const cNQGUID& creator);
    void SetVersion(int32_t version) { mVersion = version; }

    // The "type" word of a kind code (null for codes outside 0 to 9).
    static const char* KindWord(int32_t kind);
    // The resource type of a kind code (0 for "none" and unknown codes).
    static uint32_t TypeOfKind(int32_t kind);

    static constexpr uint8_t kAgeMask = 0x7f;
    // Version of records written by this program; a record without "version" is 1.
    static constexpr int32_t kWrittenVersion = 2;
    static constexpr int32_t kOldestVersion = 1;

protected:
    explicit cNQPartItem(int32_t kind) : mPartType(kind) {}
    ~cNQPartItem() override = default;
    // The kind interface of the class, with a reference.
    virtual bool QueryKind(uint32_t iid, void** out) = 0;
    // Writes "type" as the kind's word when the item still has the kind's own code.
    void WriteOwnType(cIKRPropertySet& set, int32_t ownKind);
    // Version-1 records for teens (0x08) also apply to young adults (0x40).
    void ExtendVersion1TeenAge();

private:
    int32_t mVersion = kWrittenVersion;
    int16_t mProduct = -1;
    uint8_t mAge = 0;
    uint8_t mGender = 0;
    uint8_t mSpecies = 0;
    uint32_t mFlags = 0;
    float mGenetic = 0.0f;
    std::string mName;
    int32_t mPartType;
    cNQGUID mCreator;
};

// A part class with its kind interface: one object, the two interfaces reaching each
// other and sharing the item's count.
template <class KindInterface, int32_t Kind>
class cNQPartItemOfKind : public cNQPartItem, public KindInterface {
public:
    static constexpr int32_t kKind = Kind;

    bool QueryInterface(uint32_t iid, void** out) override { return cNQPartItem::QueryInterface(iid, out); }
    uint32_t AddRef() override { return cNQPartItem::AddRef(); }
    uint32_t Release() override { return cNQPartItem::Release(); }
    cINQPartItem* GetPartItem() override { return this; }

protected:
    cNQPartItemOfKind() : cNQPartItem(Kind) {}
    ~cNQPartItemOfKind() override = default;
    bool QueryKind(uint32_t iid, void** out) override {
        if (iid != KindInterface::kIID) return false;
        return KRAnswerInterface<KindInterface>(this, out);
    }
    // The other item's kind interface of this class, or null (with a reference).
    static cKRAutoRef<KindInterface> KindOf(cINQPartItem* other) {
        cKRAutoRef<KindInterface> kind;
        if (other) other->QueryInterface(KindInterface::kIID, kind.ReceiveVoid());
        return kind;
    }
};
