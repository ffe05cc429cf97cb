/*
 * Pairs materials with geometry parts. Both entry points look the part up with FindPart, turn it
 * into a draw key and ask the material manager for the shader variant fitting that key. The
 * variant's render info then decides whether the geometry is prepared and with which argument.
 * ApplyMaterialToPart does this for a material's whole set of variants, while PrepareDrawItem
 * fills one display-list entry for one variant.
 */
#include "scenegraph/drawing/SGMaterialApplication.h"

#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/drawing/SGDrawKey.h"

namespace {

constexpr int32_t kNoMaterial = -1;
constexpr uint16_t kSinglePartFlags =
    cKRDisplayListEntry::kFlagClippingRequired | cKRDisplayListEntry::kFlagRenderAlways;

// The part, or null when the geometry has no such part.
const sGeometryPart* FindPart(cIGeometryParts* geometry, uint32_t part) {
    if (geometry == nullptr) return nullptr;
    const sGeometryDescription* description = geometry->GetDescription();
    // The index is checked here because GetPart need not refuse a bad one: cSGClipSpaceQuad
    // returns its single part for any index.
    if (description == nullptr || part >= description->partCount) return nullptr;
    return geometry->GetPart(part);
}

bool DrawsAnything(const cKRShaderRenderInfo& info) { return info.firstPass != nullptr; }

}  // namespace

const cKRTransform* GetDefaultEntryTransform() {
    // The flag word 0 and the identity matrix: 1.0 in words 1, 5 and 9 of its 13 words.
    static const cKRTransform kIdentity;
    // 13 words of 4 bytes make 52 bytes; a field added to the transform stops the build here.
    static_assert(sizeof(cKRTransform) == 13 * sizeof(uint32_t));
    return &kIdentity;
}

void ApplyMaterialToPart(cIGeometryParts* geometry, uint32_t part, int32_t material,
                         cIKRSceneGraphMaterialManager* manager) {
    if (material == kNoMaterial) return;
    const sGeometryPart* record = FindPart(geometry, part);
    if (manager == nullptr) manager = GetSGMaterialManager();
    if (record == nullptr || manager == nullptr) return;
    cKRRenderShaderContext key;
    key.words[2] = MakeDrawKeyFlags(*record, 0);
    // The returned variant is not used directly. Asking before the enumeration lets a variant made
    // on request appear in the list below.
    manager->GetShader(material, key, false, 0, 0);
    for (cIKRSceneGraphShader* shader : manager->EnumerateShaders(material)) {
        if (shader == nullptr) continue;
        const cKRShaderRenderInfo& info = shader->GetRenderInfo();
        if (DrawsAnything(info)) geometry->PrepareForDevice(info.anyHardwareStreams);
    }
}

bool PrepareDrawItem(cKRDisplayListEntry* item, cIGeometryParts* geometry, cIKRSceneGraphMaterialManager* manager,
                     int32_t material, cKRRenderContext* context) {
    if (material == kNoMaterial || context == nullptr) return false;
    const sGeometryPart* part = FindPart(geometry, 0);
    if (part == nullptr || manager == nullptr) return false;
    // Cleared before the lookup, so a failed one leaves no shader or layer from an earlier use of
    // the entry. The early returns above leave the entry untouched.
    item->shader = nullptr;
    item->layer = 0;
    item->geometry = geometry;
    item->partIndex = 0;
    item->flags = kSinglePartFlags;
    item->alphaSortKey = static_cast<int32_t>(part->groupFlags);
    item->depth = 0.0f;
    item->partWord = 0;
    item->morphWeights = nullptr;
    item->transform = GetDefaultEntryTransform();
    // The entry points into the context, so the context must outlive it; the transform is static
    // and has no such limit.
    item->instance = &context->defaultInstance;
    item->context = {};
    item->context.words[2] = MakeDrawKeyFlags(*part, context->viewerRenderType);
    item->lights = nullptr;
    item->material = material;
    cIKRSceneGraphShader* shader = manager->GetShader(material, item->context, false, 0, 0);
    item->shader = shader;
    if (shader == nullptr) return false;
    const cKRShaderRenderInfo& info = shader->GetRenderInfo();
    item->layer = info.layer;
    // A variant without a first pass ends the test early, and the geometry is then not prepared at
    // all.
    return DrawsAnything(info) && geometry->PrepareForDevice(info.anyHardwareStreams);
}
