#pragma once
#include "characters/skin/INQTextureRecipe.h"
#include "framework/com/KRAutoRef.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/LevelInfo.h"

#include <cstdint>
#include <vector>

// Image data that stores a texture's recipe instead of its pixels ("6ty" records): every
// level reports the base level's size and pitch, and no level has bytes, so readers that
// check a level's byte size against its pitch never take the recipe for pixels. The
// layers are kept and persisted as they came.
//
// Records come from strangers: sides are refused when a level of them would not fit
// 32-bit sizes, the layer count and every byte count are checked against the bytes left
// (in 64 bits) before anything is allocated, and a record that fails leaves the recipe as
// it was.
class cNQTextureRecipeImageData final : public cImageData, public cINQTextureRecipe {
public:
    static constexpr uint32_t kCLSID = 0x6aede879;
    static constexpr char kClassName[] = "cNQTextureRecipeImageData";
    static constexpr uint32_t kVersion = 1;
    // Width, height, format and layer count; then per layer width, height and byte count.
    static constexpr uint64_t kHeadBytes = 16;
    static constexpr uint64_t kLayerHeadBytes = 12;

    cNQTextureRecipeImageData();
    static cIKRUnknown* Create();

    // Its class id answers the object itself, the recipe id the recipe; the rest goes to
    // the image data.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cImageData::AddRef(); }
    uint32_t Release() override { return cImageData::Release(); }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetTypeCode() override { return "6ty"; }

    // Every level is the base level.
    uint32_t GetLevelWidth(uint32_t) override { return mBase->GetWidth(); }
    uint32_t GetLevelHeight(uint32_t) override { return mBase->GetHeight(); }
    uint32_t GetLevelPitch(uint32_t) override { return mBase->GetPitch(); }
    uint8_t* GetLevelPixels(uint32_t) override { return mBase->GetPixelCount() ? mBase->GetPixels() : nullptr; }
    uint32_t GetLevelByteSize(uint32_t) override { return mBase->GetPixelCount(); }

    // cINQTextureRecipe
    cIImageData* GetImage() override { return this; }
    bool SetBase(uint32_t width, uint32_t height, uint8_t format) override;
    bool AddLayer(uint32_t width, uint32_t height, uint8_t format, const uint8_t* data, uint32_t byteCount) override;
    uint32_t GetLayerCount() override { return uint32_t(mLayers.size()); }
    cILevelInfo* GetLayer(uint32_t index) override;

    // Whether a level of these sides in the format has a pitch and byte size that fit 32
    // bits (what a level keeps).
    static bool FitsLevel(uint32_t width, uint32_t height, uint32_t format);

private:
    ~cNQTextureRecipeImageData() override = default;

    // The base level of the sides and format, no bytes; null when FitsLevel refuses.
    static cKRAutoRef<cLevelInfo> MakeLevel(uint32_t width, uint32_t height, uint32_t format);
    // The layers of the record after its head, appended to out; false (logged) on the
    // first that does not fit or whose bytes are not all there.
    bool ReadLayers(cIKRPersistInputSerializer* serializer, uint32_t count, uint32_t format,
                    std::vector<cKRAutoRef<cLevelInfo>>& out);
    // The reason a record is refused, with the value and the limit it passed.
    void LogRefusal(const char* what, uint64_t value, uint64_t limit);
    void LogSizeRefusal(const char* what, uint32_t width, uint32_t height, uint32_t format);

    cKRAutoRef<cLevelInfo> mBase;
    std::vector<cKRAutoRef<cLevelInfo>> mLayers;
};
