/*
 * Holds the fields that the pattern classes share and moves them to and from a property set. The
 * kind classes call Write, Read and CopyFrom here first and then handle their own fields. The kind
 * number links the parts: it selects the "type" word on writing, is found from that word on
 * reading, and TypeOfKind maps it to the resource type used for the item's key.
 */
#include "catalogs/patterns/NQPatternItem.h"

#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/records/NQResKeyProperties.h"

#include <cstring>

namespace {

// The "type" word of kinds 1 to 6, compared with regard to case and as a whole.
constexpr const char* kKindWords[] = {"floor", "wall", "roof", "fence", "canh", "terrainPaint"};
constexpr uint32_t kFirstWordKind = kNQPatternKindFloor;
constexpr uint32_t kLastKind = kNQPatternKindTerrainPaint;
// Every writer stores this version.
constexpr uint32_t kWrittenVersion = 2;

}  // namespace

uint32_t cNQPatternItem::TypeOfKind(uint32_t kind) {
    switch (kind) {
        case kNQPatternKindNone:
        case kNQPatternKindFloor:
        case kNQPatternKindWall: return kNQPatternFloorWallType;
        case kNQPatternKindRoof: return kNQPatternRoofType;
        case kNQPatternKindFence: return kNQPatternFenceType;
        case kNQPatternKindCanh: return kNQPatternCanhType;
        case kNQPatternKindTerrainPaint: return kNQPatternTerrainPaintType;
        default: return 0;
    }
}

bool cNQPatternItem::QueryInterface(uint32_t iid, void** out) {
    // The three ids get the same cINQPatternItem pointer, so callers that asked for different ones
    // can still compare pointers. Other ids go to the kind class.
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistResource::kIID || iid == cINQPatternItem::kIID)
        return KRAnswerInterface<cINQPatternItem>(this, out);
    return QueryKind(iid, out);
}

// Returns the caller's own buffer, so the call can be used inside an expression, as CopyFrom does.
cKRResKey* cNQPatternItem::GetStringSetKey(cKRResKey* out) {
    *out = mStringSetKey;
    return out;
}

bool cNQPatternItem::Write(cIKRPropertySet& set) {
    // Kind 3 takes index 3 - 1 = 2, "roof". Kind 0 has no word, so nothing is stored and a later
    // Read leaves the kind as it was.
    if (mKind >= kFirstWordKind && mKind <= kLastKind) NQWriteString(set, "type", kKindWords[mKind - kFirstWordKind]);
    NQWriteString(set, "name", mName);
    NQWriteString(set, "description", mDescription);
    NQWriteUint32(set, "guid", mGuid);
    NQWriteUint32(set, "cost", mCost);
    NQWriteUint32(set, "deprecated", mDeprecated);
    NQWriteUint32(set, "version", kWrittenVersion);
    NQWriteFloat32(set, "nicenessmultiplier", mNicenessMultiplier);
    NQWriteFloat32(set, "crapscore", mCrapScore);
    cKRResKey key;
    WriteResKeyProperties(*GetKey(&key), "resource", set);
    WriteResKeyProperties(mStringSetKey, "stringset", set);
    return true;
}

bool cNQPatternItem::Read(cIKRPropertySet& set) {
    NQReadString(set, "name", mName);
    NQReadString(set, "description", mDescription);
    NQReadUint32(set, "guid", mGuid);
    NQReadUint32(set, "cost", mCost);
    std::string word;
    // An unknown word, or "Roof" with a capital, matches nothing and keeps the present kind.
    if (NQReadString(set, "type", word)) {
        for (uint32_t kind = kFirstWordKind; kind <= kLastKind; ++kind)
            if (word == kKindWords[kind - kFirstWordKind]) mKind = kind;
    }
    // From here on a default is set before each read, so an item that is read again does not keep
    // an old value when the key is absent. The name, description, guid and cost above do keep
    // theirs.
    mVersion = 0;
    NQReadUint32(set, "version", mVersion);
    mDeprecated = 0;
    NQReadUint32(set, "deprecated", mDeprecated);
    mNicenessMultiplier = 1.0f;
    NQReadFloat32(set, "nicenessmultiplier", mNicenessMultiplier);
    mCrapScore = 0.0f;
    NQReadFloat32(set, "crapscore", mCrapScore);
    // Read into a new key, so that nothing of the item's former key can survive in it.
    cKRResKey key;
    ReadResKeyProperties(key, "resource", set);
    SetKey(key);
    cKRResKey stringSet;
    ReadResKeyProperties(stringSet, "stringset", set);
    SetStringSetKey(stringSet);
    return true;
}

void cNQPatternItem::CopyFrom(cINQPatternItem* other) {
    if (!other || other == this) return;
    SetName(other->GetName());
    SetKind(other->GetKind());
    SetDescription(other->GetDescription());
    SetGuid(other->GetGuid());
    SetVersion(other->GetVersion());
    SetCost(other->GetCost());
    SetNicenessMultiplier(other->GetNicenessMultiplier());
    SetCrapScore(other->GetCrapScore());
    SetDeprecated(other->GetDeprecated());
    cKRResKey key;
    // The resource key is copied too, so the copy names the same record as its source until it is
    // given another key.
    SetKey(*other->GetKey(&key));
    SetStringSetKey(*other->GetStringSetKey(&key));
}
