/*
 * Keeps a texture image as a list of faces, each holding a chain of reference-counted mip levels,
 * and writes it to a persisted record. Init checks the size limits and builds the chains; most
 * queries then go through CurrentFace and Level, which turn a bad index into null so that callers
 * can answer a neutral value. The format and scale belong to the whole image, while colour and
 * normal map amplitude belong to a face. Write stores the image fields first and then hands each
 * face to WriteFace, which embeds a level's bytes or saves the level as a separate resource.
 */
#include "scenegraph/resources/ImageData.h"

#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/LevelInfo.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <algorithm>

namespace {

constexpr char kLogGroup[] = "KRPersist";
constexpr int32_t kLogLevelError = 2;

}  // namespace

// The cast picks cISGResource as the route to cIKRUnknown, which the class also reaches through
// cIImageData.
cIKRUnknown* cImageData::Create() { return static_cast<cISGResource*>(new cImageData); }

bool cImageData::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIImageData::kIID) return KRAnswerInterface<cIImageData>(this, out);
    return cSGResource::QueryInterface(iid, out);
}

void cImageData::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// ---- rules ------------------------------------------------------------------------------

void cImageData::MaxSides(uint32_t* width, uint32_t* height) {
    *width = *height = kDefaultMaxSide;
    nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
    const D3DCAPS9* caps = device && device->GetCaps() ? device->GetCaps()->GetCurrentCaps() : nullptr;
    // Without a device or its caps the default limit stands for both sides; below, a cap reported
    // as 0 likewise leaves that side's default.
    if (!caps) return;
    if (caps->MaxTextureWidth) *width = caps->MaxTextureWidth;
    if (caps->MaxTextureHeight) *height = caps->MaxTextureHeight;
}

void cImageData::BuildChain(sSGImageFace& face, uint32_t width, uint32_t height, uint32_t count, uint32_t format,
                            bool zeroed) {
    // Clearing only drops this face's references, so levels shared with a clone live on there.
    face.levels.clear();
    for (;;) {
        auto* level = new cLevelInfo(width, height, format);
        level->AllocatePixels(zeroed);
        face.levels.emplace_back(level);
        // The test comes after the append, so even a count of 0 yields one level. A side that is
        // not a power of two also stops the chain at one level.
        if (face.levels.size() >= count || !SGIsPowerOfTwo(width) || !SGIsPowerOfTwo(height) ||
            (width <= 1 && height <= 1))
            return;
        // Each side halves but stays at least 1: 8 x 2 with a large count gives 8 x 2, 4 x 1, 2 x
        // 1 and 1 x 1, four levels.
        width = std::max(width >> 1, 1u);
        height = std::max(height >> 1, 1u);
    }
}

// Sums the byte sizes of up to count levels and leaves the sides at the next level's size: 8 x 8
// with count 2 adds 8 x 8 and 4 x 4 and leaves 2 x 2. At 1 x 1 the sides stay there. Sides that
// are not powers of two add nothing and remain unchanged.
uint64_t cImageData::ChainSize(uint32_t* width, uint32_t* height, uint32_t count, uint32_t format) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!SGIsPowerOfTwo(*width) || !SGIsPowerOfTwo(*height)) break;
        total += SGLevelSize(*width, *height, format).byteSize;
        if (*width <= 1 && *height <= 1) break;
        *width = std::max(*width >> 1, 1u);
        *height = std::max(*height >> 1, 1u);
    }
    return total;
}

// Alpha ends in the top byte and blue in the lowest: {1, 0.5, 0, 0} becomes 0xFF800000.
uint32_t cImageData::PackColour(const float argb[4]) {
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i) packed = packed << 8 | ColourToByte(argb[i]);
    return packed;
}

// Shifts of 24, 16, 8 and 0 undo PackColour's order. Values may differ slightly after a round
// trip: 0.5 packs as 128 and returns as 128 / 255, about 0.502.
void cImageData::UnpackColour(uint32_t packed, float argb[4]) {
    for (int i = 0; i < 4; ++i) argb[i] = ByteToColour(uint8_t(packed >> (24 - 8 * i)));
}

// ---- faces and levels -------------------------------------------------------------------

sSGImageFace* cImageData::CurrentFace() { return mCurrentFace < mFaces.size() ? &mFaces[mCurrentFace] : nullptr; }

// The pointer is borrowed from the face's reference, so it must not outlive a rebuild of the chain
// unless the caller adds its own.
cILevelInfo* cImageData::Level(uint32_t level) {
    sSGImageFace* face = CurrentFace();
    return face && level < face->levels.size() ? face->levels[level].Get() : nullptr;
}

bool cImageData::Init(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t format, float scale,
                      uint32_t faceCount) {
    uint32_t maxWidth = 0, maxHeight = 0;
    MaxSides(&maxWidth, &maxHeight);
    // All limits are checked before any member is written, so a refused call leaves the old image
    // intact.
    if (width > maxWidth || height > maxHeight || faceCount > kMaxFaces) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "image data %s: %u x %u with %u faces exceeds %u x %u with %u faces\n",
                 GetName(), width, height, faceCount, maxWidth, maxHeight, kMaxFaces);
        return false;
    }
    mFormat = format;
    mScale = scale;
    mCurrentFace = 0;
    // Faces that already exist keep their colour and amplitude, since BuildChain replaces just
    // their levels. With faceCount 0 there is no current face, and level queries answer 0 or null.
    mFaces.resize(faceCount);
    for (sSGImageFace& face : mFaces) BuildChain(face, width, height, levelCount, format, mZeroLevels);
    return true;
}

bool cImageData::InitForReading(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t format, float scale,
                                uint32_t faceCount) {
    // Zeroing is skipped here, so the caller must fill the pixels itself. The flag is set back
    // after Init whether it succeeded or not, so later Init calls zero again.
    mZeroLevels = false;
    const bool made = Init(width, height, levelCount, format, scale, faceCount);
    mZeroLevels = true;
    return made;
}

bool cImageData::Clone(cIImageData** out) {
    if (!out) return false;
    auto* copy = new cImageData;
    copy->mFormat = mFormat;
    copy->mScale = mScale;
    // Copying the faces also brings their colours and amplitudes. A pixel written through either
    // image shows in both until one of them replaces its levels.
    copy->mFaces = mFaces;  // the level references are shared, not the pixels
    copy->mCurrentFace = mCurrentFace;
    copy->mImageName = mImageName;
    *out = copy;
    // This is the caller's reference, to be released by the caller.
    copy->AddRef();
    return true;
}

uint8_t* cImageData::GetLevelPixels(uint32_t level) {
    cILevelInfo* info = Level(level);
    // An empty buffer answers null, the same as a missing level.
    return info && info->GetPixelCount() ? info->GetPixels() : nullptr;
}

void cImageData::SetFaceColour(const float argb[4]) {
    if (sSGImageFace* face = CurrentFace()) std::copy(argb, argb + 4, face->colour);
}

void cImageData::GetFaceColour(float argb[4]) {
    static constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const sSGImageFace* face = CurrentFace();
    // Without a current face the caller still gets four defined values, opaque white.
    std::copy_n(face ? face->colour : kWhite, 4, argb);
}

void cImageData::SetNormalMapAmplitude(float amplitude) {
    if (sSGImageFace* face = CurrentFace()) face->normalMapAmplitude = amplitude;
}

float cImageData::GetNormalMapAmplitude() {
    const sSGImageFace* face = CurrentFace();
    return face ? face->normalMapAmplitude : sSGImageFace::kDefaultAmplitude;
}

cISGResource* cImageData::GetLevelResource(uint32_t level) {
    cILevelInfo* info = Level(level);
    return info ? info->GetSGResource() : nullptr;
}

void cImageData::SetLevelExternal(uint32_t level, bool external) {
    if (cILevelInfo* info = Level(level)) info->SetExternal(external);
}

bool cImageData::HasPixels() {
    cILevelInfo* info = Level(0);
    return info && info->GetPixelCount() != 0;
}

uint32_t cImageData::GetLevelWidth(uint32_t level) {
    cILevelInfo* info = Level(level);
    return info ? info->GetWidth() : 0;
}

uint32_t cImageData::GetLevelHeight(uint32_t level) {
    cILevelInfo* info = Level(level);
    return info ? info->GetHeight() : 0;
}

uint32_t cImageData::GetLevelPitch(uint32_t level) {
    cILevelInfo* info = Level(level);
    return info ? info->GetPitch() : 0;
}

uint64_t cImageData::GetTotalByteSize() {
    // The sum is 64 bits wide, so the 32-bit lengths of several levels cannot wrap it.
    uint64_t total = 0;
    if (sSGImageFace* face = CurrentFace())
        for (const cKRAutoRef<cILevelInfo>& level : face->levels) total += level->GetPixelCount();
    return total;
}

uint32_t cImageData::GetLevelByteSize(uint32_t level) {
    cILevelInfo* info = Level(level);
    // Answers the length of the buffer actually held, not the level's own GetByteSize; WriteFace
    // stores this same length.
    return info ? info->GetPixelCount() : 0;
}

uint32_t cImageData::GetLevelCount() {
    const sSGImageFace* face = CurrentFace();
    return face ? uint32_t(face->levels.size()) : 0;
}

nKRGraphic4::cIPixelFormat* cImageData::GetPixelFormat() { return SGImagePixelFormat(mFormat); }

// ---- writing ----------------------------------------------------------------------------

bool cImageData::Write(cIKRPersistOutputSerializer* serializer) {
    // Sides and level count in the image's fields come from the current face, while each face
    // below repeats its own level count.
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    // An image without a current face or level 0 is written as an empty one (sides and
    // level count 0), which reads back as an image without levels.
    bool ok = serializer->WriteClassHeader(header) && cSGResource::Write(serializer) &&
              serializer->WriteUint32(GetLevelWidth(0)) && serializer->WriteUint32(GetLevelHeight(0)) &&
              serializer->WriteUint32(mFormat) && serializer->WriteUint32(GetLevelCount()) &&
              serializer->WriteFloat32(mScale) && serializer->WriteUint32(uint32_t(mFaces.size())) &&
              serializer->WriteUint32(mCurrentFace) && serializer->WriteString(cKRString(mImageName.c_str()));
    // After the first failure ok stays false and short-circuits the remaining faces, but what was
    // already written stays in the output.
    for (sSGImageFace& face : mFaces) ok = ok && WriteFace(serializer, face);
    return ok;
}

bool cImageData::WriteFace(cIKRPersistOutputSerializer* serializer, sSGImageFace& face) {
    bool ok = serializer->WriteUint32(uint32_t(face.levels.size()));
    // Smallest first, so a reader that drops the largest levels skips the tail.
    for (auto it = face.levels.rbegin(); ok && it != face.levels.rend(); ++it) {
        cILevelInfo* level = it->Get();
        ok = serializer->WriteBool(level->IsExternal());
        if (!ok) break;
        if (!level->IsExternal()) {
            // The length precedes the bytes, so a reader knows how much to take before the next
            // level begins.
            ok = serializer->WriteUint32(level->GetPixelCount()) &&
                 serializer->WriteUint8Array(level->GetPixels(), level->GetPixelCount());
            continue;
        }
        cISGResource* resource = level->GetSGResource();
        const char* name = resource->GetName();
        // An external level leaves just its name in this record; its contents are saved separately
        // under a key derived from that same name, into the level's own segment.
        ok = serializer->WriteCString(name);
        cKRResKey key{};
        SGResourceNameToKey(&key, name, 0, nullptr);
        cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
        // Testing ok first means the level is not saved when its name could not be written. A
        // missing manager or a failed save makes the whole Write fail.
        if (!ok || !manager || !manager->SaveResource(resource->GetPersistResource(), key, resource->GetDBSegment())) {
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevelError, "image data %s: external level %s could not be saved\n",
                     GetName(), name);
            ok = false;
        }
    }
    // Colour and amplitude close the face's record, after all its levels, with the colour packed
    // into one 32-bit value.
    return ok && serializer->WriteUint32(PackColour(face.colour)) &&
           serializer->WriteFloat32(face.normalMapAmplitude);
}
