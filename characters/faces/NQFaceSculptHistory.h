#pragma once
#include "catalogs/records/NQCatalogGUID.h"
#include "characters/faces/NQFaceEntry.h"
#include "characters/faces/NQFaceMemory.h"

#include <cstdint>
#include <vector>

// The sculpt history of the face: the entry list the face is blended from (oldest first),
// the entries undone that can be redone, and the presets saved from it. Each entry is a
// region selection, a custom face, a morph, an overlay or a marker.
class cNQFaceSculptHistory {
public:
    using tEntries = tNQFaceVector<cNQFaceEntry>;

    const tEntries& GetEntries() const { return mEntries; }
    uint32_t GetEntryCount() const { return uint32_t(mEntries.size()); }
    uint32_t GetRedoCount() const { return uint32_t(mRedo.size()); }
    bool IsEmpty() const { return mEntries.empty(); }

    void Append(const char* name, int32_t kind, float amount);
    // Switches the overlay of the family on or off: an overlay entry of the same bin takes
    // the new one's place, else a new entry is appended (the first entry always is). Does
    // nothing for an overlay the catalog does not know.
    void SetOverlay(const char* guidText, bool on);
    // A custom face after the same one adds to its amount (kept within 0 and 1): the last
    // entry so changed is answered; null when a new entry was appended.
    const cNQFaceEntry* AddCustomFace(const char* name, float amount);
    // A morph after the same one accumulates its per-age weights through the morph's
    // scales and limits: the last entry so changed is answered, with the changes of its
    // weights per age in changes; null when a new entry was appended.
    const cNQFaceEntry* AddMorph(const char* guidText, float amount, tNQFaceVector<float>& changes);
    // Drops the last entry (kept for a redo with keep); false when there is none.
    bool Pop(bool keep);
    // Takes the last undone entry off the redo list; false when there is none.
    bool TakeRedo(cNQFaceEntry& entry);
    // Empties the entries and the redo list.
    void Clear();
    void SavePreset(int32_t key) { mPresets[key] = mEntries; }
    // The preset's entries replace the list; false without such a preset.
    bool RestorePreset(int32_t key);
    void ClearPresets() { mPresets.clear(); }
    // Sets the amount of every overlay entry of the subtype and bin (-1 any) to 0; the
    // overlays are searched with the tones.
    void ZeroOverlayEntries(int32_t subtype, int32_t bin, const cNQGUID* skinTone, const cNQGUID* hairTone);
    // The sum of the morph's amounts since the last custom face (the first entry is never
    // looked at).
    float GetMorphWeight(const char* name) const;
    // The last entry's amount when it is that custom face, else 0.
    float GetCustomFaceWeight(const char* name) const;
    // The overlay entries that are on: those whose name's last overlay entry has an amount
    // above one half, in entry order.
    std::vector<const cNQFaceEntry*> GetSelectedOverlayEntries() const;
    // Empties every container into fresh ones (their counted capacity returned).
    void Empty();

private:
    // The bin of the catalog's first texture or mesh overlay of that family; false without.
    static bool FindOverlayBin(const char* guidText, const cNQGUID* skinTone, const cNQGUID* hairTone, uint32_t* bin,
                               uint32_t* subtype);

    tEntries mEntries;
    tEntries mRedo;
    tNQFaceMap<int32_t, tEntries> mPresets;
};
