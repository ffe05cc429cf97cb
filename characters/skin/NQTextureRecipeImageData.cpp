/*
 * Keeps a texture as a base level plus layers and moves that recipe to and from a persisted
 * record. The setters and Read build levels through MakeLevel, which asks FitsLevel first, and
 * store a level only once it passed. So mBase is non-null from the constructor on, and Write uses
 * it unchecked. Read checks the head and the layer count, lets ReadLayers fill a local list and
 * then commits; Write puts the fields out in the order Read takes them.
 */
#include "characters/skin/NQTextureRecipeImageData.h"

#include "framework/log/BQDebugMessage.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <cstdint>

namespace {

constexpr char kNQRecipeLogGroup[] = "KRPersist";
constexpr int32_t kNQRecipeLogLevelError = 2;

}  // namespace

// Objects start with a count of 0: the holder takes the first reference.
cNQTextureRecipeImageData::cNQTextureRecipeImageData() : mBase(new cLevelInfo) {}

cIKRUnknown* cNQTextureRecipeImageData::Create() {
    // The cast settles which base the returned cIKRUnknown pointer is reached through.
    return static_cast<cISGResource*>(new cNQTextureRecipeImageData);
}

bool cNQTextureRecipeImageData::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // The class id hands out a pointer of the concrete type, so the caller must read it back as
    // this class and not as an interface.
    if (iid == kCLSID) {
        *out = this;
        AddRef();
        return true;
    }
    if (iid == cINQTextureRecipe::kIID) return KRAnswerInterface<cINQTextureRecipe>(this, out);
    return cImageData::QueryInterface(iid, out);
}

void cNQTextureRecipeImageData::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cNQTextureRecipeImageData::FitsLevel(uint32_t width, uint32_t height, uint32_t format) {
    // One row first: a pitch within 32 bits keeps the whole size's product within 64.
    if (SGLevelSize(width, 1, format).pitch > UINT32_MAX) return false;
    return SGLevelSize(width, height, format).byteSize <= UINT32_MAX;
}

cKRAutoRef<cLevelInfo> cNQTextureRecipeImageData::MakeLevel(uint32_t width, uint32_t height, uint32_t format) {
    cKRAutoRef<cLevelInfo> level;
    if (FitsLevel(width, height, format)) level = new cLevelInfo(width, height, format);
    return level;
}

bool cNQTextureRecipeImageData::SetBase(uint32_t width, uint32_t height, uint8_t format) {
    // The level is made before anything changes, so a refused size leaves the old format and base
    // in place.
    cKRAutoRef<cLevelInfo> base = MakeLevel(width, height, format);
    if (!base) return false;
    SetFormatCode(format);
    mBase = base;
    return true;
}

bool cNQTextureRecipeImageData::AddLayer(uint32_t width, uint32_t height, uint8_t format, const uint8_t* data,
                                         uint32_t byteCount) {
    cKRAutoRef<cLevelInfo> layer = MakeLevel(width, height, format);
    // Null data is accepted as long as the byte count is 0.
    if (!layer || (byteCount && !data)) return false;
    layer->SetBytes(data, byteCount);
    mLayers.push_back(layer);
    return true;
}

cILevelInfo* cNQTextureRecipeImageData::GetLayer(uint32_t index) {
    // An index past the end gives null. The pointer is borrowed from the list.
    return index < mLayers.size() ? mLayers[index].Get() : nullptr;
}

void cNQTextureRecipeImageData::LogRefusal(const char* what, uint64_t value, uint64_t limit) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kNQRecipeLogGroup, kNQRecipeLogLevelError, "texture recipe %s: %s %llu, at most %llu\n", GetName(), what,
             static_cast<unsigned long long>(value), static_cast<unsigned long long>(limit));
}

void cNQTextureRecipeImageData::LogSizeRefusal(const char* what, uint32_t width, uint32_t height, uint32_t format) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kNQRecipeLogGroup, kNQRecipeLogLevelError,
             "texture recipe %s: %s of %u x %u in format %u exceeds 32-bit level sizes\n", GetName(), what, width,
             height, format);
}

bool cNQTextureRecipeImageData::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
    if (serializer->GetBytesLeft() < kHeadBytes) {
        // The value here is the bytes needed and the limit the bytes that are left.
        LogRefusal("head bytes", kHeadBytes, serializer->GetBytesLeft());
        return false;
    }
    const uint32_t width = serializer->ReadUint32();
    const uint32_t height = serializer->ReadUint32();
    const uint32_t format = serializer->ReadUint32();
    const uint32_t count = serializer->ReadUint32();
    cKRAutoRef<cLevelInfo> base = MakeLevel(width, height, format);
    if (!base) {
        LogSizeRefusal("base level", width, height, format);
        return false;
    }
    const uint64_t left = serializer->GetBytesLeft();
    // With 30 bytes left, a count of 3 needs 36 and is refused with a logged limit of 2. The
    // product is taken in 64 bits because 0x15555556 * 12 would wrap to 8 in 32 bits and pass.
    if (uint64_t(count) * kLayerHeadBytes > left) {
        LogRefusal("layer count", count, left / kLayerHeadBytes);
        return false;
    }
    std::vector<cKRAutoRef<cLevelInfo>> layers;
    layers.reserve(count);
    // Layers gather in the local list, so a bad third layer drops the first two with it and
    // mLayers is not touched.
    if (!ReadLayers(serializer, count, format, layers)) return false;
    SetFormatCode(format);
    mBase = base;
    mLayers.insert(mLayers.end(), layers.begin(), layers.end());
    return true;
}

bool cNQTextureRecipeImageData::ReadLayers(cIKRPersistInputSerializer* serializer, uint32_t count, uint32_t format,
                                           std::vector<cKRAutoRef<cLevelInfo>>& out) {
    for (uint32_t i = 0; i < count; ++i) {
        // The count check in Read covers the heads alone, and the bytes of earlier layers use up
        // the same space. Two layers with 24 bytes left pass there, but if the first has 12 bytes
        // of data, none are left for the second head.
        if (serializer->GetBytesLeft() < kLayerHeadBytes) {
            LogRefusal("layer head bytes", kLayerHeadBytes, serializer->GetBytesLeft());
            return false;
        }
        const uint32_t width = serializer->ReadUint32();
        const uint32_t height = serializer->ReadUint32();
        // A record has one format, in its head, and its layers take it.
        cKRAutoRef<cLevelInfo> layer = MakeLevel(width, height, format);
        if (!layer) {
            LogSizeRefusal("a layer", width, height, format);
            return false;
        }
        const uint32_t byteCount = serializer->ReadUint32();
        if (byteCount > serializer->GetBytesLeft()) {
            LogRefusal("layer byte count", byteCount, serializer->GetBytesLeft());
            return false;
        }
        std::vector<uint8_t> bytes(byteCount);
        if (!serializer->ReadUint8Array(bytes.data(), byteCount)) return false;
        layer->SetBytes(bytes.data(), byteCount);
        out.push_back(layer);
    }
    return true;
}

bool cNQTextureRecipeImageData::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    if (!serializer->WriteClassHeader(header) || !cSGResource::Write(serializer) ||
        !serializer->WriteUint32(mBase->GetWidth()) || !serializer->WriteUint32(mBase->GetHeight()) ||
        !serializer->WriteUint32(GetFormat()) || !serializer->WriteUint32(uint32_t(mLayers.size())))
        return false;
    // GetPixelCount serves as the byte count: it is written ahead of the bytes and passed as their
    // length, which is the order ReadLayers expects.
    for (const cKRAutoRef<cLevelInfo>& layer : mLayers)
        if (!serializer->WriteUint32(layer->GetWidth()) || !serializer->WriteUint32(layer->GetHeight()) ||
            !serializer->WriteUint32(layer->GetPixelCount()) ||
            !serializer->WriteUint8Array(layer->GetPixels(), layer->GetPixelCount()))
            return false;
    return true;
}
