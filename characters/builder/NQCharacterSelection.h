#pragma once
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/records/NQCatalogGUID.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <vector>

class cINQCharacterBuilder;
class cNQCharacterRecord;

// Part selection over a description's record: how a slot resolves to catalog parts (its
// own list, the fallback category's, or the catalog's default part), the default parts of
// a body, and merging another description into the record aspect by aspect.
class cNQCharacterSelection {
public:
    explicit cNQCharacterSelection(cNQCharacterRecord& record) : mRecord(record) {}

    // A list exists under (category, slot), or its byte form.
    bool HasPartList(uint32_t category, uint32_t slot, bool byteForm) const;
    // The keys a slot resolves to: its own list (byte form first while preferred), else the
    // fallback category's, else a catalog default. fromFallback (when given) tells that the
    // keys came from the fallback category or a default.
    bool GetSlotParts(uint32_t category, uint32_t slot, bool append, std::vector<cKRResKey>& out,
                      bool* fromFallback);
    // The catalog's default part for the slot (item flag 0x04), appended to out.
    bool FindDefaultPart(uint32_t category, uint32_t slot, std::vector<cKRResKey>& out, bool append);
    // Every part of the list loads and its resources are present (an empty list is).
    bool ArePartsAvailable(const std::vector<cKRResKey>& keys) const;
    // The first skin of the family wanted among those the catalog finds (any species);
    // null when none. No reference is added (the catalog holds it).
    cINQPartSkin* FindPartWithTone(uint8_t age, uint8_t gender, const cNQGUID* skinTone, const cNQGUID* hairTone,
                                   const cNQGUID& family, uint32_t slot, uint32_t category) const;
    // The first skin not flagged 0x01, else the naked category's first; null when none.
    cINQPartSkin* FindUsablePart(uint8_t age, uint8_t gender, const cNQGUID* skinTone, const cNQGUID* hairTone,
                                 uint32_t slot, uint32_t category) const;
    // Replaces the naked category's lists of slots 2, 1, 4, 16 and 8 by the catalog's first
    // part for this body (matching fitness preferred).
    void PickDefaultParts();
    // Copies the aspects that other's valid parts name into the record; afterwards the
    // valid parts are the union of both. other is another description.
    void MergeFrom(cINQCharacterBuilder& other);

private:
    // The list under a list key made the other's (erased when the other has none).
    void CopyListFrom(cINQCharacterBuilder& other, uint32_t slotPart, uint32_t category);
    void MergeSkin(cINQCharacterBuilder& other);
    void MergeHair(cINQCharacterBuilder& other, const std::vector<uint32_t>& categories, uint32_t naked);
    void MergeClothing(cINQCharacterBuilder& other, const std::vector<uint32_t>& categories, uint32_t naked);

    cNQCharacterRecord& mRecord;
};
