/*
 * Holds one mip level, its four size numbers plus an owned pixel buffer, and moves it to and from
 * a persisted record. The format-based constructor computes the sizes, while Read takes them from
 * the record and checks the byte size before allocating. The number of bytes held is tracked apart
 * from the byte size because SetBytes may store a different amount; Write and CopyLevelData go by
 * the held count.
 */
#include "scenegraph/resources/LevelInfo.h"

#include "framework/log/BQDebugMessage.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <algorithm>

namespace {

constexpr char kLogGroup[] = "KRPersist";
constexpr int32_t kLogLevelError = 2;
// Width, height, pitch and byte size.
constexpr uint64_t kNumberBytes = 16;

}  // namespace

cLevelInfo::cLevelInfo(uint32_t width, uint32_t height, uint32_t format) : mWidth(width), mHeight(height) {
    // Callers bound the sides to the largest texture, so both fit 32 bits.
    const sSGLevelSize size = SGLevelSize(width, height, format);
    KR_ASSERT(size.byteSize <= UINT32_MAX);
    mPitch = uint32_t(size.pitch);
    mByteSize = uint32_t(size.byteSize);
}

void cLevelInfo::AllocatePixels(bool zeroed) {
    mPixels.reset(zeroed ? new uint8_t[mByteSize]() : new uint8_t[mByteSize]);
    mPixelCount = mByteSize;
}

void cLevelInfo::SetBytes(const uint8_t* data, uint32_t count) {
    // The byte size stays as it was, so after this only mPixelCount tells how many bytes the
    // buffer holds.
    mPixels.reset(count ? new uint8_t[count] : nullptr);
    if (count) std::copy_n(data, count, mPixels.get());
    mPixelCount = count;
}

cIKRUnknown* cLevelInfo::Create() { return static_cast<cISGResource*>(new cLevelInfo); }

bool cLevelInfo::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cILevelInfo::kIID) return KRAnswerInterface<cILevelInfo>(this, out);
    return cSGResource::QueryInterface(iid, out);
}

bool cLevelInfo::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
    if (serializer->GetBytesLeft() < kNumberBytes) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "mip level %s: its record ends before its size fields\n", GetName());
        return false;
    }
    mWidth = serializer->ReadUint32();
    mHeight = serializer->ReadUint32();
    mPitch = serializer->ReadUint32();
    mByteSize = serializer->ReadUint32();
    mExternal = false;
    const uint64_t left = serializer->GetBytesLeft();
    // Compared before allocating, so a damaged size cannot demand up to 4 GB: a byte size of 4096
    // with 1000 bytes left is refused. The numbers stay as read, but earlier pixels are dropped
    // because they no longer match them.
    if (mByteSize > left) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "mip level %s: byte size %u, but only %llu bytes left in its record\n",
                 GetName(), mByteSize, static_cast<unsigned long long>(left));
        mPixels.reset();
        mPixelCount = 0;
        return false;
    }
    AllocatePixels(false);
    if (serializer->ReadUint8Array(mPixels.get(), mByteSize)) return true;
    // The buffer was allocated uninitialised, so a failed read zeroes it rather than leaving
    // indeterminate bytes behind GetPixels.
    std::fill_n(mPixels.get(), mByteSize, uint8_t(0));
    return false;
}

void cLevelInfo::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cLevelInfo::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    return serializer->WriteClassHeader(header) && cSGResource::Write(serializer) &&
           serializer->WriteUint32(mWidth) && serializer->WriteUint32(mHeight) && serializer->WriteUint32(mPitch) &&
           serializer->WriteUint32(mByteSize) &&
           serializer->WriteUint8Array(mPixels.get(), mPixelCount);
}

void cLevelInfo::CopyLevelData(cILevelInfo* other) {
    // Copying a level onto itself would free the source pixels at the reset below, before they are
    // copied.
    if (!other || other == static_cast<cILevelInfo*>(this)) return;
    mWidth = other->GetWidth();
    mHeight = other->GetHeight();
    mPitch = other->GetPitch();
    mByteSize = other->GetByteSize();
    mExternal = other->IsExternal();
    mPixelCount = other->GetPixelCount();
    mPixels.reset(new uint8_t[mPixelCount]);
    std::copy_n(other->GetPixels(), mPixelCount, mPixels.get());
}
