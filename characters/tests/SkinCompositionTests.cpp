/*
 * Tests composing skin textures and composite materials from layers. The fixture starts the
 * services, PutImage caches layer images under their texture names, and PutMaterial registers
 * layer materials that refer to those names. The material test then goes through
 * NQComposeSkinMaterial and reads back properties, while the recipe tests name the images directly
 * and compose into surfaces laid over local byte vectors. Images must be cached before a recipe or
 * material that uses them is composed.
 */
#include "characters/skin/NQSkinBumpRecipe.h"
#include "characters/skin/NQSkinComposition.h"
#include "characters/skin/NQSkinDiffuseRecipe.h"
#include "characters/skin/NQSkinMipLevels.h"
#include "characters/skin/NQSkinSpecRecipe.h"
#include "characters/tests/CharacterSelectionSupport.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "materials/KRMaterialsLibrary.h"
#include "materials/definitions/MaterialDefinition.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/IImageData.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <cstring>

// Skin textures composed from layer textures in the resource manager's cache, and the
// composite materials the scene graph's material manager keeps.
class SkinComposition : public CharacterSelectionTest {
protected:
    void SetUp() override {
        CharacterSelectionTest::SetUp();
        // A static initialiser runs once per process, so the directors are added once although
        // SetUp runs before each test. OnStart and StartServices below are repeated for each
        // test's framework.
        static const bool linked = [] {
            KRLinkMaterialsLibrary();
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            return true;
        }();
        ASSERT_TRUE(linked);
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        OpenPackage();
    }
    void TearDown() override {
        // The services stop before the base fixture is torn down, the reverse of the order in
        // SetUp.
        mFrameWork->StopServices(1);
        CharacterSelectionTest::TearDown();
    }
    // A one-level image filled with the texel bytes repeated, cached as "<name>_txtr".
    cKRAutoRef<cIImageData> PutImage(const char* name, uint32_t width, uint32_t height, uint32_t format,
                                     std::vector<uint8_t> texel, uint32_t levels = 1) {
        cKRAutoRef<cIImageData> image;
        EXPECT_TRUE(cImageData::Create()->QueryInterface(cIImageData::kIID, image.ReceiveVoid()));
        // The level count defaults to 1, so smaller sizes are not present in the image and have to
        // be made from it.
        EXPECT_TRUE(image->Init(width, height, levels, format, 1.0f, 1));
        // The pattern starts afresh at each level and repeats by bytes, not pixels. Its length
        // must therefore fit the format: 4 bytes for ARGB32, 3 for the normal maps, 8 for a DXT1
        // block. An empty pattern would make the remainder divide by zero.
        for (uint32_t level = 0; level < image->GetLevelCount(); ++level)
            for (uint32_t i = 0; i < image->GetLevelByteSize(level); ++i)
                image->GetLevelPixels(level)[i] = texel[i % texel.size()];
        cKRResKey key;
        // The suffix is added only for the key; layers and materials name the texture without it.
        SGResourceNameToKey(&key, (std::string(name) + "_txtr").c_str(), 0x1c4a276c, nullptr);
        EXPECT_TRUE(mManager->GetBase()->AddResourceWithKey(key, image->GetSGResource()->GetPersistResource()));
        return image;
    }
    // A layer material naming its textures, registered with the material manager.
    static void PutMaterial(const char* name, const char* base, const char* spec = nullptr,
                            const char* normal = nullptr) {
        cKRAutoRef<cMaterialDefinition> definition(new cMaterialDefinition);
        auto* material = static_cast<cIMaterialDefinition*>(definition.Get());
        material->SetName(name);
        material->SetMaterialType("StandardMaterial");
        // A null name leaves the property unset instead of empty, which is how a test makes a
        // layer without that texture.
        if (base) material->SetProperty("stdMatBaseTextureName", base);
        if (spec) material->SetProperty("stdMatSpecMaskTextureName", spec);
        if (normal) material->SetProperty("stdMatNormalMapTextureName", normal);
        GetSGMaterialManager()->RegisterDefinition(material, 2);
    }
    // Existence is asked first, so an unregistered name gives null and is not passed to
    // AcquireMaterial.
    static cIMaterialDefinition* Material(const char* name) {
        cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
        return materials->DefinitionExists(name) ? materials->GetDefinition(materials->AcquireMaterial(name)) : nullptr;
    }
    // A missing material and a missing property both read as "(none)". The text can be compared
    // without a null check, but it does not tell which of the two was missing.
    static std::string Property(const char* material, const char* name) {
        cIMaterialDefinition* definition = Material(material);
        const char* value = definition ? definition->GetPropertyValue(name) : nullptr;
        return value ? value : "(none)";
    }
};

TEST_F(SkinComposition, CompositeMaterialsAreNamedByTheirLayersAndCountEveryName) {
    PutImage("a-base", 8, 8, kSGImageARGB32, {1, 2, 3, 255});
    PutImage("b-base", 8, 8, kSGImageARGB32, {4, 5, 6, 128});
    PutImage("b-bump", 8, 8, kSGImageNormalMap24, {255, 128, 128});
    PutMaterial("a", "a-base");
    PutMaterial("nobase", nullptr);
    PutMaterial("b", "b-base", nullptr, "b-bump");

    std::string name;
    // One name answers that material's own handle.
    EXPECT_EQ(NQComposeSkinMaterial({"a"}, name, 0), GetSGMaterialManager()->AcquireMaterial("a"));
    EXPECT_EQ(name, "a");
    // No layers and an unknown layer are both answered with -1; the valid "a" in second place does
    // not rescue the list.
    EXPECT_EQ(NQComposeSkinMaterial({}, name, 0), -1);
    EXPECT_EQ(NQComposeSkinMaterial({"missing", "a"}, name, 0), -1);

    // The composite name puts an underscore before each layer name, the first included. A single
    // layer, as above, keeps its plain name.
    const int32_t handle = NQComposeSkinMaterial({"a", "nobase", "b"}, name, 0);
    EXPECT_NE(handle, -1);
    EXPECT_EQ(name, "_a_nobase_b");
    EXPECT_STREQ(Material("_a_nobase_b")->GetMaterialType(), "ZumSkin");
    EXPECT_EQ(Property("_a_nobase_b", "numTexturesToComposite"), "3");
    // The number is the layer's place in the list, not a running count of textures. The layer
    // "nobase" uses up number 1 without setting it, and "b" keeps number 2.
    EXPECT_EQ(Property("_a_nobase_b", "baseTexture0"), "a-base");
    EXPECT_EQ(Property("_a_nobase_b", "baseTexture1"), "(none)");
    EXPECT_EQ(Property("_a_nobase_b", "baseTexture2"), "b-base");
    EXPECT_EQ(Property("_a_nobase_b", "bumpTexture2"), "b-bump");
    EXPECT_EQ(Property("_a_nobase_b", "compositeBaseTextureName"), "_a_nobase_b-diffuse");
    EXPECT_EQ(Property("_a_nobase_b", "compositeBumpTextureName"), "_a_nobase_b-bump");
    // No layer names a spec texture, so no composite spec texture is named. One layer with a
    // normal map is enough for a composite bump texture.
    EXPECT_EQ(Property("_a_nobase_b", "compositeSpecTextureName"), "(none)");
    EXPECT_EQ(Property("_a_nobase_b", "stdMatNormalMapTextureEnabled"), "true");
    EXPECT_TRUE(GetSGTextureManager()->HasTexture("_a_nobase_b-diffuse"));
    EXPECT_TRUE(GetSGTextureManager()->HasTexture("_a_nobase_b-bump"));

    // Asked again (refresh or not) the composite is answered, not made again.
    EXPECT_EQ(NQComposeSkinMaterial({"a", "nobase", "b"}, name, 0), handle);
    // The same handle is expected with a different last argument, so holders of the first handle
    // stay valid after a refresh.
    EXPECT_EQ(NQComposeSkinMaterial({"a", "nobase", "b"}, name, 0x101), handle);
    EXPECT_EQ(name, "_a_nobase_b");

    // The composite's textures are there again for its material.
    EXPECT_TRUE(NQEnsureSkinTextures("_a_nobase_b", "a-base"));
    EXPECT_FALSE(NQEnsureSkinTextures("a", "a-base"));  // not a composed skin
}

TEST_F(SkinComposition, MipImagesAreHalvedPowerOfTwoLevelsOnly) {
    cKRAutoRef<cIImageData> large = PutImage("large", 512, 512, kSGImageARGB32, {10, 20, 30, 255});
    cKRAutoRef<cIImageData> odd = PutImage("odd", 300, 300, kSGImageARGB32, {10, 20, 30, 255});
    cKRAutoRef<cIImageData> out;
    // The source has only its 512 level, so the 256 image has to come from halving it once, and is
    // a new object.
    EXPECT_EQ(NQGetMipImageOfSize(large.Get(), 256, 256, out), 0);
    ASSERT_TRUE(out);
    EXPECT_NE(out.Get(), large.Get());
    EXPECT_EQ(out->GetLevelWidth(0), 256u);
    // Byte 400 is the first byte of pixel 100 in the top row. Averaging equal pixels keeps the 10.
    EXPECT_EQ(out->GetLevelPixels(0)[4 * 100], 10);
    // 300 halves to 150 and misses 256. The output still held the earlier image, so the null check
    // shows that failure clears it.
    EXPECT_EQ(NQGetMipImageOfSize(odd.Get(), 256, 256, out), -1);
    EXPECT_FALSE(out);
    // When the size already matches, the image itself is answered and not a copy.
    EXPECT_EQ(NQGetMipImageOfSize(large.Get(), 512, 512, out), 0);
    EXPECT_EQ(out.Get(), large.Get());

    // A recipe of a 512 and a 256 layer is sized 256.
    PutImage("small", 256, 256, kSGImageARGB32, {1, 1, 1, 255});
    auto recipe = cNQSkinDiffuseRecipe::Make();
    recipe->AddLayer("large", "large");
    recipe->AddLayer("small", "small");
    // Levels starts at 9 so that the 0 expected below can only come from AdjustSize.
    uint32_t width = 0, height = 0, levels = 9;
    float scale = 0;
    EXPECT_TRUE(recipe->AdjustSize(&width, &height, &levels, &scale));
    EXPECT_EQ(width, 256u);
    EXPECT_EQ(height, 256u);
    EXPECT_EQ(levels, 0u);
}

TEST_F(SkinComposition, BumpAndSpecLayersAreLaidInByTheirMasksAlpha) {
    PutImage("base", 4, 4, kSGImageARGB32, {0, 0, 0, 255});
    // The masks' fourth byte is the alpha: 255 lets a layer cover fully, 128 lets it in by about
    // half.
    PutImage("half", 4, 4, kSGImageARGB32, {0, 0, 0, 128});
    PutImage("bump0", 4, 4, kSGImageNormalMap24, {10, 100, 200});
    PutImage("bump1", 4, 4, kSGImageNormalMap24, {250, 20, 60});
    PutImage("spec0", 4, 4, kSGImageAlpha8, {40});
    PutImage("spec1", 4, 4, kSGImageAlpha8, {240});
    // Filled with 0xee so that bytes the composition fails to write stand out. The surface uses
    // this memory directly, so the vector must keep its size while the surface is in use.
    std::vector<uint8_t> bytes(4 * 4 * 4, 0xee);
    cKRAutoRef<nKRGraphic4::cMemorySurface> output(
        new nKRGraphic4::cMemorySurface(bytes.data(), SGImagePixelFormat(kSGImageARGB32), 4, 4, 16));

    auto bump = cNQSkinBumpRecipe::Make();
    bump->AddLayer("bump0", "base");
    // The second argument names the image whose alpha is the mask, separate from the texture being
    // laid in.
    bump->AddLayer("bump1", "half");
    ASSERT_TRUE(bump->Compose(output.Get()));
    // (layer * 128 + target * 128) >> 8 per colour byte.
    EXPECT_EQ(bytes[0], (250 * 128 + 10 * 128) >> 8);
    // Worked out, the three bytes are 130, 60 and 130; for this one (2560 + 12800) >> 8 = 60.
    EXPECT_EQ(bytes[1], (20 * 128 + 100 * 128) >> 8);
    EXPECT_EQ(bytes[2], (60 * 128 + 200 * 128) >> 8);

    // Several spec layers: each later one by its mask (the composition fills the output).
    std::vector<uint8_t> alpha(16, 0xee);
    cKRAutoRef<nKRGraphic4::cMemorySurface> specOut(
        new nKRGraphic4::cMemorySurface(alpha.data(), SGImagePixelFormat(kSGImageAlpha8), 4, 4, 4));
    auto spec = cNQSkinSpecRecipe::Make();
    spec->AddLayer("spec0", "base");
    spec->AddLayer("spec1", "half");
    ASSERT_TRUE(spec->Compose(specOut.Get()));
    // (30720 + 5120) >> 8 = 140. The images are uniform, so any pixel would serve; 5 is the second
    // pixel of the second row.
    EXPECT_EQ(alpha[5], (240 * 128 + 40 * 128) >> 8);

    // A missing layer stops the composition and leaves the output as it was.
    auto broken = cNQSkinBumpRecipe::Make();
    // The first layer is valid on purpose: an untouched output then shows that it was not written
    // before the second was found missing.
    broken->AddLayer("bump0", "base");
    broken->AddLayer("absent", "base");
    // The vector still holds the blend from the first composition, so the marker value has to be
    // put back.
    std::fill(bytes.begin(), bytes.end(), 0xee);
    EXPECT_FALSE(broken->Compose(output.Get()));
    EXPECT_EQ(bytes[0], 0xee);
}

TEST_F(SkinComposition, TheDiffuseTextureIsTheTrackersDXT1Blocks) {
    // The eight bytes are one DXT1 block of 4 x 4 pixels, so this image is the same block four
    // times.
    PutImage("skin", 8, 8, kSGImageDXT1, {0x00, 0xf8, 0x1f, 0x00, 0x1b, 0x1b, 0x1b, 0x1b});
    PutImage("cover", 8, 8, kSGImageARGB32, {0, 0, 0, 0});
    // 8 x 8 pixels are 2 x 2 blocks of 8 bytes, 32 in all; the pitch of 16 is one row of blocks.
    std::vector<uint8_t> bytes(32, 0);
    cKRAutoRef<nKRGraphic4::cMemorySurface> output(
        new nKRGraphic4::cMemorySurface(bytes.data(), SGImagePixelFormat(kSGImageDXT1), 8, 8, 16));
    auto diffuse = cNQSkinDiffuseRecipe::Make();
    diffuse->AddLayer("skin", "skin");
    diffuse->AddLayer("cover", "cover");
    // The bytes are compared exactly because decoding and compressing again could give other bytes
    // for a similar picture.
    ASSERT_TRUE(diffuse->Compose(output.Get()));
    // A fully transparent layer changes nothing: the base's blocks are copied.
    for (size_t i = 0; i < bytes.size(); i += 8)
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + i, bytes.begin() + i + 8),
                  (std::vector<uint8_t>{0x00, 0xf8, 0x1f, 0x00, 0x1b, 0x1b, 0x1b, 0x1b}));
}
