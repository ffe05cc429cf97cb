/*
 * Gathers the lights of a view and chooses which of them light each part. AddLight fills the
 * tables, and SelectLights then takes a choice from the viewer's cache where it still holds, or
 * weighs all lights afresh, and writes the result into the entry as count words and a light list.
 * The lists live in an arena that Reset rewinds, so they last only until then. ResetLightIndices
 * walks the light table and so has to run before Reset empties it.
 */
#include "materials/displaylist/KRDisplayListLighting.h"

#include "materials/displaylist/KRDisplayListHandle.h"
#include "math/KRBoundingBox.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/ILightRefNode.h"
#include "scenegraph/resources/ILight.h"
#include "scenegraph/resources/IStandardLight.h"

#include <cstring>

namespace {

constexpr uint32_t kDisplayListShaderParameterCount = 8;
constexpr size_t kDisplayListArenaAlignment = 16;
constexpr uint32_t kDisplayListMostLights = kKRStandardLightSlots + kKROtherLightSlots;

// The light's colour for an entry: the first three shader parameters (zeros without).
std::array<float, 3> DisplayListLightColour(cILight* light) {
    cIStandardLight* standard = light ? light->GetStandardLight() : nullptr;
    if (!standard) return {};
    float parameters[kDisplayListShaderParameterCount] = {};
    standard->GetShaderParameters(parameters, nullptr);
    return {parameters[0], parameters[1], parameters[2]};
}

// Bits 12 to 15 of the second word are field 11, the running total after the last light type.
uint32_t DisplayListTotalOf(const std::array<uint32_t, 2>& words) { return (words[1] >> 12) & 0xF; }

}  // namespace

cKRDisplayListLighting::cKRDisplayListLighting() = default;

cKRDisplayListLighting::~cKRDisplayListLighting() = default;

void cKRDisplayListLighting::Reset() {
    mLights.clear();
    mChangedLights.clear();
    mAmbients.clear();
    mChangedAmbients = 0;
    // Only the position is rewound; the blocks stay allocated and are overwritten by the next
    // view's lists.
    mArenaBlock = 0;
    mArenaUsed = 0;
}

// Returns the light's index in its table, or kNoLight when it is missing, ruled out by its layers
// or of an unsupported type. Ambient lights are counted in a table of their own, so their indices
// overlap those of the other lights.
int32_t cKRDisplayListLighting::AddLight(cILight* light, const cKRTransform& placing, cILightRefNode* node,
                                         const cKRRenderContext& context, uint32_t frameNumber) {
    if (!light || !node) return kNoLight;
    sSGRenderGroups groups;
    node->GetRenderGroups(&groups);
    if (!KRLayerRulePasses(groups.bits, groups.id, context.layerMask, context.layerValue, context.layerMode))
        return kNoLight;
    const uint8_t mode = node->GetRenderByte();
    const uint8_t changed = node->GetLastModifiedFrame() == frameNumber ? 1 : 0;
    const uint32_t type = light->GetLightType();
    if (type == kSGLightAmbient) {
        mAmbients.push_back({light, groups.bits, groups.id, mode, changed});
        if (changed) ++mChangedAmbients;
        return int32_t(mAmbients.size()) - 1;
    }
    if (type > kKRLastLightType) return kNoLight;
    // mChangedLights, the candidate sets and the light lists keep the addresses of these records,
    // so they must stay in place while more lights are added.
    cKRDisplayListLight& record = mLights.emplace_back();
    record.light = light;
    record.node = node;
    record.type = type;
    record.layerMask = groups.bits;
    record.layerValue = groups.id;
    record.layerMode = mode;
    record.changed = changed;
    record.nodeIdentity = node->GetCreationSerial();
    record.transform = placing;
    record.inverse = placing;
    // Inverted once per light here, so Influence needs only one Compose for each part and light.
    record.inverse.Invert();
    const int32_t index = int32_t(mLights.size()) - 1;
    // The node carries its place in this view's table, which lets LookUpCachedLights find the
    // record from a cached node without a search.
    node->SetLightIndex(index);
    if (changed) mChangedLights.push_back(&record);
    return index;
}

std::array<float, 3> cKRDisplayListLighting::SumAmbient(uint32_t mask, uint32_t value) const {
    std::array<float, 3> sum{};
    for (const cKRDisplayListAmbient& ambient : mAmbients) {
        if (!KRLayerRulePasses(mask, value, ambient.layerMask, ambient.layerValue, ambient.layerMode)) continue;
        const std::array<float, 3> colour = DisplayListLightColour(ambient.light);
        for (size_t c = 0; c < 3; ++c) sum[c] += colour[c];
    }
    return sum;
}

float cKRDisplayListLighting::Influence(const cKRDisplayListLight& light, const cKRBoundingBox& box,
                                        const cKRTransform& toCamera) const {
    // Leads from the part's space through camera space into the light's own space, where the light
    // measures its greatest radiance in the box.
    cKRTransform toLight = toCamera;
    toLight.Compose(light.inverse);
    return light.light->GetMaxRadianceInBox(box, toLight);
}

void cKRDisplayListLighting::ChooseFreshLights(const cKRBoundingBox& box, const cKRTransform& toCamera, uint32_t mask,
                                               uint32_t value, sKRLightSet* set) {
    set->ambient = SumAmbient(mask, value);
    for (const cKRDisplayListLight& light : mLights) {
        if (!KRLayerRulePasses(mask, value, light.layerMask, light.layerValue, light.layerMode)) continue;
        // Each light that passes the layer rule is offered with its influence, and the set decides
        // whether to keep it.
        set->Offer({&light, Influence(light, box, toCamera)});
    }
}

// Returns false when the slot has no record from the previous view, and the caller then chooses
// afresh. Otherwise the set is filled, the slot is written for this view, and changed tells
// whether the choice differs from the cached one.
bool cKRDisplayListLighting::LookUpCachedLights(const cKRDisplayListEntry& entry, const cKRBoundingBox& box,
                                                const cKRTransform& toCamera, uint32_t mask, uint32_t value,
                                                cIDisplayListHandle* handle, sKRLightSet* set, bool* changed) {
    // The cast gives null for a null handle and for another kind of handle, and both count as
    // having no cache.
    auto* cache = dynamic_cast<cKRDisplayListHandle*>(handle);
    const cKRDisplayListHandle::sRecord* record = cache ? cache->Previous(entry.globalPartIndex) : nullptr;
    if (!record) return false;
    const cKRDisplayListHandle::sRecord cached = *record;
    // The stored ambient sum serves as long as no ambient light of this view was modified in this
    // frame.
    set->ambient = mChangedAmbients != 0 ? SumAmbient(mask, value) : cached.ambient;
    const uint32_t total = DisplayListTotalOf(cached.countWords);
    const cKRDisplayListHandle::sCachedLight* lights = cache->PreviousLights() + cached.firstLight;
    // Where each cached light's node stands in this view (null: gone).
    std::array<const cKRDisplayListLight*, kDisplayListMostLights> now{};
    bool allPresent = true;
    for (uint32_t i = 0; i < total && i < kDisplayListMostLights; ++i) {
        const int32_t index = lights[i].node->GetLightIndex();
        // A node that is not in this view has index -1 and gives null here, which rules out the
        // quick path below.
        now[i] = index >= 0 && size_t(index) < mLights.size() ? &mLights[size_t(index)] : nullptr;
        allPresent = allPresent && now[i];
    }
    // With no changed light and all cached ones present, the stored intensities are offered as
    // they are and no influence is computed.
    if (mChangedLights.empty() && allPresent) {
        for (uint32_t i = 0; i < total && i < kDisplayListMostLights; ++i) set->Offer({now[i], lights[i].intensity});
        mCachedLights += total;
        cache->Copy(entry.globalPartIndex, set->ambient, cached);
        *changed = false;
        return true;
    }
    bool reusable = true;
    for (uint32_t i = 0; i < total && i < kDisplayListMostLights; ++i) {
        // An unchanged light keeps its stored intensity. One that changed or is gone is left out
        // here, which also means the old record cannot be copied.
        if (now[i] && !now[i]->changed)
            set->Offer({now[i], lights[i].intensity});
        else
            reusable = false;
    }
    bool tookChanged = false;
    for (const cKRDisplayListLight* light : mChangedLights) {
        if (!KRLayerRulePasses(mask, value, light->layerMask, light->layerValue, light->layerMode)) continue;
        // Offer stands left of the || so that each changed light is offered even after one was
        // taken.
        tookChanged = set->Offer({light, Influence(*light, box, toCamera)}) || tookChanged;
    }
    // If a changed light was not in the cached choice and the set turns it away, the old choice
    // still stands and is copied. If one of four cached lights changed, three come from the cache,
    // the fourth is weighed again, and the result is stored as new.
    if (reusable && !tookChanged) {
        mCachedLights += set->Total();
        cache->Copy(entry.globalPartIndex, set->ambient, cached);
        *changed = false;
    } else {
        mChosenLights += set->Total();
        cache->Store(entry.globalPartIndex, set->ambient, *set);
        *changed = true;
    }
    return true;
}

// Returns true when the lights were chosen anew and false when the cached choice was kept. The
// entry's flags and globalPartIndex must be set before the call.
bool cKRDisplayListLighting::SelectLights(cKRDisplayListEntry& entry, const cKRBoundingBox& box,
                                          const cKRTransform& toCamera, uint32_t mask, uint32_t value,
                                          cIDisplayListHandle* cache, bool useCache) {
    bool changed = true;
    sKRLightSet set;
    bool found = false;
    // A part modified in this frame skips the lookup, because the stored intensities were measured
    // for its earlier state.
    if (useCache && !(entry.flags & cKRDisplayListEntry::kFlagModifiedThisFrame))
        found = LookUpCachedLights(entry, box, toCamera, mask, value, cache, &set, &changed);
    if (!found) {
        set = sKRLightSet{};
        ChooseFreshLights(box, toCamera, mask, value, &set);
        mChosenLights += set.Total();
        // Stored even when the lookup was skipped, so that the next view can find this choice.
        if (auto* handle = dynamic_cast<cKRDisplayListHandle*>(cache)) handle->Store(entry.globalPartIndex, set.ambient, set);
        changed = true;
    }
    const std::array<uint32_t, 2> words = set.CountWords();
    entry.context.words[0] = words[0];
    entry.context.words[1] = words[1];
    const bool black = KRIsBlackComponent(set.ambient[0]) && KRIsBlackComponent(set.ambient[1]) &&
                       KRIsBlackComponent(set.ambient[2]);
    // A null list stands for no lights and black ambient together. A part with ambient light alone
    // still gets a list, because the ambient colour is kept in its header.
    entry.lights = set.Total() == 0 && black ? nullptr : WriteLightList(set);
    return changed;
}

void* cKRDisplayListLighting::ArenaTake(size_t bytes) {
    // Rounds up to a multiple of 16, so 40 bytes take 48 and the next piece starts aligned
    // relative to the block.
    bytes = (bytes + kDisplayListArenaAlignment - 1) / kDisplayListArenaAlignment * kDisplayListArenaAlignment;
    if (mArena.empty()) mArena.push_back(std::make_unique<uint8_t[]>(kArenaBlockBytes));
    // A piece is never split: the rest of the block stays unused and the next block begins. A
    // single request must therefore fit within kArenaBlockBytes.
    if (mArenaUsed + bytes > kArenaBlockBytes) {
        ++mArenaBlock;
        mArenaUsed = 0;
        // Blocks from earlier views are used again, and a new one is made only past the last.
        if (mArenaBlock == mArena.size()) mArena.push_back(std::make_unique<uint8_t[]>(kArenaBlockBytes));
    }
    void* at = mArena[mArenaBlock].get() + mArenaUsed;
    mArenaUsed += bytes;
    return at;
}

// Writes the ambient header followed by the light pointers in type order, the order the count
// words assume. The result points at the first light pointer, just past the header.
const void* cKRDisplayListLighting::WriteLightList(const sKRLightSet& set) {
    const uint32_t total = set.Total();
    auto* base = static_cast<uint8_t*>(ArenaTake(sizeof(sKRLightListHeader) + total * sizeof(void*)));
    sKRLightListHeader header;
    std::memcpy(header.ambient, set.ambient.data(), sizeof header.ambient);
    std::memcpy(base, &header, sizeof header);
    auto* lights = reinterpret_cast<const cKRDisplayListLight**>(base + sizeof header);
    uint32_t next = 0;
    set.ForEachByType([&](const sKRLightCandidate& c) { lights[next++] = c.record; });
    return lights;
}

// Takes the nodes out of this view's table. An index left behind would make a later lookup take
// whatever record stands at that place in the next view.
void cKRDisplayListLighting::ResetLightIndices() {
    for (cKRDisplayListLight& light : mLights) {
        if (light.node) light.node->SetLightIndex(-1);
    }
}
