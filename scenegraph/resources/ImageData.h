#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "scenegraph/persist/SGResource.h"
#include "scenegraph/resources/IImageData.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct sSGImageRead;

// One face of an image: its mip chain (level 0 the largest), its colour and the
// amplitude a height map is turned into a normal map with.
struct sSGImageFace {
    static constexpr float kDefaultAmplitude = 10.0f;

    std::deque<cKRAutoRef<cILevelInfo>> levels;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // alpha, red, green, blue
    float normalMapAmplitude = kDefaultAmplitude;
};

// The texture image resource ("_txtr"): faces (one, or six for a cube) of mip chains in
// one pixel format. Reading applies the application's size reduction and replaces an
// image whose external levels cannot be found by the missing-texture picture.
//
// Records come from strangers: sizes are checked against the largest texture, counts and
// embedded levels against the bytes left, all before anything is allocated. A damaged
// record is logged with its reason and leaves the missing-texture picture.
//
// Open to derivation: an image that presents something else than stored mip chains (a
// texture recipe) overrides the level accessors.
class cImageData : public cSGResource, public cIImageData {
public:
    static constexpr uint32_t kCLSID = 0x1c4a276c;
    static constexpr char kClassName[] = "cImageData";
    static constexpr uint32_t kVersion = 9;
    // The first version whose levels are written one by one, smallest first (possibly
    // external); older records hold each face's level bytes back to back, largest first.
    static constexpr uint32_t kLevelEntriesVersion = 9;
    static constexpr uint32_t kColourVersion = 6;
    static constexpr uint32_t kNameVersion = 7;
    static constexpr uint32_t kAmplitudeVersion = 8;
    static constexpr uint32_t kMaxFaces = 6;
    // Images of at most this many pixels keep every stored level whatever the reduction.
    static constexpr uint64_t kSmallImagePixels = 1024;
    // The largest side without a device to ask (the software device's largest texture).
    static constexpr uint32_t kDefaultMaxSide = 4096;
    // Application properties read when a record is read.
    static constexpr char kReductionProperty[] = "imageDataSizeReductionOnLoad";
    static constexpr char kIgnoreReductionProperty[] = "ignoreImageDataSizeReductionOnLoad";

    cImageData() = default;
    static cIKRUnknown* Create();

    // Its own id answers cIImageData; the rest goes to the resource base.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cSGResource::AddRef(); }
    uint32_t Release() override { return cSGResource::Release(); }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetNameSuffix() override { return "_txtr"; }
    const char* GetTypeCode() override { return "6tx"; }

    bool Clone(cIImageData** out) override;
    cISGResource* GetSGResource() override { return this; }
    bool Init(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t format, float scale,
              uint32_t faceCount) override;
    void SetCurrentFace(uint32_t index) override { mCurrentFace = index; }
    uint8_t* GetLevelPixels(uint32_t level) override;
    void SetScale(float scale) override { mScale = scale; }
    void SetFaceColour(const float argb[4]) override;
    void SetNormalMapAmplitude(float amplitude) override;
    void SetImageName(const char* text) override { mImageName = text ? text : ""; }
    cISGResource* GetLevelResource(uint32_t level) override;
    void SetLevelExternal(uint32_t level, bool external) override;
    void RebuildMipChain() override;
    void DropTopLevels(uint32_t count) override;
    bool ConvertFormat(uint32_t format) override;
    void FillRGB(const float rgb[3], int32_t level) override;
    void FillARGB(const float argb[4], int32_t level) override;
    void SetPixelRGB(uint32_t x, uint32_t y, const float rgb[3], uint32_t level) override;
    void SetPixelARGB(uint32_t x, uint32_t y, const float argb[4], uint32_t level) override;
    void SetPixelAlpha(uint32_t x, uint32_t y, float alpha, uint32_t level) override;
    void GetPixelRGB(float rgb[3], uint32_t x, uint32_t y, uint32_t level) override;
    void GetPixelARGB(float argb[4], uint32_t x, uint32_t y, uint32_t level) override;
    float GetPixelAlpha(uint32_t x, uint32_t y, uint32_t level) override;
    bool HasPixels() override;
    uint32_t GetFaceCount() override { return uint32_t(mFaces.size()); }
    uint32_t GetLevelWidth(uint32_t level) override;
    uint32_t GetLevelHeight(uint32_t level) override;
    uint32_t GetLevelPitch(uint32_t level) override;
    uint64_t GetTotalByteSize() override;
    uint32_t GetLevelByteSize(uint32_t level) override;
    uint32_t GetLevelCount() override;
    uint32_t GetFormat() override { return mFormat; }
    nKRGraphic4::cIPixelFormat* GetPixelFormat() override;
    float GetScale() override { return mScale; }
    void GetFaceColour(float argb[4]) override;
    float GetNormalMapAmplitude() override;
    const char* GetImageName() override { return mImageName.empty() ? nullptr : mImageName.c_str(); }

    // The largest width and height an image may have: the current device's largest
    // texture, or kDefaultMaxSide without a device.
    static void MaxSides(uint32_t* width, uint32_t* height);
    // The mip chain rule: at most count levels from (width, height), halving while both
    // sides are powers of two and not both 1; zeroed pixels unless the reader fills them.
    static void BuildChain(sSGImageFace& face, uint32_t width, uint32_t height, uint32_t count, uint32_t format,
                           bool zeroed = true);
    // The chain size rule: bytes of the first count levels from (width, height); the
    // sides become those reached.
    static uint64_t ChainSize(uint32_t* width, uint32_t* height, uint32_t count, uint32_t format);
    // Face colours persist as one word, alpha << 24 | red << 16 | green << 8 | blue, each
    // channel round(value x 256) clamped to a byte; bytes come back as byte / 255.
    static uint32_t PackColour(const float argb[4]);
    // One channel of that rule; NaN gives 0, so no float outside a byte's range is ever
    // converted.
    static uint8_t ColourToByte(float value);
    static float ByteToColour(uint8_t byte);
    // Whether ConvertFormat takes the pair (old to new, new differing).
    static bool CanConvert(uint32_t from, uint32_t to);
    static void UnpackColour(uint32_t packed, float argb[4]);

protected:
    ~cImageData() override = default;
    // The image's format code, for a derived image that keeps its levels itself.
    void SetFormatCode(uint32_t format) { mFormat = format; }

private:
    // Init for a reader that fills or zeroes every level itself.
    bool InitForReading(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t format, float scale,
                        uint32_t faceCount);
    sSGImageFace* CurrentFace();
    cILevelInfo* Level(uint32_t level);
    // The bytes of pixel (x, y) of the current face's level when the image has the format
    // and the pixel lies inside the level's buffer; null otherwise.
    uint8_t* PixelAt(uint32_t x, uint32_t y, uint32_t level, uint32_t format);
    // The argb colour's bytes into every pixel of one level (a level outside the face
    // writes nothing); withAlpha writes ARGB32's alpha byte.
    void FillLevel(uint32_t level, const float argb[4], bool withAlpha);
    void Fill(int32_t level, const float argb[4], bool withAlpha);
    // The face's levels converted from the old ones, each a level of the new format
    // (ImageDataConvert.cpp); false with the reason logged when the converter refuses.
    bool ConvertLevels(const sSGImageFace& old, sSGImageFace& face, uint32_t from, uint32_t to);
    bool MakeNormalMapLevels(const sSGImageFace& old, sSGImageFace& face, uint32_t from, uint32_t to);

    // The steps of Read (ImageDataRead.cpp).
    bool ReadImage(cIKRPersistInputSerializer* serializer, sSGImageRead& read);
    bool ReadChained(cIKRPersistInputSerializer* serializer, sSGImageRead& read);
    bool ReadScaledDown(cIKRPersistInputSerializer* serializer, sSGImageRead& read);
    // Faces are read into stored (when given) and scaled into the image's own faces.
    bool ReadNameAndFaces(cIKRPersistInputSerializer* serializer, sSGImageRead& read,
                          std::vector<sSGImageFace>* stored);
    bool ReadFaceLevels(cIKRPersistInputSerializer* serializer, sSGImageRead& read, sSGImageFace& face);
    bool ReadFaceTail(cIKRPersistInputSerializer* serializer, sSGImageRead& read, sSGImageFace& face);
    // The named level from the record's own segment, else through the resource manager;
    // false when neither has it or it is not of the size of the level it replaces.
    bool LoadExternalLevel(sSGImageRead& read, const cKRString& name, cKRAutoRef<cILevelInfo>& level);
    // The stored face's level scaled and converted into the face's level by the surface
    // converter.
    void CopyScaled(sSGImageFace& stored, sSGImageFace& face);
    // One ARGB32 level of (width, height) showing the missing-texture picture with text.
    void MakePlaceholder(uint32_t width, uint32_t height, const char* text);
    bool WriteFace(cIKRPersistOutputSerializer* serializer, sSGImageFace& face);

    uint32_t mFormat = 0;
    float mScale = 1.0f;
    std::vector<sSGImageFace> mFaces;
    uint32_t mCurrentFace = 0;
    std::string mImageName;
    bool mZeroLevels = true;
};
