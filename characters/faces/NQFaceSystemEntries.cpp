// The face system's entry list: appending, undoing and redoing face entries, presets,
// overlays, the weights the sliders show, the switches, the tones and custom appearances.
#include "characters/faces/NQFaceSystem.h"

#include "catalogs/parts/INQPartCatalog.h"
#include "catalogs/parts/INQPartKinds.h"
#include "characters/faces/NQFaceCodes.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceRef.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The 0xFF and 0xFFFF values go to the catalog searches as arguments, while the two overlay kinds
// below are compared with a part item's type in FindOverlayBin.
constexpr uint8_t kNQFaceEntriesAnyAge = 0xFF;
constexpr uint8_t kNQFaceEntriesAnyGender = 0xFF;
constexpr uint8_t kNQFaceEntriesSpecies = 1;
constexpr uint16_t kNQFaceEntriesAnyCategory = 0xFFFF;
constexpr int32_t kNQFaceEntriesTextureOverlay = 4;
constexpr int32_t kNQFaceEntriesMeshOverlay = 5;
// Given as the bin to ZeroOverlayEntries, this accepts every bin, so only the subtype decides.
constexpr int32_t kNQFaceEntriesAnyBin = -1;
// Overlay entries are set to 1 or 0, so anything above the halfway mark is replayed as switched
// on.
constexpr float kNQFaceEntriesOverlayOn = 0.5f;
// Morph weights: ages 0 to 4 take the modifier's scales and limits, age 5 none.
constexpr uint32_t kNQFaceEntriesScaledAges = 5;
// Scales and slider positions smaller than this count as zero, which keeps the accumulation from
// dividing by a vanishing scale.
constexpr float kNQFaceEntriesMorphSmall = 0.0001f;
constexpr float kNQFaceEntriesMorphBound = 999.0f;
constexpr const char* kNQFaceEntriesOverlayCount = "cafNumOverlays";
// The overlay's index is appended to this: a count of 3 reads cafOverlay0, cafOverlay1 and
// cafOverlay2.
constexpr const char* kNQFaceEntriesOverlayProperty = "cafOverlay";
constexpr const char* kNQFaceEntriesHairTone = "cafHairTone";
constexpr const char* kNQFaceEntriesSkinTone = "cafSkinTone";

// The catalog's first overlay of the family.
cINQPartItem* NQFaceEntriesFirstOverlay(const char* guidText, const cNQGUID* skinTone, const cNQGUID* hairTone) {
    // Without the catalog service the answer is null, the same as for a family with no overlays,
    // so callers can't tell the two apart.
    cKRServiceRef<cINQPartCatalog> catalog(kNQPartCatalogServiceID);
    if (!catalog) return nullptr;
    const cNQGUID family = GUIDFromString(guidText ? guidText : "");
    std::vector<cINQPartItem*> found;
    catalog->FindOverlays(found, kNQFaceEntriesAnyAge, kNQFaceEntriesAnyGender, kNQFaceEntriesSpecies, skinTone,
                          hairTone, &family, kNQFaceEntriesAnyCategory);
    return found.empty() ? nullptr : found.front();
}

// The per-age scales and limits of a morph of the family, for a positive and a
// negative amount.
struct sNQFaceEntriesMorphScales {
    // The first index is 0 for a positive amount and 1 for a negative one, as `sign` in
    // AddMorphEntry chooses it; the second is the age.
    float scale[2][cNQFaceEntry::kMorphAges];
    float limit[2][cNQFaceEntry::kMorphAges];
};

// Fills in defaults first and then overwrites them from the catalog, so a missing service or an
// unmatched family still gives usable numbers: scale 1 and limits of 1 and -1 for ages 0 to 4, and
// scale 0 beyond them.
sNQFaceEntriesMorphScales NQFaceEntriesMorphScales(const char* guidText) {
    sNQFaceEntriesMorphScales out;
    for (uint32_t age = 0; age < cNQFaceEntry::kMorphAges; ++age) {
        const float scale = age < kNQFaceEntriesScaledAges ? 1.0f : 0.0f;
        out.scale[0][age] = out.scale[1][age] = scale;
        out.limit[0][age] = 1.0f;
        out.limit[1][age] = -1.0f;
    }
    cKRServiceRef<cINQPartCatalog> catalog(kNQPartCatalogServiceID);
    if (!catalog) return out;
    const cNQGUID family = GUIDFromString(guidText ? guidText : "");
    std::vector<cINQPartFaceModifier*> modifiers;
    catalog->FindFaceModifiers(modifiers, kNQFaceEntriesAnyAge, kNQFaceEntriesAnyGender, kNQFaceEntriesSpecies);
    // One bit per age already filled; with five scaled ages the full set is binary 11111, or 31,
    // and the search ends there. Until then a later modifier of the family overwrites an age that
    // an earlier one filled.
    uint32_t set = 0;
    constexpr uint32_t kAllScaled = (1u << kNQFaceEntriesScaledAges) - 1;
    for (cINQPartFaceModifier* modifier : modifiers) {
        if (set == kAllScaled) break;
        if (!modifier || !modifier->GetFamily() || !(*modifier->GetFamily() == family)) continue;
        cINQPartItem* item = modifier->GetPartItem();
        // The item's age is a bit mask, so one modifier can serve several ages: binary 00110 fills
        // ages 1 and 2. A modifier without an item has mask 0 and fills none.
        const uint32_t ages = item ? item->GetAge() : 0;
        for (uint32_t age = 0; age < kNQFaceEntriesScaledAges; ++age) {
            if (!(ages & (1u << age))) continue;
            out.scale[0][age] = modifier->GetPositiveScale();
            out.scale[1][age] = modifier->GetNegativeScale();
            out.limit[0][age] = modifier->GetPositiveLimit();
            out.limit[1][age] = modifier->GetNegativeLimit();
            set |= 1u << age;
        }
    }
    return out;
}

// The new weight of an age when a slider step of `amount` accumulates into weight w.
float NQFaceEntriesAccumulate(float w, float amount, float positive, float negative) {
    // First the weight is turned back into a slider position m by dividing out the scale of its
    // own side. The step is then added to the position, and the sum is scaled by the side it lands
    // on. With w = 0.5, a positive scale of 2 and a step of 0.5, m is 0.25, t is 0.75 and the new
    // weight is 1.5.
    float m = 0.0f;
    if (w < 0.0f && std::fabs(negative) > kNQFaceEntriesMorphSmall)
        m = std::max(w / negative, -kNQFaceEntriesMorphBound);
    else if (w >= 0.0f && std::fabs(positive) > kNQFaceEntriesMorphSmall)
        m = std::min(w / positive, kNQFaceEntriesMorphBound);
    const float t = amount + m;
    // With no usable position, because the weight or its scale is near zero, the step starts
    // afresh from zero and the old weight drops out.
    if (std::fabs(m) < kNQFaceEntriesMorphSmall) return amount < 0.0f ? amount * negative : amount * positive;
    // A step may cross zero, and the scale then changes with the side. From w = -0.5 with negative
    // scale 1, a step of 0.75 gives t = 0.25; with positive scale 2 the result is 0.5.
    if (m < 0.0f)
        return t <= 0.0f ? std::max(negative * t, -kNQFaceEntriesMorphBound)
                         : std::min(positive * t, kNQFaceEntriesMorphBound);
    return t >= 0.0f ? std::min(positive * t, kNQFaceEntriesMorphBound)
                     : std::max(negative * t, -kNQFaceEntriesMorphBound);
}

}  // namespace

// Puts an entry at the end of the list without touching the face records. A null name is stored as
// an empty one, and the per-age weights are left for AddMorphEntry to fill.
void cNQFaceSystem::AppendEntry(const char* name, int32_t kind, float amount) {
    cNQFaceEntry entry;
    entry.name = tNQFaceString(name ? name : "");
    entry.kind = kind;
    entry.amount = amount;
    mEntries.push_back(std::move(entry));
}

// Needed whenever entries are removed or the list is replaced, since a record blended from the old
// list can't be corrected by adding to it. PopEntry, ClearFace and RestorePreset end with it.
void cNQFaceSystem::Invalidate() {
    mRegionMasks.clear();
    mRegionText.clear();
    // Records stay where they are (callers may hold them); each is rebuilt from its
    // neutral face with the whole entry list before its next blend.
    ForEachFaceGeometry([](cNQFaceGeometry& record) { record.progress = -1; });
}

// The age is folded before it is compared with the record's code, and of the gender only the
// lowest bit counts, so gender codes 1 and 3 match.
bool cNQFaceSystem::IsCurrentFace(const cNQFaceGeometry& record) const {
    return record.ageCode == NQFaceFoldAge(mCurrentAge) && (record.genderCode & 1) == (mCurrentGender & 1) &&
           record.level == mCurrentLevel;
}

void cNQFaceSystem::AddRegionEntry(const char* regions) { AppendEntry(regions, cNQFaceEntry::kRegion, 0.0f); }

void cNQFaceSystem::AddMarkerEntry() { AppendEntry("", cNQFaceEntry::kMarker, 0.0f); }

// Looks the text up in the catalog and reads bin and subtype through the interface that fits the
// item's part type. Both outputs are written only when the answer is true, so callers must test it
// before using them.
bool cNQFaceSystem::FindOverlayBin(const char* guidText, const cNQGUID* skinTone, const cNQGUID* hairTone,
                                   uint32_t* bin, uint32_t* subtype) {
    cINQPartItem* item = NQFaceEntriesFirstOverlay(guidText, skinTone, hairTone);
    if (!item) return false;
    const int32_t type = item->GetPartType();
    if (type == kNQFaceEntriesTextureOverlay) {
        cKRAutoRef<cINQPartTextureOverlay> overlay;
        // The interface reference is held by the auto reference and given back on each return
        // path.
        if (!item->QueryInterface(cINQPartTextureOverlay::kIID, overlay.ReceiveVoid()) || !overlay) return false;
        *bin = overlay->GetBin();
        *subtype = overlay->GetSubtype();
        return true;
    }
    if (type == kNQFaceEntriesMeshOverlay) {
        cKRAutoRef<cINQPartMeshOverlay> overlay;
        if (!item->QueryInterface(cINQPartMeshOverlay::kIID, overlay.ReceiveVoid()) || !overlay) return false;
        *bin = overlay->GetBin();
        *subtype = overlay->GetSubtype();
        return true;
    }
    // Other part types have no bin to report and are treated like an unknown overlay.
    return false;
}

// Keeps one entry per bin by replacing rather than appending. Switching off goes the same way: the
// entry takes the given name with amount 0 and stays in the list.
void cNQFaceSystem::SetOverlayEntry(const char* guidText, bool on) {
    const float amount = on ? 1.0f : 0.0f;
    // With nothing to replace, the entry is appended without asking the catalog. In a list that
    // has entries, an overlay whose bin can't be found changes nothing.
    if (mEntries.empty()) {
        AppendEntry(guidText, cNQFaceEntry::kOverlay, amount);
        return;
    }
    uint32_t bin = 0, subtype = 0;
    if (!FindOverlayBin(guidText, nullptr, nullptr, &bin, &subtype)) return;
    // An overlay of the same bin takes the new one's place.
    for (cNQFaceEntry& entry : mEntries) {
        if (entry.kind != cNQFaceEntry::kOverlay) continue;
        uint32_t otherBin = 0, otherSubtype = 0;
        // Entries that the catalog can't resolve have no bin to compare, so they are passed over
        // and stay as they are.
        if (!FindOverlayBin(entry.name.c_str(), nullptr, nullptr, &otherBin, &otherSubtype) || otherBin != bin)
            continue;
        // The replacement happens in place, so the overlay keeps its position among the other
        // entries.
        entry.name = tNQFaceString(guidText ? guidText : "");
        entry.amount = amount;
        return;
    }
    AppendEntry(guidText, cNQFaceEntry::kOverlay, amount);
}

// Repeated calls with the same name grow the last entry instead of adding new ones, so dragging a
// slider leaves one entry to undo. Any other entry in between starts a new one.
void cNQFaceSystem::AddCustomFaceEntry(const char* name, float amount) {
    if (mEntries.empty() || mEntries.back().kind != cNQFaceEntry::kCustomFace ||
        !NQFaceSameName(mEntries.back().name.c_str(), name)) {
        AppendEntry(name, cNQFaceEntry::kCustomFace, amount);
        return;
    }
    cNQFaceEntry& last = mEntries.back();
    // The sum is held between 0 and 1: 0.75 plus a step of 0.5 gives 1, not 1.25.
    last.amount = std::clamp(last.amount + amount, 0.0f, 1.0f);
    // A record whose progress equals the list's length already has the last entry blended in, so
    // only such a record needs correcting here.
    const int32_t applied = int32_t(mEntries.size());
    ForEachFaceGeometry([&](cNQFaceGeometry& record) {
        if (record.progress != applied || !record.customFace) return;
        // Only the face now shown is updated at once; other records are marked for a rebuild,
        // which spares blending them at every slider step.
        if (!IsCurrentFace(record)) {
            record.progress = -1;
            return;
        }
        // The slider step: back to the positions before the entry, then the entry again.
        for (auto& group : record.groups)
            for (cNQFaceVertex& vertex : group) vertex.position = vertex.previousPosition;
        // The entry is applied with its new total amount, which is right only because the
        // positions were just put back; otherwise each step would pile onto the one before.
        ApplyCustomFaceEntry(last, record);
    });
}

// A new morph gets its weights from scale and limit, while a repeat of the last one is accumulated
// per age and handed to the up-to-date records as a difference.
void cNQFaceSystem::AddMorphEntry(const char* guidText, float amount) {
    const sNQFaceEntriesMorphScales scales = NQFaceEntriesMorphScales(guidText);
    const int sign = amount < 0.0f ? 1 : 0;
    if (mEntries.empty() || mEntries.back().kind != cNQFaceEntry::kMorph ||
        !NQFaceSameName(mEntries.back().name.c_str(), guidText)) {
        AppendEntry(guidText, cNQFaceEntry::kMorph, amount);
        // The reference is taken after the append, because growing the list may move its entries.
        tNQFaceVector<float>& weights = mEntries.back().ageWeights;
        for (uint32_t age = 0; age < cNQFaceEntry::kMorphAges; ++age) {
            float weight = amount * scales.scale[sign][age];
            const float limit = scales.limit[sign][age];
            // Magnitudes are compared, and the limit brings its own sign: amount 1.5 with scale 1
            // and limit 1 becomes 1, and -1.5 with limit -1 becomes -1.
            if (std::fabs(limit) < std::fabs(weight)) weight = limit;
            weights.push_back(weight);
        }
        return;
    }
    cNQFaceEntry& last = mEntries.back();
    // Pads a shorter weight list with zeros so that the loop below can index every age.
    last.ageWeights.resize(cNQFaceEntry::kMorphAges, 0.0f);
    tNQFaceVector<float> weights(cNQFaceEntry::kMorphAges, 0.0f);
    tNQFaceVector<float> changes(cNQFaceEntry::kMorphAges, 0.0f);
    for (uint32_t age = 0; age < cNQFaceEntry::kMorphAges; ++age) {
        const float w = last.ageWeights[age];
        const float positive = scales.scale[0][age];
        const float negative = scales.scale[1][age];
        weights[age] = NQFaceEntriesAccumulate(w, amount, positive, negative);
        // Works out the same position as NQFaceEntriesAccumulate, because the change must follow
        // the branch taken there. When that branch starts afresh, the change is the whole new
        // weight; otherwise it is the difference, such as 1.5 - 0.5 = 1.
        float m = 0.0f;
        if (w < 0.0f && std::fabs(negative) > kNQFaceEntriesMorphSmall) m = w / negative;
        else if (w >= 0.0f && std::fabs(positive) > kNQFaceEntriesMorphSmall) m = w / positive;
        changes[age] = std::fabs(m) < kNQFaceEntriesMorphSmall ? weights[age] : weights[age] - w;
    }
    const int32_t applied = int32_t(mEntries.size());
    ForEachFaceGeometry([&](cNQFaceGeometry& record) {
        if (record.progress != applied) return;
        // The record already holds the old weights, so it is given only the changes; passing the
        // full weights would count the earlier steps twice.
        if (IsCurrentFace(record)) ApplyMorphEntry(last, changes, record);
        else record.progress = -1;
    });
    // Stored only after the records are updated, so ApplyMorphEntry still finds the old weights in
    // the entry beside the changes.
    last.ageWeights = weights;
    // The amount is the plain sum of the slider steps, which GetMorphWeight reports and RedoEntry
    // replays as a single step.
    last.amount += amount;
}

void cNQFaceSystem::PopEntry(bool keep) {
    if (mEntries.empty()) return;
    // The entry is moved to the redo list before the emptied original is popped; the last one
    // undone is thus the first redone.
    if (keep) mRedo.push_back(std::move(mEntries.back()));
    mEntries.pop_back();
    Invalidate();
}

void cNQFaceSystem::RedoEntry() {
    if (mRedo.empty()) return;
    // Taken out of the list into a local, which also keeps the name pointer valid while the entry
    // is added again.
    const cNQFaceEntry entry = std::move(mRedo.back());
    mRedo.pop_back();
    const char* name = entry.name.c_str();
    // Entries return through the normal adding functions, so their merging rules hold here too,
    // and a morph's per-age weights are worked out anew from its amount.
    switch (entry.kind) {
    case cNQFaceEntry::kRegion: AddRegionEntry(name); break;
    case cNQFaceEntry::kCustomFace: AddCustomFaceEntry(name, entry.amount); break;
    case cNQFaceEntry::kMorph: AddMorphEntry(name, entry.amount); break;
    case cNQFaceEntry::kOverlay: SetOverlayEntry(name, entry.amount > kNQFaceEntriesOverlayOn); break;
    case cNQFaceEntry::kMarker: AddMarkerEntry(); break;
    default: break;
    }
}

void cNQFaceSystem::ClearFace() {
    // Swapping with a temporary hands the old entries over to be destroyed at the end of the
    // statement. Saved presets are kept.
    tEntries().swap(mEntries);
    tEntries().swap(mRedo);
    Invalidate();
}

// Stores a copy, so later edits don't reach the preset; an existing preset under the key is
// overwritten.
void cNQFaceSystem::SavePreset(int32_t key) { mPresets[key] = mEntries; }

// An unknown key leaves the face as it is. The preset is copied back, so it can be restored again
// later.
void cNQFaceSystem::RestorePreset(int32_t key) {
    const auto found = mPresets.find(key);
    if (found == mPresets.end()) return;
    mEntries = found->second;
    Invalidate();
}

// Entries are switched off but not removed, which leaves the length and order of the list
// unchanged.
void cNQFaceSystem::ZeroOverlayEntries(int32_t subtype, int32_t bin) {
    for (auto entry = mEntries.rbegin(); entry != mEntries.rend(); ++entry) {
        if (entry->kind != cNQFaceEntry::kOverlay) continue;
        uint32_t overlayBin = 0, overlaySubtype = 0;
        // Here the current skin and hair tones narrow the catalog search, while SetOverlayEntry
        // searches without them.
        if (!FindOverlayBin(entry->name.c_str(), &mSkinTone, &mHairTone, &overlayBin, &overlaySubtype)) continue;
        if ((bin == kNQFaceEntriesAnyBin || uint32_t(bin) == overlayBin) && uint32_t(subtype) == overlaySubtype)
            entry->amount = 0.0f;
    }
}

// Adds up the steps of every entry of this morph back to the latest custom face. For a marker, a
// morph of 0.5, a custom face, the morph at 0.25, a region and the morph at 0.25, the answer is
// 0.5.
float cNQFaceSystem::GetMorphWeight(const char* name) {
    float sum = 0.0f;
    // The first entry is never looked at: the face's own rule, kept as it is.
    for (size_t i = mEntries.size(); i > 1; --i) {
        const cNQFaceEntry& entry = mEntries[i - 1];
        if (entry.kind == cNQFaceEntry::kCustomFace) break;
        if (entry.kind == cNQFaceEntry::kMorph && NQFaceSameName(entry.name.c_str(), name)) sum += entry.amount;
    }
    return sum;
}

// Reads the last entry only, the one AddCustomFaceEntry would grow; once another entry follows it,
// the weight reads 0.
float cNQFaceSystem::GetCustomFaceWeight(const char* name) {
    if (mEntries.empty()) return 0.0f;
    const cNQFaceEntry& last = mEntries.back();
    return last.kind == cNQFaceEntry::kCustomFace && NQFaceSameName(last.name.c_str(), name) ? last.amount : 0.0f;
}

// Level 0 can't be switched off, the levels above it share one switch, and negative levels are
// refused.
bool cNQFaceSystem::IsLevelEnabled(int32_t level) {
    if (level == 0) return true;
    return level > 0 && mHigherLevelsEnabled;
}

void cNQFaceSystem::ApplyCustomAppearance(const char* materialName, bool clearFirst) {
    // Clearing comes before any lookup, so the face is emptied even when the material turns out to
    // be missing.
    if (clearFirst) ClearFace();
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    if (!materials || !materialName) return;
    cIMaterialDefinition* definition = materials->GetDefinition(materials->AcquireMaterial(materialName));
    if (!definition) return;
    // Each tone is optional: a definition without the property leaves the current tone in place.
    if (const char* hair = definition->GetPropertyValue(kNQFaceEntriesHairTone))
        SetHairToneGuid(GUIDFromString(hair));
    if (const char* skin = definition->GetPropertyValue(kNQFaceEntriesSkinTone))
        SetSkinToneGuid(GUIDFromString(skin));
    const char* countText = definition->GetPropertyValue(kNQFaceEntriesOverlayCount);
    if (!countText) return;
    // No more overlays than the definition has properties to name them.
    const int64_t cap = definition->GetPropertyCount();
    // The count comes from text, so it is capped before it drives the loop; zero or a negative
    // number adds nothing.
    const int64_t count = std::min(NQFaceDecimal(countText, cap), cap);
    for (int64_t i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%d", kNQFaceEntriesOverlayProperty, int(i));
        const char* text = definition->GetPropertyValue(name);
        // A gap in the numbering is skipped and the later overlays are still read.
        if (!text) continue;
        const char* comma = std::strchr(text, ',');
        // Only the text before the first "," names the overlay; without one, nothing does.
        const tNQFaceString guid = comma ? tNQFaceString(text, size_t(comma - text)) : tNQFaceString();
        // Overlays are set in order, so of two that share a bin the later one remains.
        SetOverlayEntry(guid.c_str(), true);
    }
}
