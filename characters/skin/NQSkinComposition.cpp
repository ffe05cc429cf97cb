/*
 * Turns a list of materials into one composite material whose diffuse, spec and bump textures are
 * produced by recipes. NQComposeSkinMaterial clones the first material, feeds every usable layer
 * to the recipes, and records the texture names as numbered properties of the clone before
 * registering it. NQEnsureSkinTextures goes the other way: it reads those properties back from a
 * registered material and attaches or rebuilds the diffuse and bump textures. The property names
 * and the kSkinType material type are therefore a contract between the two functions and must
 * change together.
 */
#include "characters/skin/NQSkinComposition.h"

#include "characters/skin/NQSkinBumpRecipe.h"
#include "characters/skin/NQSkinDiffuseRecipe.h"
#include "characters/skin/NQSkinSpecRecipe.h"
#include "framework/text/KRString.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "materials/textures/KRImageTextureInit.h"
#include "resdb/persist/KRPersistResource.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/IImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace nNQSkinComposition {

constexpr char kSkinType[] = "ZumSkin";
constexpr uint32_t kRegisterFlags = 2;
constexpr uint32_t kTextureFlags = 1;
// Compared with the low byte of the refresh argument only, so 0x101 asks for a refresh just as 1
// does.
constexpr int32_t kRefreshComposite = 1;

// Two null pointers do not count as equal. The loop stops at the end of the shorter text, and the
// last comparison then holds only if both ended, so "skin" does not match "skins". The uint8_t
// casts matter because tolower is undefined for negative char values.
bool SameTextNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}

// Property lookups may give null, from which a std::string must not be constructed.
std::string Text(const char* value) { return value ? value : ""; }

// A texture name of the material, qualified with the material's resource group.
std::string Qualified(cIMaterialDefinition* material, const std::string& name) {
    // An empty name stays empty, since callers take emptiness to mean that the material has no
    // such texture.
    if (name.empty()) return name;
    uint32_t group = kSGDefaultGroup;
    cKRAutoRef<cIKRPersistResource> resource;
    if (material->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid())) group = resource->GetGroup();
    cKRString out;
    SGResourceKeyToName(&out, name.c_str(), group, nullptr);
    return out.CStr();
}

cIMaterialDefinition* Definition(const char* name) {
    // Existence is checked before the material is acquired, so an unknown name gives null without
    // reaching AcquireMaterial.
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    if (!materials || !name || !materials->DefinitionExists(name)) return nullptr;
    return materials->GetDefinition(materials->AcquireMaterial(name));
}

// A texture initializer over the recipe, set up with the format or the bits.
cKRAutoRef<cIKRImageTextureInit> MakeInit(cIKRImageSource* recipe, nKRGraphic4::cIPixelFormat* format, int32_t bits,
                                          int32_t alphaBits) {
    cKRAutoRef<cIKRImageTextureInit> init;
    if (!cKRImageTextureInit::Create()->QueryInterface(cIKRImageTextureInit::kIID, init.ReceiveVoid())) return {};
    // A given format takes precedence, and bits and alphaBits are then ignored.
    if (format)
        init->Setup2D(recipe, 0, 0, 0, format, 1.0f);
    else
        init->Setup2DByBits(recipe, 0, 0, 0, bits, alphaBits, 1.0f);
    return init;
}

// Registers the texture under the name and lists it in the material.
void AddTexture(cIMaterialDefinition* material, cIKRImageTextureInit* init, const std::string& name) {
    cIKRSceneGraphTextureManager* textures = GetSGTextureManager();
    // MakeInit returns an empty reference when it fails, and that ends here without registering or
    // listing anything.
    if (!textures || !init) return;
    material->AddTexture(textures->RegisterTexture(init, name.c_str(), kTextureFlags));
}

// The number a property holds, read without overflow and capped; false when absent or
// not a decimal number.
bool ReadLayerCount(const char* text, uint32_t& out) {
    if (!text) return false;
    uint64_t value = 0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    // from_chars leaves value untouched when the number does not fit 64 bits, so without this line
    // a huge count would be read as 0. A leading minus sign is no match for an unsigned type and
    // gives false.
    if (result.ec == std::errc::result_out_of_range) value = kNQMaxCompositeLayers;
    else if (result.ec != std::errc() || result.ptr == text) return false;
    out = uint32_t(std::min<uint64_t>(value, kNQMaxCompositeLayers));
    return true;
}

// Rebuilds the device resources of a registered texture under its existing entry. A name that is
// not registered is skipped, so callers can pass names that may not exist.
void Recreate(const std::string& texture) {
    cIKRSceneGraphTextureManager* textures = GetSGTextureManager();
    if (!textures || !textures->HasTexture(texture.c_str())) return;
    if (cIKRTextureInit* init = textures->GetTexture(textures->AcquireTexture(texture.c_str()))) {
        init->ReleaseDeviceResources();
        init->InitDeviceResources();
    }
}

}  // namespace nNQSkinComposition

// Puts an underscore before every name, so "a" and "b" give "_a_b". The order of the names counts:
// "b" and "a" give a different composite.
std::string NQMakeCompositeName(const std::vector<std::string>& names) {
    std::string composite;
    for (const std::string& name : names) composite += "_" + name;
    return composite;
}

// A null material or an absent property yields an empty string, so the three outputs are
// overwritten in every case.
void NQGetStdMatTextures(cIMaterialDefinition* material, std::string& base, std::string& spec, std::string& normal) {
    using nNQSkinComposition::Text;
    base = material ? Text(material->GetPropertyValue("stdMatBaseTextureName")) : "";
    spec = material ? Text(material->GetPropertyValue("stdMatSpecMaskTextureName")) : "";
    normal = material ? Text(material->GetPropertyValue("stdMatNormalMapTextureName")) : "";
}

// Returns a material handle, or -1 when there is no manager, no first name or no definition for
// the first material. A single name needs no composite and is acquired as it is. outName holds the
// first name until a composite is found or registered, so after a missing first definition it
// still holds that name.
int32_t NQComposeSkinMaterial(const std::vector<std::string>& names, std::string& outName, int32_t refresh) {
    using namespace nNQSkinComposition;
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    if (!materials || names.empty() || names.front().empty()) return -1;
    outName = names.front();
    if (names.size() == 1) return materials->AcquireMaterial(outName.c_str());
    const std::string composite = NQMakeCompositeName(names);
    const std::string diffuseName = composite + "-diffuse", specName = composite + "-spec",
                      bumpName = composite + "-bump";
    // The composite's name doubles as a cache key: a second call with the same names ends in this
    // branch and reads no layers.
    if (materials->DefinitionExists(composite.c_str())) {
        outName = composite;
        if ((refresh & 0xff) == kRefreshComposite) {
            // All three names are tried whatever the composite contains, because Recreate passes
            // over those that were not registered.
            for (const std::string& texture : {diffuseName, specName, bumpName}) Recreate(texture);
            const int32_t index = materials->AcquireMaterial(composite.c_str());
            if (cIMaterialDefinition* definition = materials->GetDefinition(index))
                materials->RegisterDefinition(definition, kRegisterFlags);
        }
        return materials->AcquireMaterial(outName.c_str());
    }
    // The first material is the template of the composite: without it there is nothing to
    // compose; a later material without a definition is skipped.
    cIMaterialDefinition* first = Definition(names.front().c_str());
    if (!first) return -1;
    // The clone brings along the first material's other settings, and the changes below are made
    // to it and not to the registered definition.
    cKRAutoRef<cIMaterialDefinition> material(first->Clone());
    material->SetName(composite.c_str());
    material->SetMaterialType(kSkinType);
    auto diffuse = cNQSkinDiffuseRecipe::Make();
    auto spec = cNQSkinSpecRecipe::Make();
    auto bump = cNQSkinBumpRecipe::Make();
    bool hasSpec = false, hasBump = false;
    for (size_t i = 0; i < names.size(); ++i) {
        cIMaterialDefinition* layer = Definition(names[i].c_str());
        if (!layer) continue;
        std::string base, specMask, normal;
        NQGetStdMatTextures(layer, base, specMask, normal);
        if (base.empty()) {
            NQSkinLog(__LINE__, kNQSkinLogGroup, "Material %s has no base texture! Cannot composite!\n",
                      composite.c_str());
            continue;
        }
        base = Qualified(layer, base);
        specMask = Qualified(layer, specMask);
        normal = Qualified(layer, normal);
        if (!NQSkinTextureExists(base.c_str())) continue;
        if (!specMask.empty()) {
            hasSpec = true;
            if (!NQSkinTextureExists(specMask.c_str())) continue;
        }
        if (!normal.empty()) {
            hasBump = true;
            if (!NQSkinTextureExists(normal.c_str())) continue;
        }
        // A layer reaches all three recipes or none, and an empty spec or normal name is still
        // added, so position n means the same layer in each recipe. The second argument is the
        // base texture throughout, because its alpha serves as the mask.
        diffuse->AddLayer(base, base);
        spec->AddLayer(specMask, base);
        bump->AddLayer(normal, base);
        // The index is the position in names, not the number of layers added. If the second of
        // three materials is skipped, the properties are baseTexture0 and baseTexture2.
        const std::string index = std::to_string(i);
        material->SetProperty(("baseTexture" + index).c_str(), base.c_str());
        if (!specMask.empty()) material->SetProperty(("specTexture" + index).c_str(), specMask.c_str());
        if (!normal.empty()) material->SetProperty(("bumpTexture" + index).c_str(), normal.c_str());
    }
    // Counts the names given, including skipped ones, so that a reader counting up from 0 still
    // reaches the highest index, such as baseTexture2 in a list of three.
    material->SetProperty("numTexturesToComposite", std::to_string(names.size()).c_str());
    if (hasBump) material->SetProperty("stdMatNormalMapTextureEnabled", "true");
    nKRGraphic4::cIPixelFormat* dxt1 = SGImagePixelFormat(kSGImageDXT1);
    AddTexture(material.Get(), MakeInit(diffuse.Get(), dxt1, 0, 0).Get(), diffuseName);
    if (hasSpec) AddTexture(material.Get(), MakeInit(spec.Get(), nullptr, 8, 8).Get(), specName);
    if (hasBump) AddTexture(material.Get(), MakeInit(bump.Get(), nullptr, 32, 0).Get(), bumpName);
    material->SetProperty("compositeBaseTextureName", diffuseName.c_str());
    if (hasSpec) material->SetProperty("compositeSpecTextureName", specName.c_str());
    if (hasBump) material->SetProperty("compositeBumpTextureName", bumpName.c_str());
    // Registration comes last, when the properties and textures are already in place on the
    // material.
    const int32_t handle = materials->RegisterDefinition(material.Get(), kRegisterFlags);
    outName = composite;
    return handle;
}

// Returns false for a material that is not of the composite type, names no diffuse texture or has
// no readable layer count. The spec texture plays no part here.
bool NQEnsureSkinTextures(const char* materialName, const char* fallbackTexture) {
    using namespace nNQSkinComposition;
    cIMaterialDefinition* material = Definition(materialName);
    cIKRSceneGraphTextureManager* textures = GetSGTextureManager();
    if (!material || !textures || !SameTextNoCase(material->GetMaterialType(), kSkinType)) return false;
    const char* diffuseProperty = material->GetPropertyValue("compositeBaseTextureName");
    if (!diffuseProperty) return false;
    const std::string diffuseName = Qualified(material, diffuseProperty);
    const std::string bumpName = Qualified(material, Text(material->GetPropertyValue("compositeBumpTextureName")));
    // Existing textures are attached without building anything. If the diffuse texture exists but
    // a named bump texture does not, control falls through and the recipes are filled from the
    // properties.
    if (textures->HasTexture(diffuseName.c_str())) {
        material->AddTexture(textures->AcquireTexture(diffuseName.c_str()));
        if (bumpName.empty()) return true;
        if (textures->HasTexture(bumpName.c_str())) {
            material->AddTexture(textures->AcquireTexture(bumpName.c_str()));
            return true;
        }
    }
    uint32_t count = 0;
    // The count comes from property text, and its cap also bounds the loop below.
    if (!ReadLayerCount(material->GetPropertyValue("numTexturesToComposite"), count)) return false;
    auto diffuse = cNQSkinDiffuseRecipe::Make();
    auto bump = cNQSkinBumpRecipe::Make();
    bool wantBump = !bumpName.empty();
    const std::string fallback = Text(fallbackTexture);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string index = std::to_string(i);
        const char* named = material->GetPropertyValue(("baseTexture" + index).c_str());
        std::string base = Qualified(material, named ? named : fallback);
        if (!NQSkinTextureExists(base.c_str())) {
            // Later layers may be dropped, but layer 0 is the base the others are laid on. It
            // falls back to the caller's texture, this time without the material's group, and the
            // call fails if that is missing too.
            if (i > 0) continue;
            base = fallback;
            if (!NQSkinTextureExists(base.c_str())) return false;
        }
        const std::string normal = Qualified(material, Text(material->GetPropertyValue(("bumpTexture" + index).c_str())));
        // One named but missing normal map turns the bump texture off for good, since the test is
        // skipped once wantBump is false. A layer without a normal name leaves it on.
        if (wantBump && !normal.empty()) wantBump = NQSkinTextureExists(normal.c_str());
        diffuse->AddLayer(base, base);
        bump->AddLayer(normal, base);
    }
    // The rebuilt diffuse texture is set up by bits, 32 with 8 of alpha, whereas
    // NQComposeSkinMaterial asks for DXT1.
    AddTexture(material, MakeInit(diffuse.Get(), nullptr, 32, 8).Get(), diffuseName);
    if (wantBump) AddTexture(material, MakeInit(bump.Get(), nullptr, 32, 8).Get(), bumpName);
    return true;
}
