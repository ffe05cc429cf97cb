/*
 * Tests the texture recipe image as a stored record and as an image. An outside script encodes
 * records from lists of words; Read passes such bytes through the input serializer into a recipe,
 * and Write takes a recipe through the output serializer for comparison. The remaining tests cover
 * the image interface, the refusal of malformed records, and reading into a recipe that already
 * has layers. The fixture creates a new serializer pair for each test once the services run.
 */
#include "characters/NQCharactersCOMDirector.h"
#include "characters/skin/NQTextureRecipeImageData.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRMemoryStream.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/tests/HexBytes.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sgtest::Bytes;

constexpr uint32_t kRecipeTestLayerBytes = 0x04030201;  // 01 02 03 04 as a little-endian word

// The record the independent encoder writes for a recipe with these words after the
// resource name (width, height, format, layer count, layers).
Bytes RecipeTestRecord(const std::string& name, const std::vector<uint32_t>& words) {
    // The words go on unchecked, one decimal argument each, so a test can pass a list that breaks
    // off early or gives false counts. A layer is width, height, byte count and then its bytes.
    std::vector<std::string> arguments{cNQTextureRecipeImageData::kClassName, "0x6aede879", "1", name};
    for (uint32_t word : words) arguments.push_back(std::to_string(word));
    return sgtest::FromHex(RunTestScript("sgrecord.py", arguments));
}

// 8 x 4 DXT1 with a 2 x 2 layer of four bytes and a 1 x 1 layer of none.
const std::vector<uint32_t> kRecipeTestTwoLayers{8, 4, kSGImageDXT1, 2, 2, 2, 4, kRecipeTestLayerBytes, 1, 1, 0};

class TextureRecipe : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // Runs once per process, so the directors are not added again for each test.
        static const bool linked = [] {
            KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            KRGetCOMDirector()->AddDirector(GetNQCharactersCOMDirector());
            return true;
        }();
        ASSERT_TRUE(linked);
        // Added before StartServices so that the manager is started together with the other
        // services.
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRPersistResourceManager));
        // Resource names live in the scene graph's name registry.
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        ASSERT_TRUE(KRCreateInstance(cKRPersistInputSerializer::kCLSID, reader.Receive()));
        ASSERT_TRUE(KRCreateInstance(cKRPersistOutputSerializer::kCLSID, writer.Receive()));
    }

    void TearDown() override {
        // The serializers are released while the services and the framework that they were created
        // under still exist.
        reader.Reset();
        writer.Reset();
        mFrameWork->StopServices(1);
        FrameWorkFixture::TearDown();
    }

    static cKRAutoRef<cNQTextureRecipeImageData> Make() {
        cKRAutoRef<cIKRUnknown> made;
        // EXPECT is used because ASSERT cannot return from a function with a result. On failure
        // the reference stays null, and callers check it.
        EXPECT_TRUE(KRCreateInstance(cNQTextureRecipeImageData::kCLSID, made.Receive()));
        cKRAutoRef<cNQTextureRecipeImageData> recipe;
        // Asking for the class id instead of an interface id gives the concrete class, whose
        // SetBase and AddLayer the tests call.
        if (made) made->QueryInterface(cNQTextureRecipeImageData::kCLSID, recipe.ReceiveVoid());
        return recipe;
    }
    bool Read(cNQTextureRecipeImageData* recipe, const Bytes& bytes) {
        cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, bytes));
        record->Release();  // the record starts with a count of its own
        // The cast picks the resource base of the recipe, the one the serializer works on; Write
        // does the same.
        return reader->ReadGraph(static_cast<cISGResource*>(recipe), record->GetIStream(), nullptr);
    }
    Bytes Write(cNQTextureRecipeImageData* recipe) {
        cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
        EXPECT_TRUE(writer->WriteGraph(static_cast<cISGResource*>(recipe), out->GetOStream(), nullptr));
        // The bytes are copied out because the stream is released when this function returns.
        return Bytes(out->GetData(), out->GetData() + out->GetSize());
    }
    static Bytes LayerBytes(cINQTextureRecipe* recipe, uint32_t index) {
        cILevelInfo* layer = recipe->GetLayer(index);
        // A missing layer and a layer without pixels both give an empty result, so tests check the
        // layer count or the pixel count separately. GetPixelCount serves as a length in bytes
        // here.
        if (!layer || !layer->GetPixels()) return {};
        return Bytes(layer->GetPixels(), layer->GetPixels() + layer->GetPixelCount());
    }

    cKRAutoRef<cIKRPersistInputSerializer> reader;
    cKRAutoRef<cIKRPersistOutputSerializer> writer;
};

TEST_F(TextureRecipe, RecordsMatchTheEncoderAndRoundTripByteForByte) {
    cKRAutoRef<cNQTextureRecipeImageData> built = Make();
    ASSERT_TRUE(built);
    // Without layers: the four leading words, the count 0.
    EXPECT_EQ(Write(built.Get()), RecipeTestRecord("", {0, 0, 0, 0}));

    const uint8_t bytes[] = {1, 2, 3, 4};
    ASSERT_TRUE(built->SetBase(8, 4, kSGImageDXT1));
    ASSERT_TRUE(built->AddLayer(2, 2, kSGImageDXT1, bytes, 4));
    // A null pointer is accepted with a count of 0: the layer has sides but no bytes.
    ASSERT_TRUE(built->AddLayer(1, 1, kSGImageDXT1, nullptr, 0));
    // The recipe was never given a name, so the expected record has an empty one.
    EXPECT_EQ(Write(built.Get()), RecipeTestRecord("", kRecipeTestTwoLayers));

    const Bytes record = RecipeTestRecord("skin_recipe", kRecipeTestTwoLayers);
    cKRAutoRef<cNQTextureRecipeImageData> read = Make();
    ASSERT_TRUE(Read(read.Get(), record));
    EXPECT_STREQ(read->GetName(), "skin_recipe");
    EXPECT_EQ(read->GetFormat(), uint32_t(kSGImageDXT1));
    ASSERT_EQ(read->GetLayerCount(), 2u);
    EXPECT_EQ(read->GetLayer(0)->GetWidth(), 2u);
    EXPECT_EQ(read->GetLayer(0)->GetHeight(), 2u);
    EXPECT_EQ(LayerBytes(read.Get(), 0), Bytes(bytes, bytes + 4));
    // The sides are kept although the layer has no bytes.
    EXPECT_EQ(read->GetLayer(1)->GetWidth(), 1u);
    EXPECT_EQ(read->GetLayer(1)->GetPixelCount(), 0u);
    // An index one past the last layer answers null.
    EXPECT_EQ(read->GetLayer(2), nullptr);
    EXPECT_EQ(Write(read.Get()), record);
}

TEST_F(TextureRecipe, EveryLevelIsTheBaseLevelWithoutPixels) {
    cKRAutoRef<cNQTextureRecipeImageData> recipe = Make();
    ASSERT_TRUE(recipe);
    ASSERT_TRUE(recipe->SetBase(64, 32, kSGImageARGB32));
    cKRAutoRef<cIImageData> image;
    ASSERT_TRUE(recipe->QueryInterface(cIImageData::kIID, image.ReceiveVoid()));
    cKRAutoRef<cINQTextureRecipe> asRecipe;
    // Going from the image to the recipe interface and back with GetImage must end at the same
    // pointer.
    ASSERT_TRUE(image->QueryInterface(cINQTextureRecipe::kIID, asRecipe.ReceiveVoid()));
    EXPECT_EQ(asRecipe->GetImage(), image.Get());
    // A normal mip chain would make level 3 of this image 8 x 4, and level 100 would not exist.
    // Both answer like level 0, so the level number has no effect.
    for (uint32_t level : {0u, 3u, 100u}) {
        EXPECT_EQ(image->GetLevelWidth(level), 64u) << level;
        EXPECT_EQ(image->GetLevelHeight(level), 32u) << level;
        // 64 pixels of 4 bytes are 256.
        EXPECT_EQ(image->GetLevelPitch(level), 256u) << level;
        // A reader comparing the byte size with pitch x height never takes it for pixels.
        EXPECT_EQ(image->GetLevelByteSize(level), 0u) << level;
        EXPECT_EQ(image->GetLevelPixels(level), nullptr) << level;
    }
    EXPECT_EQ(image->GetFormat(), uint32_t(kSGImageARGB32));
    // Sides whose level would not fit 32-bit sizes, and missing bytes, change nothing.
    EXPECT_FALSE(recipe->SetBase(0xFFFFFFFFu, 0xFFFFFFFFu, kSGImageARGB32));
    // 0x40000000 pixels of 4 bytes are 2 to the power of 32, which would wrap to 0 in 32 bits and
    // look like a small row.
    EXPECT_FALSE(recipe->AddLayer(0x40000000u, 2, kSGImageARGB32, nullptr, 0));
    // 16 is the right size for 2 x 2 pixels of 4 bytes; the refusal is for the null pointer.
    EXPECT_FALSE(recipe->AddLayer(2, 2, kSGImageARGB32, nullptr, 16));
    EXPECT_EQ(image->GetLevelWidth(0), 64u);
    EXPECT_EQ(recipe->GetLayerCount(), 0u);
}

TEST_F(TextureRecipe, HostileRecordsAreRefusedAndChangeNothing) {
    constexpr uint32_t kHuge = 0xFFFFFFFFu;
    struct sRecipeCase {
        const char* what;
        std::vector<uint32_t> words;
    };
    // Each case is wrong in one place. The one-past case claims 5 bytes where the record has 4,
    // the smallest overrun, while the huge values test sums and products that would wrap in 32
    // bits.
    const sRecipeCase cases[] = {
        {"a record ending in its head", {8, 4, kSGImageDXT1}},
        {"a layer count beyond the bytes", {8, 4, kSGImageDXT1, 0x40000000u, 2, 2, 0}},
        {"the largest layer count", {8, 4, kSGImageDXT1, kHuge}},
        {"a byte count beyond the bytes", {8, 4, kSGImageDXT1, 1, 2, 2, kHuge, kRecipeTestLayerBytes}},
        {"a byte count one past the bytes", {8, 4, kSGImageDXT1, 1, 2, 2, 5, kRecipeTestLayerBytes}},
        {"base sides beyond 32-bit sizes", {kHuge, kHuge, kSGImageARGB32, 0}},
        {"layer sides beyond 32-bit sizes", {8, 4, kSGImageARGB32, 1, kHuge, kHuge, 0}},
        {"a second layer cut short", {8, 4, kSGImageDXT1, 2, 2, 2, 4, kRecipeTestLayerBytes, 1, 1}},
    };
    for (const sRecipeCase& c : cases) {
        // A new recipe for each case, so that one record's effect cannot show up in the next.
        cKRAutoRef<cNQTextureRecipeImageData> recipe = Make();
        ASSERT_TRUE(recipe);
        // Size and format differ from those in every case, so a read that applied the head before
        // failing would be noticed.
        ASSERT_TRUE(recipe->SetBase(16, 16, kSGImageAlpha8));
        EXPECT_FALSE(Read(recipe.Get(), RecipeTestRecord("hostile", c.words))) << c.what;
        EXPECT_EQ(recipe->GetLevelWidth(0), 16u) << c.what;
        EXPECT_EQ(recipe->GetFormat(), uint32_t(kSGImageAlpha8)) << c.what;
        // This matters most for the last case, whose first layer is complete: it must not stay
        // behind when the second is cut short.
        EXPECT_EQ(recipe->GetLayerCount(), 0u) << c.what;
    }
}

TEST_F(TextureRecipe, ReadLayersFollowThoseAlreadyThere) {
    cKRAutoRef<cNQTextureRecipeImageData> recipe = Make();
    ASSERT_TRUE(recipe);
    const uint8_t first[] = {9};
    // A layer can be added before a base is set.
    ASSERT_TRUE(recipe->AddLayer(1, 1, kSGImageAlpha8, first, 1));
    // Reading appends: 1 layer present and 2 in the record make 3, the old one first. A caller who
    // wants just the record's layers has to start from a new recipe.
    ASSERT_TRUE(Read(recipe.Get(), RecipeTestRecord("more", kRecipeTestTwoLayers)));
    ASSERT_EQ(recipe->GetLayerCount(), 3u);
    EXPECT_EQ(LayerBytes(recipe.Get(), 0), Bytes{9});
    EXPECT_EQ(LayerBytes(recipe.Get(), 1), (Bytes{1, 2, 3, 4}));
}

}  // namespace
