// The character reader of the item description: character content and character parts
// with object definitions, described from their string sets and part items.
#include "properties/KPStringSetResource.h"
#include "app/items/KPAssetInfoReader.h"
#include "app/items/KPItemFlagTexts.h"
#include "app/items/KPItemLabels.h"
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/parts/NQPartItemFactory.h"
#include "characters/builder/NQCharacterBuilder.h"
#include "framework/text/KRPropertySet.h"

#include <cstdio>

namespace {

constexpr uint32_t kStringSetType = 0x53545223;  // 'STR#'
constexpr int32_t kNameString = 1;
constexpr int32_t kDescriptionString = 2;
// Part types in the order the reader visits them.
constexpr uint32_t kPartTypes[] = {cNQCharacterBuilder::kCLSID, kNQPartHairToneType,       kNQPartSkinToneType,
                                   kNQPartSkinType,             kNQPartTextureOverlayType, kNQPartMeshOverlayType};
constexpr uint32_t kCharacterSubKind = 1;
constexpr uint32_t kHairToneSubKind = 2;
// French writes a blank before a colon.
constexpr uint32_t kFrenchLanguage = 3;

}  // namespace

// Appends the first string set's name to the description and the display name, and its text to the
// description alone. A package without string sets is left as it is and still gives true, so the
// result tells the caller nothing about whether a name was found.
bool cKPAssetInfoReader::AppendStringSetTexts(std::string& description, std::string& displayName) {
    const std::vector<cKRResKey> keys = KeysOfType(kStringSetType);
    if (keys.empty()) return true;
    // The first set names the item; further sets add nothing.
    cKRAutoRef<cKPStringSetResource> set(new cKPStringSetResource);
    set->SetPackage(mPackage.Get());
    set->SetKey(keys.front());
    // The labels count languages from 1 and the string set is asked with one less: French, 3, is
    // passed as 2.
    const auto language = int8_t(mLabels.Language() - 1);
    cKRString name, text;
    set->GetString(&name, kNameString, language);
    set->GetString(&text, kDescriptionString, language);
    // The name line is written even when the name is empty; the text line below is left out then.
    // The blank line after each keeps later parts apart.
    description += L(18, 45) + " " + name.ToStdString() + "\n\n";
    if (!text.IsEmpty()) description += L(18, 46) + " " + text.ToStdString() + "\n\n";
    displayName += name.ToStdString();
    return true;
}

// Adds the category to the kind label once: two overlays of the same category leave one label. A
// record whose sub-kind is the character's keeps its label as it is.
void cKPAssetInfoReader::AppendCategoryLabel(uint32_t category, sKPItemRecord& record) {
    const std::string label = KPCategoryLabel(mLabels, category);
    if (record.subKind != kCharacterSubKind && record.kindLabel.find(label) == std::string::npos)
        record.kindLabel += label;
}

// The skin's age flags decide its label; its other flags make the lines.
void cKPAssetInfoReader::AppendCharacterPartText(cIKRUnknown* item, sKPItemRecord& record) {
    // Hair tones and characters come before skins in kPartTypes, so by now the sub-kind is settled
    // and their kind label must not be replaced.
    if (record.subKind == kCharacterSubKind || record.subKind == kHairToneSubKind) return;
    cKRAutoRef<cINQPartItem> part;
    cKRAutoRef<cINQPartSkin> skin;
    if (!KRQueryInterface(item, part.Receive()) || !KRQueryInterface(item, skin.Receive())) return;
    std::string ages;
    // True means that no age bit is set, or that 0x80 is set without all the others: 0x88 ends
    // here with only a label, while 0x08 and 0x7ff go on to the lines below. The ages text is kept
    // for the last of those lines.
    if (KPAppendAgeFlagsText(mLabels, ages, skin->GetCategory())) {
        record.kindLabel = L(20, 8);
        return;
    }
    record.kindLabel = L(25, 22);
    std::string& d = record.description;
    d += L(18, 61) + " ";
    // Getters and text helpers don't pair by name, here or in DescribePart: GetAge goes to the
    // category helper, GetCategory and GetActiveCategory to the age helper, GetSpecies to the
    // gender helper. Match a new call by the bits the helper's table lists.
    KPAppendCategoryFlagsText(mLabels, d, part->GetAge());
    d += "\n" + L(18, 62) + " ";
    KPAppendSecondFlagsText(mLabels, d, part->GetGender());
    d += "\n" + L(18, 63) + " ";
    KPAppendValueCodeText(mLabels, d, skin->GetFitness());
    d += "\n" + L(32, 37) + (mLabels.Language() == kFrenchLanguage ? " : " : ": ");
    KPAppendPartFlagsText(mLabels, d, skin->GetOutfit());
    d += "\n" + L(32, 48) + " " + ages + "\n\n";
}

// Describes one record already read as a property set, adding to what earlier records left in the
// item. The keys are null when the package has no single key list for the record's instance.
void cKPAssetInfoReader::DescribePart(uint32_t type, cIKRPropertySet& set, cKRResKeyList* keys,
                                      sKPItemRecord& record) {
    std::string& d = record.description;
    if (type == cNQCharacterBuilder::kCLSID) {
        cKRAutoRef<cNQCharacterBuilder> builder(new cNQCharacterBuilder);
        builder->Read(set, keys, mPackage.Get());
        record.subKind = kCharacterSubKind;
        record.kindLabel = L(18, 48);
        d += L(18, 61) + " ";
        KPAppendCategoryFlagsText(mLabels, d, builder->GetAge());
        d += "\n" + L(18, 62) + " ";
        KPAppendSecondFlagsText(mLabels, d, builder->GetGender());
        d += "\n" + L(18, 63) + " ";
        KPAppendValueCodeText(mLabels, d, builder->GetFitness());
        d += "\n" + L(32, 15) + " ";
        KPAppendGenderFlagsText(mLabels, d, builder->GetSpecies());
        d += "\n" + L(32, 48) + " ";
        // The result is ignored: a character's label is fixed, whatever its ages.
        KPAppendAgeFlagsText(mLabels, d, builder->GetActiveCategory());
        d += "\n\n";
        return;
    }
    cKRAutoRef<cINQPartItem> item(cNQPartItemFactory::MakePartItem(type));
    if (!item) return;
    item->Read(set, keys, mPackage.Get());
    if (type == kNQPartHairToneType) {
        record.subKind = kHairToneSubKind;
        // Assigned, not appended, so a hair tone replaces the label and sub-kind of a character
        // read before it. It adds no description.
        record.kindLabel = L(18, 49);
    } else if (type == kNQPartSkinToneType) {
        // Skin tones take one line each, with bars between the fields, so several in a package
        // read as a list.
        d += L(18, 45) + " " + item->GetName() + " | " + L(18, 61) + " ";
        KPAppendCategoryFlagsText(mLabels, d, item->GetAge());
        d += " | " + L(32, 15) + " ";
        KPAppendGenderFlagsText(mLabels, d, item->GetSpecies());
        d += " | " + L(18, 62) + " ";
        KPAppendSecondFlagsText(mLabels, d, item->GetGender());
        d += "\n\n";
    } else if (type == kNQPartTextureOverlayType) {
        cKRAutoRef<cINQPartTextureOverlay> overlay;
        if (KRQueryInterface(item.Get(), overlay.Receive())) AppendCategoryLabel(overlay->GetSubtype(), record);
    } else if (type == kNQPartMeshOverlayType) {
        cKRAutoRef<cINQPartMeshOverlay> overlay;
        if (KRQueryInterface(item.Get(), overlay.Receive())) AppendCategoryLabel(overlay->GetSubtype(), record);
    } else if (type == kNQPartSkinType) {
        AppendCharacterPartText(item.Get(), record);
    }
}

// Runs the string set first, so the item's name leads the description, then visits the part types
// in table order. That order matters, because the sub-kind set by one type decides what later
// types may add.
bool cKPAssetInfoReader::ReadCharacterContent(sKPItemRecord& record) {
    AppendStringSetTexts(record.description, record.displayName);
    for (uint32_t type : kPartTypes) {
        for (const cKRResKey& key : KeysOfType(type)) {
            // Records that are empty or do not read as property sets are passed over.
            cKRAutoRef<cIKRPropertySet> set;
            // The set is the reader's one kept set, so each record must be described before the
            // next is read.
            if (!ReadPropertySet(key, set)) continue;
            cKRResKeyList keys;
            const bool listed = GetNQResKeyList(keys, key.mInstance);
            DescribePart(type, *set, listed ? &keys : nullptr, record);
        }
    }
    return true;
}
