#pragma once
#include "scenegraph/persist/SGResource.h"
#include "scenegraph/resources/IImageData.h"

#include <cstdint>
#include <memory>

// One mip level of image data, a small resource of its own ("_lifo"): stored inside the
// image's record, or, when marked external, as a record of its own that the image names.
// Shared by counted references between an image's faces and its clones.
class cLevelInfo final : public cSGResource, public cILevelInfo {
public:
    static constexpr uint32_t kCLSID = 0xed534136;
    static constexpr char kClassName[] = "cLevelInfo";
    static constexpr uint32_t kVersion = 9;

    // Empty: all numbers 0, no pixels (what the class factory makes).
    cLevelInfo() = default;
    // Width, height, pitch and byte size of a level of the format; no pixels yet.
    cLevelInfo(uint32_t width, uint32_t height, uint32_t format);
    static cIKRUnknown* Create();

    // Its own id answers cILevelInfo; the rest goes to the resource base.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cSGResource::AddRef(); }
    uint32_t Release() override { return cSGResource::Release(); }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetNameSuffix() override { return "_lifo"; }
    const char* GetTypeCode() override { return "6li"; }

    cISGResource* GetSGResource() override { return this; }
    void SetExternal(bool external) override { mExternal = external; }
    bool IsExternal() override { return mExternal; }
    void CopyLevelData(cILevelInfo* other) override;
    uint32_t GetWidth() override { return mWidth; }
    uint32_t GetHeight() override { return mHeight; }
    uint32_t GetPitch() override { return mPitch; }
    uint32_t GetByteSize() override { return mByteSize; }
    uint8_t* GetPixels() override { return mPixels.get(); }
    uint32_t GetPixelCount() override { return mPixelCount; }

    // A buffer of exactly the byte size, zeroed unless the caller overwrites every byte
    // itself (a reader that fills or zeroes each level, so pixels are not written twice).
    void AllocatePixels(bool zeroed = true);
    // Holds a copy of count bytes whatever the byte size says (a texture recipe's layer
    // keeps raw bytes that are not a level of its format); none for count 0.
    void SetBytes(const uint8_t* data, uint32_t count);

private:
    ~cLevelInfo() override = default;

    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mPitch = 0;
    uint32_t mByteSize = 0;
    // Not persisted by the level itself: false after construction and after a read.
    bool mExternal = false;
    std::unique_ptr<uint8_t[]> mPixels;
    uint32_t mPixelCount = 0;
};
