// Asking the resource manager to load a description's parts, their materials and the
// materials' textures ahead of use.
#include "characters/builder/NQCharacterPreload.h"

#include "characters/builder/NQCharacterRecord.h"
#include "characters/builder/NQCharacterServices.h"
#include "framework/text/KRString.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/IShape.h"

#include <cctype>
#include <string>

namespace nNQCharacterPreload {

constexpr uint32_t kImageDataType = 0x1c4a276c;
constexpr uint32_t kMaterialType = 0x49596978;
constexpr uint32_t kSubstituteFlag = 0x01;
constexpr uint32_t kTop = 0x04, kFull = 0x08, kBottom = 0x10;
// Slots preloaded when all are asked for, in order.
constexpr uint32_t kPreloadOrder[] = {0x01, 0x02, 0x04, 0x10, 0x08, 0x20};
constexpr char kTextureProperty[] = "texturename";

// Null matches nothing, not even another null.
bool SameTextNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    // Equal only when both texts end together: "face" and "faces" arrive here with the end mark
    // against 's'.
    return *a == *b;
}

// Only text is lowered, so part must be given in lower case. A null text acts as an empty one.
bool ContainsNoCase(const char* text, const char* part) {
    std::string lowered;
    for (const char* c = text; c && *c; ++c) lowered.push_back(char(std::tolower(uint8_t(*c))));
    return lowered.find(part) != std::string::npos;
}

// Every texture the material's "...texturename" properties name, as resource keys; each key
// outside the local group is asked in the local group too.
void RequestTextures(cIMaterialDefinition* material) {
    if (!material) return;
    for (uint32_t i = 0; i < material->GetPropertyCount(); ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        if (!material->GetProperty(i, &name, &value) || !name || !value || !ContainsNoCase(name, kTextureProperty))
            continue;
        cKRResKey key;
        // A value of "skin" is asked for as "skin_txtr".
        SGResourceNameToKey(&key, (std::string(value) + "_txtr").c_str(), kImageDataType, nullptr);
        NQRequestCharacterResource(key, false);
        if (key.mGroup != kSGDefaultGroup) {
            key.mGroup = kSGDefaultGroup;
            NQRequestCharacterResource(key, false);
        }
    }
}

}  // namespace nNQCharacterPreload

// Reads only the first part of the naked list and answers a default key whenever nothing matches.
cKRResKey cNQCharacterPreload::FindNakedOverrideKey(uint32_t slot, const char* subset) {
    using namespace nNQCharacterPreload;
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return {};
    const uint32_t naked = catalog->GetNakedCategory();
    const std::vector<cKRResKey>* list = mRecord.FindPartList(slot, naked);
    // Top, full body and bottom can replace each other: with no list for 0x08, 0x04 is tried, then
    // 0x10. Other slots have no such substitute.
    if (!list && (slot == kTop || slot == kFull || slot == kBottom)) {
        for (uint32_t each : {kTop, kBottom, kFull})
            if (!list) list = mRecord.FindPartList(each, naked);
    }
    if (!list || list->empty()) return {};
    auto skin = NQLoadCharacterResource<cINQPartSkin>(list->front());
    if (!skin) return {};
    tNQPartOverrides overrides;
    skin->GetOverrides(overrides);
    // A lone override is taken whatever its subset; with several, the subset names must agree
    // apart from case.
    if (overrides.size() == 1) return overrides.front()->GetResourceKey();
    for (cINQPartOverride* entry : overrides)
        if (SameTextNoCase(entry->GetSubset(), subset)) return entry->GetResourceKey();
    return {};
}

void cNQCharacterPreload::PreloadParts(int32_t category, int32_t slots) {
    using namespace nNQCharacterPreload;
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return;
    const uint32_t chosen = category == -1 ? catalog->GetCasual1Category() : uint32_t(category);
    if (slots == 0 || slots == -1) {
        for (uint32_t slot : kPreloadOrder) PreloadSlot(chosen, slot);
        return;
    }
    PreloadSlot(chosen, uint32_t(slots));
}

void cNQCharacterPreload::PreloadSlot(uint32_t category, uint32_t slot) {
    using namespace nNQCharacterPreload;
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return;
    // For slots whose table A flag is set, swim parts replace naked ones. The swap comes before
    // the lookup because both the list and the category test below must use the swim category.
    if (category == catalog->GetNakedCategory() && (catalog->LookupCategoryTableA(slot) & kSubstituteFlag))
        category = catalog->GetSwimCategory();
    const std::vector<cKRResKey>* list = mRecord.FindPartList(slot, category);
    if (!list) return;
    // Loading happens inside the loop, so it walks a copy that no change to the record can
    // disturb.
    for (const cKRResKey& key : std::vector<cKRResKey>(*list)) {
        auto skin = NQLoadCharacterResource<cINQPartSkin>(key);
        // A skin of category 0 fits everywhere; otherwise one shared bit is enough, as with 0x18
        // and 0x08. A part that does not load is skipped and the rest go on.
        if (!skin || (skin->GetCategory() != 0 && !(skin->GetCategory() & category))) continue;
        NQRequestCharacterResource(skin->GetResourceKey(), true);
        tNQPartOverrides overrides;
        skin->GetOverrides(overrides);
        for (cINQPartOverride* entry : overrides) {
            // The naked skin's material for the same subset is requested too; a default key means
            // there is none.
            const cKRResKey nakedMaterial = FindNakedOverrideKey(slot, entry->GetSubset());
            if (nakedMaterial != cKRResKey()) NQRequestCharacterResource(nakedMaterial, true);
            NQRequestCharacterResource(entry->GetResourceKey(), true);
            // The texture names are read from the material itself, so it is loaded here at once;
            // RequestTextures accepts null if that fails.
            RequestTextures(NQLoadCharacterResource<cIMaterialDefinition>(entry->GetResourceKey()).Get());
        }
    }
}

// Checks that the parts exist before requesting any texture, so a false answer means nothing was
// requested. A slot without a list answers true.
bool cNQCharacterPreload::PreloadPartTextures(uint32_t category, uint32_t slot) {
    using namespace nNQCharacterPreload;
    const std::vector<cKRResKey>* found = mRecord.FindPartList(slot, category);
    if (!found) return true;
    const std::vector<cKRResKey> list = *found;
    for (const cKRResKey& key : list)
        if (!NQCharacterResourceExists(key)) return false;
    for (const cKRResKey& key : list) {
        auto skin = NQLoadCharacterResource<cINQPartSkin>(key);
        if (!skin) continue;
        tNQPartOverrides overrides;
        skin->GetOverrides(overrides);
        for (cINQPartOverride* entry : overrides)
            RequestTextures(NQLoadCharacterResource<cIMaterialDefinition>(entry->GetResourceKey()).Get());
        // Overrides name the materials; only a part without them is asked through its shape's
        // bindings.
        if (!overrides.empty()) continue;
        auto shape = NQLoadCharacterResource<cIShape>(skin->GetShapeKey());
        if (!shape) continue;
        std::vector<sShapeBinding> bindings;
        shape->EnumerateBindings(&bindings, nullptr);
        for (const sShapeBinding& binding : bindings) {
            const char* material = shape->GetBoundMaterialName(binding.partName);
            if (!material) continue;
            cKRResKey materialKey;
            // A bound name such as "body" becomes "body_txmt", the material's resource name.
            SGResourceNameToKey(&materialKey, (std::string(material) + "_txmt").c_str(), kMaterialType, nullptr);
            RequestTextures(NQLoadCharacterResource<cIMaterialDefinition>(materialKey).Get());
        }
    }
    return true;
}
