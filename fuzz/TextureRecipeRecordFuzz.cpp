// Reads arbitrary bytes as the record of a texture recipe through the persist serializer:
// the reader must never trust a layer count or byte count beyond the record nor hold more
// layer bytes than the record has, the image must show no pixels, and a recipe that reads
// is written again.
#include "characters/skin/NQTextureRecipeImageData.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/PersistFuzzSupport.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kTextureRecipeFuzzMaxLen = 4096;

// The recipe is the record's root and is made here, so no module of its own is needed; the
// scene graph runs, so resource names are kept as they are in the program.
cIKRPersistInputSerializer* TextureRecipeFuzzReader() {
    return PersistFuzzReader(nullptr, [] {
        GetKRSceneGraphCOMDirector()->OnStart(KRGetCOM());
        KRGetFrameWork()->StartServices(1);
    });
}

cKRAutoRef<cNQTextureRecipeImageData> TextureRecipeFuzzRead(const std::vector<uint8_t>& bytes) {
    cKRAutoRef<cNQTextureRecipeImageData> recipe(
        static_cast<cNQTextureRecipeImageData*>(static_cast<cISGResource*>(cNQTextureRecipeImageData::Create())));
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, bytes));
    record->Release();  // the record starts with a count of its own
    if (!TextureRecipeFuzzReader()->ReadGraph(static_cast<cISGResource*>(recipe.Get()), record->GetIStream(), nullptr))
        recipe.Reset();
    return recipe;
}

std::vector<uint8_t> TextureRecipeFuzzWrite(cNQTextureRecipeImageData* recipe) {
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (!PersistFuzzWriter()->WriteGraph(static_cast<cISGResource*>(recipe), out->GetOStream(), nullptr)) std::abort();
    return std::vector<uint8_t>(out->GetData(), out->GetData() + out->GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return KRFuzzDefaultMaxLen(argc, argv, kTextureRecipeFuzzMaxLen);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!TextureRecipeFuzzReader()) return 0;
    cKRAutoRef<cNQTextureRecipeImageData> recipe = TextureRecipeFuzzRead(std::vector<uint8_t>(data, data + size));
    if (!recipe) return 0;
    uint64_t held = 0;
    for (uint32_t i = 0; i < recipe->GetLayerCount(); ++i) held += recipe->GetLayer(i)->GetPixelCount();
    if (held > size || recipe->GetLevelByteSize(0) != 0) std::abort();
    // Whatever reads can be written (the round trip of sound records is the unit tests').
    TextureRecipeFuzzWrite(recipe.Get());
    return 0;
}
