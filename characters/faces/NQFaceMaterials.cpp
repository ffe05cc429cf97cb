// Face skin materials: the skin's face material with the selected texture overlays laid
// over it, the choices recorded in the composed material, custom face materials copied
// under fresh names, whether an overlay's bin is taken, and the tones and overlays a
// custom appearance's material records.
#include "characters/faces/NQFaceMaterials.h"

#include "catalogs/parts/INQPartCatalog.h"
#include "catalogs/parts/INQPartKinds.h"
#include "characters/faces/NQFaceCodes.h"
#include "characters/faces/NQFaceOverlayFitting.h"
#include "characters/faces/NQFaceSculptHistory.h"
#include "characters/skin/NQSkinComposition.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/text/KRString.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/ISGResource.h"
#include "resdb/persist/KRStringSetResource.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// CreateCustomFaceMaterial refuses a source material of another type, comparing the names without
// regard to case.
constexpr const char* kNQFaceMaterialsSkinType = "ZumSkin";
// MakeFaceLayers matches this against the subset names of a skin's overrides to find the one that
// dresses the face.
constexpr const char* kNQFaceMaterialsFaceSubset = "face";
constexpr const char* kNQFaceMaterialsSuffix = "_txmt";
// The tone MakeFaceLayers falls back to when no skin suits the current skin and hair tones.
constexpr const char* kNQFaceMaterialsDefaultSkinTone = "00000002-0000-0000-0000-000000000000";
// These property names are a storage format: BuildFaceMaterial writes them, while
// CreateCustomFaceMaterial and ReadCustomAppearance look values up by the same text. Changing one
// makes the choices recorded in materials already saved unreadable, because a missing property is
// treated as nothing recorded.
constexpr const char* kNQFaceMaterialsAge = "paramAge";
constexpr const char* kNQFaceMaterialsGender = "paramGender";
constexpr const char* kNQFaceMaterialsOverlayCount = "cafNumOverlays";
// A prefix, completed with a zero-based index: three overlays are stored as cafOverlay0,
// cafOverlay1 and cafOverlay2, with cafNumOverlays holding 3.
constexpr const char* kNQFaceMaterialsOverlay = "cafOverlay";
constexpr const char* kNQFaceMaterialsHairTone = "cafHairTone";
constexpr const char* kNQFaceMaterialsSkinTone = "cafSkinTone";
constexpr const char* kNQFaceMaterialsEyeGizmo = "eyeGizmoEnable";
// The arguments are the counter in hexadecimal, then age and gender in decimal. Counter 10 with
// age 3 and gender 1 gives zs_customFace_0xa_3_1_cmpm.
constexpr const char* kNQFaceMaterialsCustomName = "zs_customFace_0x%x_%d_%d_cmpm";
constexpr const char* kNQFaceMaterialsLogGroup = "FaceSystem";
constexpr int32_t kNQFaceMaterialsMessageLevel = 8;
// Material definitions not found in their own group are looked for in the game's.
constexpr uint32_t kNQFaceMaterialsGameGroup = 0x1c0532fa;
constexpr uint32_t kNQFaceMaterialsRegisterFlags = 2;
// Age flags as NQAgeCodeToFlag returns them, not age codes. MakeFaceLayers gives two of the ages
// special treatment: 0x40 looks for its skin as 0x04, and 0x10 has its own last-resort hair tone
// for overlays.
constexpr uint8_t kNQFaceMaterialsYoungAdult = 0x40;
constexpr uint8_t kNQFaceMaterialsTeen = 0x04;
constexpr uint8_t kNQFaceMaterialsElder = 0x10;
constexpr uint8_t kNQFaceMaterialsSkinSpecies = 0;
constexpr uint8_t kNQFaceMaterialsOverlaySpecies = 1;
constexpr uint8_t kNQFaceMaterialsSkinOutfit = 2;
// The wildcards have every bit of their type set, so as masks they leave that criterion of a
// catalog search open.
constexpr uint8_t kNQFaceMaterialsAnyOutfit = 0xFF;
constexpr uint16_t kNQFaceMaterialsAnyCategory = 0xFFFF;
constexpr uint8_t kNQFaceMaterialsAnyAge = 0xFF;
constexpr uint8_t kNQFaceMaterialsAnyGender = 0xFF;
constexpr uint32_t kNQFaceMaterialsAnyFlags = 0xFFFFFFFF;
// Skins flagged so are not a face's skin.
constexpr uint32_t kNQFaceMaterialsSkinExcluded = 0x08;
constexpr int32_t kNQFaceMaterialsTextureOverlay = 4;
constexpr int32_t kNQFaceMaterialsMeshOverlay = 5;

// Compares without regard to case. A null on either side, or on both, counts as different, so
// callers can pass unchecked property and subset texts. The loop stops at the shorter text's end,
// and the last comparison then tells "face" from "faces".
bool NQFaceMaterialsSameText(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}

// The text is copied into a std::string because the local string holding it ends with this
// function. Tones recorded this way are turned back into GUIDs by GUIDFromString in
// ReadCustomAppearance.
std::string NQFaceMaterialsGuidText(const cNQGUID& guid) {
    cKRString text;
    GUIDToString(guid, text);
    return text.CStr();
}

// The material definition of the key, or of the key in the game's group.
cKRAutoRef<cIMaterialDefinition> NQFaceMaterialsLoad(cKRResKey key) {
    // The key comes in by value, so its group can be swapped for the second lookup without
    // touching the caller's key.
    cKRAutoRef<cIMaterialDefinition> definition;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return definition;
    if (manager->GetResource(key, cIMaterialDefinition::kIID, definition.ReceiveVoid(), 0, 0) && definition)
        return definition;
    // A failed first lookup may have left something in the reference, so it is emptied before it
    // is returned or filled again.
    definition.Reset();
    // A key already in the game's group has just been tried, and asking again would repeat the
    // same lookup.
    if (key.mGroup == kNQFaceMaterialsGameGroup) return definition;
    key.mGroup = kNQFaceMaterialsGameGroup;
    if (!manager->GetResource(key, cIMaterialDefinition::kIID, definition.ReceiveVoid(), 0, 0)) definition.Reset();
    return definition;
}

// The name the material manager knows a loaded definition by: its resource name without
// "_txmt" (the material's own name for a definition that has none).
std::string NQFaceMaterialsLayerName(cIMaterialDefinition* definition) {
    // The resource name is preferred. The definition's own name is returned as it stands, without
    // the suffix being cut, and only when the resource name is missing or empty.
    std::string name;
    cKRAutoRef<cISGResource> resource;
    if (definition->QueryInterface(cISGResource::kIID, resource.ReceiveVoid()) && resource && resource->GetName())
        name = resource->GetName();
    if (name.empty() && definition->GetName()) return definition->GetName();
    const size_t suffix = std::strlen(kNQFaceMaterialsSuffix);
    // The length test comes first because the subtraction would wrap around for a name shorter
    // than the suffix. The suffix matches in either case, so both "skin_txmt" and "skin_TXMT"
    // become "skin".
    if (name.size() >= suffix && NQFaceMaterialsSameText(name.c_str() + name.size() - suffix, kNQFaceMaterialsSuffix))
        name.resize(name.size() - suffix);
    return name;
}

// The layer name of the key's definition; false when there is none.
bool NQFaceMaterialsLayerOf(const cKRResKey& key, std::string& out) {
    // The output is written only on success. MakeFaceLayers relies on this: a face override whose
    // material is not found leaves the first layer's name empty, and the search goes on to the
    // next override.
    cKRAutoRef<cIMaterialDefinition> definition = NQFaceMaterialsLoad(key);
    if (!definition) return false;
    out = NQFaceMaterialsLayerName(definition);
    return true;
}

// The named material's definition when the material manager has it (asking does not
// register a stand-in).
cIMaterialDefinition* NQFaceMaterialsDefinition(const char* name) {
    // The existence test must come before AcquireMaterial, which is handed a name and gives back a
    // handle whether or not a definition was there.
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    if (!materials || !name || !materials->DefinitionExists(name)) return nullptr;
    return materials->GetDefinition(materials->AcquireMaterial(name));
}

// The format must take exactly two strings, the material's name first and the reason second. A
// null name is printed as empty text.
void NQFaceMaterialsLog(const char* format, const char* name, const char* reason) {
    cBQDebugMessage(kNQFaceMaterialsMessageLevel, __FILE__, __LINE__)
        .Log(kNQFaceMaterialsLogGroup, kKRLogWarning, format, name ? name : "", reason);
}

// The bin and family of an overlay item; false for other kinds.
bool NQFaceMaterialsOverlayBin(cINQPartItem* item, uint32_t* bin, cNQGUID* family) {
    // The two overlay kinds have separate interfaces, so the part type decides which one to ask
    // for. The bin and family are written only when the result is true, and an overlay without a
    // family yields a default GUID.
    if (!item) return false;
    const int32_t type = item->GetPartType();
    if (type == kNQFaceMaterialsTextureOverlay) {
        cKRAutoRef<cINQPartTextureOverlay> overlay;
        if (!item->QueryInterface(cINQPartTextureOverlay::kIID, overlay.ReceiveVoid()) || !overlay) return false;
        *bin = overlay->GetBin();
        *family = overlay->GetFamily() ? *overlay->GetFamily() : cNQGUID{};
        return true;
    }
    if (type == kNQFaceMaterialsMeshOverlay) {
        cKRAutoRef<cINQPartMeshOverlay> overlay;
        if (!item->QueryInterface(cINQPartMeshOverlay::kIID, overlay.ReceiveVoid()) || !overlay) return false;
        *bin = overlay->GetBin();
        *family = overlay->GetFamily() ? *overlay->GetFamily() : cNQGUID{};
        return true;
    }
    return false;
}

// The proxy of the catalog's first hair tone of the family; null without one.
const cNQGUID* NQFaceMaterialsHairProxy(cINQPartCatalog* catalog, const cNQGUID& hairTone) {
    // The search is open to all ages, genders and flags, so the family alone decides. The first
    // tone of that family ends the search even if it has no proxy, in which case the result is
    // null too.
    std::vector<cINQPartHairTone*> tones;
    catalog->FindHairTones(tones, kNQFaceMaterialsAnyAge, kNQFaceMaterialsAnyGender, kNQFaceMaterialsOverlaySpecies,
                           kNQFaceMaterialsAnyFlags, nullptr);
    for (cINQPartHairTone* tone : tones)
        if (tone && tone->GetFamily() && *tone->GetFamily() == hairTone) return tone->GetProxy();
    return nullptr;
}

}  // namespace

std::vector<std::string> cNQFaceMaterials::MakeFaceLayers(int32_t ageCode, int32_t genderCode, bool retry) {
    // Slot 0 is reserved for the skin from the start. It stays an empty name if no skin material
    // is found, so overlays begin at index 1 in either case.
    std::vector<std::string> layers(1);
    cKRServiceRef<cINQPartCatalog> catalog(kNQPartCatalogServiceID);
    if (!catalog) return layers;
    // Overlay searches use this flag unchanged; the substitution of 0x04 for 0x40 below applies to
    // skins alone.
    const uint8_t ageFlag = uint8_t(NQAgeCodeToFlag(uint32_t(ageCode)));
    const uint8_t genderFlag = NQFaceGenderFlag(genderCode);

    // The skin's face layer: the first skin with overrides, its first "face" override
    // whose material is there.
    const uint8_t skinAge = ageFlag == kNQFaceMaterialsYoungAdult ? kNQFaceMaterialsTeen : ageFlag;
    // Used both as a search criterion and as a mask afterwards: a skin must have all of these
    // bits. With a mask of 0x30, a category of 0x10 would be turned down and 0x70 accepted.
    const uint16_t naked = uint16_t(catalog->GetNakedCategory());
    std::vector<cINQPartSkin*> found;
    catalog->FindSkins(found, skinAge, genderFlag, &mSkinTone, &mHairTone, kNQFaceMaterialsSkinSpecies,
                       kNQFaceMaterialsSkinOutfit, naked, nullptr);
    std::vector<cINQPartSkin*> skins;
    for (cINQPartSkin* skin : found) {
        cINQPartItem* item = skin ? skin->GetPartItem() : nullptr;
        if (item && (skin->GetCategory() & naked) == naked && !(item->GetFlags() & kNQFaceMaterialsSkinExcluded))
            skins.push_back(skin);
    }
    // The second search drops the hair tone and uses the default skin tone. Its results go
    // straight into the list without the category and flag filter above, which is why the loop
    // below still checks for null skins.
    if (skins.empty()) {
        const cNQGUID defaultTone = GUIDFromString(kNQFaceMaterialsDefaultSkinTone);
        catalog->FindSkins(skins, skinAge, genderFlag, &defaultTone, nullptr, kNQFaceMaterialsSkinSpecies,
                           kNQFaceMaterialsSkinOutfit, naked, nullptr);
    }
    // Only the first skin that has overrides is considered: the outer break is reached whether or
    // not one of its face overrides could be loaded. Later skins serve when the earlier ones have
    // no overrides at all.
    for (cINQPartSkin* skin : skins) {
        tNQPartOverrides overrides;
        if (skin) skin->GetOverrides(overrides);
        if (overrides.empty()) continue;
        for (cINQPartOverride* entry : overrides)
            if (entry && NQFaceMaterialsSameText(entry->GetSubset(), kNQFaceMaterialsFaceSubset) &&
                NQFaceMaterialsLayerOf(entry->GetResourceKey(), layers.front()))
                break;
        break;
    }

    // The overlays: per bin the item of the last entry naming it, in the bins' first order,
    // then by layer (equal layers keep that order).
    std::vector<std::pair<uint32_t, cINQPartTextureOverlay*>> byBin;
    // Say the entries are A in bin 3, B in bin 5 and C in bin 3. C replaces A in A's place, giving
    // C, B. If C has layer 20 and B layer 10, the sort then puts B first, so C's material comes
    // last in the list.
    for (const cNQFaceEntry* entry : mHistory.GetSelectedOverlayEntries()) {
        const cNQGUID family = GUIDFromString(entry->name.c_str());
        std::vector<cINQPartTextureOverlay*> overlays;
        const auto search = [&](const cNQGUID* hairTone) {
            catalog->FindTextureOverlays(overlays, ageFlag, genderFlag, kNQFaceMaterialsOverlaySpecies, &mSkinTone,
                                         hairTone, &family, kNQFaceMaterialsAnyOutfit, kNQFaceMaterialsAnyCategory);
        };
        search(&mHairTone);
        // With retry the search widens step by step, each step running only if the one before
        // found nothing: the current hair tone, then that tone's proxy, then a fixed tone. Without
        // retry, an overlay missing under the current hair tone is left out.
        if (overlays.empty() && retry) {
            if (const cNQGUID* proxy = NQFaceMaterialsHairProxy(catalog, mHairTone)) {
                // The proxy is a pointer obtained from a catalog tone, so its value is copied
                // before the catalog is searched again.
                const cNQGUID proxyTone = *proxy;
                search(&proxyTone);
            }
        }
        if (overlays.empty() && retry) {
            // The last resort is a hair tone GUID whose first word is 5 for the 0x10 age flag and
            // 1 for other ages, with the remaining words zero.
            const cNQGUID fallback{{ageFlag == kNQFaceMaterialsElder ? 5u : 1u, 0, 0, 0}};
            search(&fallback);
        }
        // An entry the catalog cannot resolve as a texture overlay adds no layer, though
        // BuildFaceMaterial still records it among the choices.
        if (overlays.empty() || !overlays.front()) continue;
        cINQPartTextureOverlay* item = overlays.front();
        const uint32_t bin = item->GetBin();
        // Searching the list linearly keeps the bins in the order they were first named, which a
        // map keyed by bin would lose. The stable sort depends on that order to settle equal
        // layers.
        const auto same = std::find_if(byBin.begin(), byBin.end(), [&](const auto& kept) { return kept.first == bin; });
        if (same != byBin.end()) same->second = item;
        else byBin.emplace_back(bin, item);
    }
    std::stable_sort(byBin.begin(), byBin.end(),
                     [](const auto& a, const auto& b) { return a.second->GetLayer() < b.second->GetLayer(); });
    // An overlay whose material cannot be loaded is skipped, so the list can be shorter than the
    // number of bins taken.
    for (const auto& kept : byBin) {
        std::string name;
        if (NQFaceMaterialsLayerOf(kept.second->GetMaterialKey(), name)) layers.push_back(name);
    }
    return layers;
}

int32_t cNQFaceMaterials::BuildFaceMaterial(int32_t ageCode, int32_t genderCode, int32_t option) {
    // The same list is used for fitting the mesh overlays and for recording the choices, so the
    // recorded indices follow the history's order, not the layer order.
    const std::vector<const cNQFaceEntry*> selected = mHistory.GetSelectedOverlayEntries();
    mOverlays.FitSelectedMeshOverlays(ageCode, genderCode, selected, mSkinTone, mHairTone);
    std::string composed;
    const int32_t handle = NQComposeSkinMaterial(MakeFaceLayers(ageCode, genderCode, true), composed, option);
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    cIMaterialDefinition* definition = materials && handle >= 0 ? materials->GetDefinition(handle) : nullptr;
    // Without a definition there is nothing to record the choices in, and the handle goes back as
    // the composer gave it, negative values included.
    if (!definition) return handle;
    definition->SetProperty(kNQFaceMaterialsAge, std::to_string(ageCode).c_str());
    definition->SetProperty(kNQFaceMaterialsGender, std::to_string(genderCode).c_str());
    // Counts all selected entries, not the composed layers. Mesh overlays, entries replaced within
    // a bin and entries the catalog did not find are recorded as well, so that
    // ReadCustomAppearance can hand the full selection back.
    definition->SetProperty(kNQFaceMaterialsOverlayCount, std::to_string(selected.size()).c_str());
    for (size_t i = 0; i < selected.size(); ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%d", kNQFaceMaterialsOverlay, int(i));
        // The trailing comma is part of the format: ReadCustomAppearance takes the text before the
        // first comma as the overlay's family and gets an empty name if there is none.
        definition->SetProperty(name, (std::string(selected[i]->name.c_str()) + ",").c_str());
    }
    definition->SetProperty(kNQFaceMaterialsHairTone, NQFaceMaterialsGuidText(mHairTone).c_str());
    definition->SetProperty(kNQFaceMaterialsSkinTone, NQFaceMaterialsGuidText(mSkinTone).c_str());
    return handle;
}

int32_t cNQFaceMaterials::CreateCustomFaceMaterial(const char* sourceName, cIKRDBSegment* segment, const char* name,
                                                   uint32_t group) {
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    cIMaterialDefinition* source = NQFaceMaterialsDefinition(sourceName);
    if (!materials || !source || !NQFaceMaterialsSameText(source->GetMaterialType(), kNQFaceMaterialsSkinType))
        return 0;
    // The source supplies the age, the gender and the overlay records. The layers themselves are
    // composed from the current selection and tones, so these must be set before the call.
    int32_t age = 0, gender = 0;
    std::string reason;
    if (!NQReadFaceMaterialCodes(source->GetPropertyValue(kNQFaceMaterialsAge),
                                 source->GetPropertyValue(kNQFaceMaterialsGender), &age, &gender, &reason)) {
        NQFaceMaterialsLog("face material %s not copied: %s\n", sourceName, reason.c_str());
        return 0;
    }
    std::string composedName;
    const int32_t composed =
        NQComposeSkinMaterial(MakeFaceLayers(int32_t(age), int32_t(gender), false), composedName, 0);
    cIMaterialDefinition* made = composed >= 0 ? materials->GetDefinition(composed) : nullptr;
    if (!made) {
        NQFaceMaterialsLog("face material %s not copied: %s\n", sourceName, "no face layer to compose");
        return 0;
    }
    // A copy: the composed material (or the skin's own, for a face without overlays) keeps
    // its name and parameters.
    cKRAutoRef<cIMaterialDefinition> custom(made->Clone());
    if (!custom) return 0;
    std::string customName;
    // A name passed in is used as given, without checking whether it is taken. Only generated
    // names are tested.
    if (name && *name) {
        customName = name;
    } else {
        do {
            char text[96];
            // The counter is raised before use, so the first generated name carries 0x1. It starts
            // again with each new object, and the loop passes over numbers whose names the
            // material manager already has.
            std::snprintf(text, sizeof text, kNQFaceMaterialsCustomName, unsigned(++mCustomMaterialCounter),
                          int(age), int(gender));
            customName = text;
        } while (materials->DefinitionExists(customName.c_str()));
    }
    // The copy must have its new name before it is registered, since definitions are looked up by
    // name.
    custom->SetName(customName.c_str());
    custom->SetProperty(kNQFaceMaterialsEyeGizmo, "true");
    // The count's text is carried over as written; the parsed number merely limits the loop.
    // Indices without a property in the source are skipped, leaving the same gaps in the copy.
    if (const char* countText = source->GetPropertyValue(kNQFaceMaterialsOverlayCount)) {
        custom->SetProperty(kNQFaceMaterialsOverlayCount, countText);
        // No more overlays than the source has properties to name them.
        const uint32_t count = NQReadFaceOverlayCount(countText, source->GetPropertyCount());
        for (uint32_t i = 0; i < count; ++i) {
            char property[64];
            std::snprintf(property, sizeof property, "%s%d", kNQFaceMaterialsOverlay, int(i));
            if (const char* value = source->GetPropertyValue(property)) custom->SetProperty(property, value);
        }
    } else {
        custom->SetProperty(kNQFaceMaterialsOverlayCount, "0");
    }
    // Registration comes before saving, so from here on a failed save is logged and the handle is
    // still returned. A caller cannot tell from the handle whether the record was written.
    const int32_t handle = materials->RegisterDefinition(custom, kNQFaceMaterialsRegisterFlags);
    cKRAutoRef<cISGResource> resource;
    if (custom->QueryInterface(cISGResource::kIID, resource.ReceiveVoid()) && resource) {
        cKRString resourceName;
        // The resource name is the material's name plus "_txmt", the suffix
        // NQFaceMaterialsLayerName cuts off again when it turns a loaded resource back into a
        // material name.
        SGResourceKeyToName(&resourceName, (customName + kNQFaceMaterialsSuffix).c_str(), group, nullptr);
        // Without a segment the resource gets no key: nothing can be written, and no
        // cached resource is dropped in its place.
        if (!resource->SetName(resourceName.CStr(), segment)) {
            NQFaceMaterialsLog("custom face material %s not saved: %s\n", resourceName.CStr(),
                               segment ? "the resource manager did not take its key" : "no segment given");
            return handle;
        }
        resource->SetModified(true);
        // The key is read after SetName has given the resource its name and segment, because it is
        // needed both for the message and for dropping the cached resource.
        cKRResKey key{0, 0, 0, 0};
        resource->GetResourceKey(&key);
        if (!resource->FlushModified()) {
            char why[128];
            std::snprintf(why, sizeof why, "record %08x:%08x:%08x:%08x not written to the segment", key.mType,
                          key.mGroup, key.mHighInstance, key.mInstance);
            NQFaceMaterialsLog("custom face material %s not saved: %s\n", resourceName.CStr(), why);
        }
        // The next lookup of the key reads the record just written.
        cKRAutoRef<cIKRPersistResourceManager> manager;
        if (KRGetResourceManager(manager.Receive())) manager->RemoveResource(key);
    }
    return handle;
}

bool cNQFaceMaterials::IsOverlaySelected(int32_t ageCode, int32_t genderCode, const char* guidText) {
    cKRServiceRef<cINQPartCatalog> catalog(kNQPartCatalogServiceID);
    if (!catalog || !guidText) return false;
    const uint8_t ageFlag = uint8_t(NQAgeCodeToFlag(uint32_t(ageCode)));
    const uint8_t genderFlag = NQFaceGenderFlag(genderCode);
    const cNQGUID* proxy = NQFaceMaterialsHairProxy(catalog, mHairTone);
    // When the tone has no proxy, its own value stands in. The comparison in the lookup below then
    // sees two equal tones and skips a second, identical search.
    const cNQGUID hairProxy = proxy ? *proxy : mHairTone;
    // The first overlay of the family, searched again with the hair tone's proxy.
    const auto first = [&](const char* text) -> cINQPartItem* {
        const cNQGUID family = GUIDFromString(text);
        std::vector<cINQPartItem*> found;
        catalog->FindOverlays(found, ageFlag, genderFlag, kNQFaceMaterialsOverlaySpecies, &mSkinTone, &mHairTone,
                              &family, kNQFaceMaterialsAnyCategory);
        if (found.empty() && !(hairProxy == mHairTone))
            catalog->FindOverlays(found, ageFlag, genderFlag, kNQFaceMaterialsOverlaySpecies, &mSkinTone, &hairProxy,
                                  &family, kNQFaceMaterialsAnyCategory);
        return found.empty() ? nullptr : found.front();
    };
    // An overlay the catalog cannot find has no bin to compare, so the answer is false even if the
    // history names it.
    uint32_t bin = 0;
    cNQGUID family;
    if (!NQFaceMaterialsOverlayBin(first(guidText), &bin, &family)) return false;
    const cNQGUID asked = GUIDFromString(guidText);
    // Entries are resolved by the same lookup as the overlay asked about, so both bins come from
    // equivalent searches. Family and bin must both agree: another family's overlay in the same
    // bin does not count.
    for (const cNQFaceEntry* entry : mHistory.GetSelectedOverlayEntries()) {
        uint32_t entryBin = 0;
        cNQGUID entryFamily;
        if (NQFaceMaterialsOverlayBin(first(entry->name.c_str()), &entryBin, &entryFamily) && entryFamily == asked &&
            entryBin == bin)
            return true;
    }
    return false;
}

void cNQFaceMaterials::ResetTones() {
    mSkinTone = GetNullGUID();
    mHairTone = GetNullGUID();
}

void cNQFaceMaterials::ReadCustomAppearance(const char* materialName,
                                            const std::function<void(const char*)>& onOverlay) {
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    if (!materials || !materialName) return;
    cIMaterialDefinition* definition = materials->GetDefinition(materials->AcquireMaterial(materialName));
    if (!definition) return;
    // A tone the material does not record keeps its present value. A caller that wants no
    // carry-over from an earlier face must call ResetTones first.
    if (const char* hair = definition->GetPropertyValue(kNQFaceMaterialsHairTone))
        mHairTone = GUIDFromString(hair);
    if (const char* skin = definition->GetPropertyValue(kNQFaceMaterialsSkinTone))
        mSkinTone = GUIDFromString(skin);
    const char* countText = definition->GetPropertyValue(kNQFaceMaterialsOverlayCount);
    if (!countText) return;
    // No more overlays than the definition has properties to name them.
    const int64_t cap = definition->GetPropertyCount();
    // A recorded count of 500 on a definition with 12 properties gives at most 12 rounds, and zero
    // or a negative count gives none.
    const int64_t count = std::min(NQFaceDecimal(countText, cap), cap);
    for (int64_t i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%d", kNQFaceMaterialsOverlay, int(i));
        const char* text = definition->GetPropertyValue(name);
        // A missing index is passed over and the later ones are still read, so onOverlay may be
        // called fewer times than the count says.
        if (!text) continue;
        const char* comma = std::strchr(text, ',');
        // Only the text before the first "," names the overlay; without one, nothing does.
        const tNQFaceString guid = comma ? tNQFaceString(text, size_t(comma - text)) : tNQFaceString();
        onOverlay(guid.c_str());
    }
}
