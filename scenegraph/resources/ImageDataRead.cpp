// Reading image data: the stored sides, format and counts are checked first; then the
// application's size reduction decides which stored levels are kept (the largest are
// dropped, or a short chain is scaled down), and the faces' levels are read embedded or
// loaded by name. A level that cannot be loaded turns the image into the missing-texture
// picture; a damaged record does too, and fails the read with its reason logged.
#include "scenegraph/resources/ImageData.h"

#include "framework/com/KRServiceRef.h"
#include "framework/files/KRDBRecord.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRPropertySet.h"
#include "graphics/resources/KRGraphic4MemoryTexture.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/persist/KRRecordRead.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/LevelInfo.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/resources/SGMissingTextureImage.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kLogGroup[] = "KRPersist";
constexpr int32_t kLogLevelError = 2;
// The reduction is a shift count.
constexpr uint32_t kMaxReduction = 31;
// Width, height, format, level count, scale, face count, current face.
constexpr uint64_t kHeaderFieldBytes = 7 * 4;
// The smallest level entry: the external flag and an empty name.
constexpr uint64_t kMinLevelEntryBytes = 2;
// Sides of the picture that stands in for a damaged image.
constexpr uint32_t kDamagedPictureSide = 64;

// "imageDataSizeReductionOnLoad" unless "ignoreImageDataSizeReductionOnLoad" is set;
// 0 without the application's property set.
uint32_t ReductionOnLoad() {
    cKRServiceRef<cIKRPropertySet> properties(kKRApplicationPropertiesServiceID);
    if (!properties) return 0;
    AnyUint32 reduction(0);
    AnyBoolean ignore(false);
    properties->GetPropertyValue(cImageData::kReductionProperty, reduction);
    properties->GetPropertyValue(cImageData::kIgnoreReductionProperty, ignore);
    return ignore.Get() ? 0 : std::min(reduction.Get(), kMaxReduction);
}

// The segment of the record being read, when the stream is a record's.
cKRAutoRef<cIKRDBSegment> RecordSegment(cIKRPersistInputSerializer* serializer) {
    cKRAutoRef<cIKRDBSegment> segment;
    cIKRDBRecordStream* stream = serializer->GetRecordStream();
    cIKRDBRecord* record = stream ? stream->GetRecord() : nullptr;
    if (record) record->QuerySegment(cIKRDBSegment::kIID, segment.ReceiveVoid());
    return segment;
}

}  // namespace

// The state of one read.
struct sSGImageRead : sKRRecordRead {
    const char* resourceName = "";
    uint32_t version = 0;
    uint32_t width = 0;   // stored, then the size reached after the dropped levels
    uint32_t height = 0;
    uint32_t format = 0;
    uint32_t levelCount = 0;
    uint32_t faceCount = 0;
    float scale = 1.0f;
    uint32_t reduction = 0;
    uint64_t skipped = 0;  // bytes of the dropped levels of an old-form face
    std::string missingLevel;
    cKRAutoRef<cIKRDBSegment> segment;
};

bool cImageData::Read(cIKRPersistInputSerializer* serializer) {
    sSGImageRead read;
    read.serializer = serializer;
    const bool ok = ReadImage(serializer, read);
    if (!read.missingLevel.empty()) {
        // A level that is not there: the picture says which, and the read goes on.
        MakePlaceholder(read.width, read.height, read.missingLevel.c_str());
        return true;
    }
    if (!ok) MakePlaceholder(kDamagedPictureSide, kDamagedPictureSide, GetName());
    return ok;
}

bool cImageData::ReadImage(cIKRPersistInputSerializer* serializer, sSGImageRead& read) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
    read.resourceName = GetName();
    read.SetSubject("image data %s", read.resourceName);
    read.version = header.mVersion;
    if (!read.Need(kHeaderFieldBytes, "the header fields")) return false;
    read.width = serializer->ReadUint32();
    read.height = serializer->ReadUint32();
    read.format = serializer->ReadUint32();
    read.levelCount = serializer->ReadUint32();
    read.scale = serializer->ReadFloat32();
    read.faceCount = serializer->ReadUint32();
    serializer->ReadUint32();  // the current face of the writer; reading starts at 0

    uint32_t maxWidth = 0, maxHeight = 0;
    MaxSides(&maxWidth, &maxHeight);
    if (read.faceCount > kMaxFaces) return read.Damaged("%u faces, at most %u", read.faceCount, kMaxFaces);
    if (read.width > maxWidth || read.height > maxHeight)
        return read.Damaged("%u x %u exceeds the largest texture, %u x %u", read.width, read.height, maxWidth,
                            maxHeight);
    const bool empty = read.levelCount == 0 || read.faceCount == 0;
    if (!empty && (read.width == 0 || read.height == 0))
        return read.Damaged("%u levels of %u x %u", read.levelCount, read.width, read.height);
    read.reduction = ReductionOnLoad();
    read.segment = RecordSegment(serializer);

    if (read.levelCount == 0) {
        // Faces without levels; their stored entries are read past.
        mFormat = read.format;
        mScale = read.scale;
        mCurrentFace = 0;
        mFaces.assign(read.faceCount, sSGImageFace{});
        return ReadNameAndFaces(serializer, read, nullptr);
    }
    return read.levelCount > read.reduction ? ReadChained(serializer, read) : ReadScaledDown(serializer, read);
}

// The stored chain is longer than the reduction: the largest levels are dropped.
bool cImageData::ReadChained(cIKRPersistInputSerializer* serializer, sSGImageRead& read) {
    uint32_t reduction = read.reduction;
    if (uint64_t(read.width) * read.height <= kSmallImagePixels) reduction = 0;
    read.skipped = ChainSize(&read.width, &read.height, reduction, read.format);
    const uint32_t kept = read.levelCount - reduction;
    if (read.version < kLevelEntriesVersion) {
        uint32_t w = read.width, h = read.height;
        const uint64_t face = 4 + read.skipped + ChainSize(&w, &h, kept, read.format);
        if (!read.Need(face * read.faceCount, "the level bytes of the faces")) return false;
    }
    if (!InitForReading(read.width, read.height, kept, read.format, read.scale, read.faceCount)) return false;
    return ReadNameAndFaces(serializer, read, nullptr);
}

// The stored chain is not longer than the reduction: its smallest level is read and
// scaled down to the reduced size.
bool cImageData::ReadScaledDown(cIKRPersistInputSerializer* serializer, sSGImageRead& read) {
    uint32_t dropped = read.levelCount - 1;
    if (uint64_t(read.width) * read.height <= kSmallImagePixels) dropped = 0;
    read.skipped = ChainSize(&read.width, &read.height, dropped, read.format);
    if (read.version < kLevelEntriesVersion) {
        const uint64_t face = 4 + read.skipped + SGLevelSize(read.width, read.height, read.format).byteSize;
        if (!read.Need(face * read.faceCount, "the level bytes of the faces")) return false;
    }
    std::vector<sSGImageFace> stored(read.faceCount);
    for (sSGImageFace& face : stored) BuildChain(face, read.width, read.height, 1, read.format, false);
    uint32_t width = std::max(read.width >> read.reduction, 1u);
    uint32_t height = std::max(read.height >> read.reduction, 1u);
    if (read.version < kLevelEntriesVersion && read.skipped == 0) {
        width = read.width;
        height = read.height;
    }
    if (!InitForReading(width, height, 1, read.format, read.scale, read.faceCount)) return false;
    return ReadNameAndFaces(serializer, read, &stored);
}

bool cImageData::ReadNameAndFaces(cIKRPersistInputSerializer* serializer, sSGImageRead& read,
                                  std::vector<sSGImageFace>* stored) {
    if (read.version >= kNameVersion) {
        cKRString name;
        if (!serializer->ReadString(name)) return read.Damaged("the image name cannot be read");
        mImageName = name.CStr();
    }
    for (size_t i = 0; i < mFaces.size(); ++i) {
        sSGImageFace& face = mFaces[i];
        if (!ReadFaceLevels(serializer, read, stored ? (*stored)[i] : face)) return false;
        if (stored) CopyScaled((*stored)[i], face);
        if (!ReadFaceTail(serializer, read, face)) return false;
    }
    return true;
}

bool cImageData::ReadFaceLevels(cIKRPersistInputSerializer* serializer, sSGImageRead& read, sSGImageFace& face) {
    const uint32_t kept = uint32_t(face.levels.size());
    if (!read.Need(4, "a face's level count")) return false;
    const uint32_t count = serializer->ReadUint32();
    if (read.version < kLevelEntriesVersion) {
        // Old form: every level's bytes back to back, level 0 first, after the dropped ones.
        uint64_t total = read.skipped;
        for (const cKRAutoRef<cILevelInfo>& level : face.levels) total += level->GetPixelCount();
        if (!read.Need(total, "the level bytes of a face")) return false;
        if (read.skipped && !serializer->Skip(uint32_t(read.skipped))) return false;
        for (const cKRAutoRef<cILevelInfo>& level : face.levels)
            if (!serializer->ReadUint8Array(level->GetPixels(), level->GetPixelCount())) return false;
        return true;
    }
    if (!read.Need(uint64_t(count) * kMinLevelEntryBytes, "the level entries of a face")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries come smallest first: those beyond the kept levels are the dropped largest.
        cKRAutoRef<cILevelInfo>* target = i < kept ? &face.levels[kept - 1 - i] : nullptr;
        if (!read.Need(1, "a level entry")) return false;
        if (serializer->ReadBool()) {
            cKRString name;
            if (!serializer->ReadString(name)) return read.Damaged("an external level's name cannot be read");
            if (target && !LoadExternalLevel(read, name, *target)) {
                read.missingLevel = name.CStr();
                return false;
            }
            continue;
        }
        if (!read.Need(4, "an embedded level's byte count")) return false;
        const uint32_t stored = serializer->ReadUint32();
        if (!read.Need(stored, "an embedded level")) return false;
        if (!target) {
            if (stored && !serializer->Skip(stored)) return false;
            continue;
        }
        // A count that differs from the level's size: what fits is read, the rest
        // skipped, what is missing stays zero, and the stream stays in step.
        cILevelInfo* level = target->Get();
        const uint32_t taken = std::min(stored, level->GetPixelCount());
        if (!serializer->ReadUint8Array(level->GetPixels(), taken)) return false;
        std::fill(level->GetPixels() + taken, level->GetPixels() + level->GetPixelCount(), uint8_t(0));
        if (stored > taken && !serializer->Skip(stored - taken)) return false;
    }
    // Levels the record has no entry for (the largest ones) stay black.
    for (uint32_t i = 0; i < kept - std::min(count, kept); ++i)
        std::fill_n(face.levels[i]->GetPixels(), face.levels[i]->GetPixelCount(), uint8_t(0));
    return true;
}

bool cImageData::ReadFaceTail(cIKRPersistInputSerializer* serializer, sSGImageRead& read, sSGImageFace& face) {
    if (read.version >= kColourVersion) {
        if (!read.Need(4, "a face colour")) return false;
        UnpackColour(serializer->ReadUint32(), face.colour);
    } else {
        std::fill_n(face.colour, 4, 1.0f);
    }
    if (read.version >= kAmplitudeVersion) {
        if (!read.Need(4, "a face's normal-map amplitude")) return false;
        face.normalMapAmplitude = serializer->ReadFloat32();
    }
    return true;
}

bool cImageData::LoadExternalLevel(sSGImageRead& read, const cKRString& name, cKRAutoRef<cILevelInfo>& level) {
    cKRString bare;
    SGResourceKeyToName(&bare, name.CStr(), 0, nullptr);
    cKRResKey key{};
    SGResourceNameToKey(&key, bare.CStr(), 0, nullptr);
    cKRAutoRef<cILevelInfo> loaded;
    // The image's own package first: a package opened on its own is not among the
    // resource manager's segments, yet holds the levels its images name.
    cKRAutoRef<cIKRDBRecord> record;
    if (read.segment && read.segment->HasRecord(key) &&
        read.segment->OpenRecord(key, record.Receive(), kKRDBAccessRead) && record) {
        cKRAutoRef<cLevelInfo> own(new cLevelInfo);
        own->SetKey(key);
        cKRAutoRef<cKRSceneGraphResourceFactory> factory;
        factory.Adopt(cKRSceneGraphResourceFactory::Get());
        if (factory->ReadResource(own.Get(), record)) loaded = own.Get();
        read.segment->CloseRecord(record);
    }
    if (!loaded) {
        cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
        if (manager) manager->GetResource(key, cILevelInfo::kIID, loaded.ReceiveVoid(), 0, 0);
    }
    if (!loaded) return false;
    cILevelInfo* replaced = level.Get();
    // A level of another size would not fit the chain it stands in.
    if (loaded->GetWidth() != replaced->GetWidth() || loaded->GetHeight() != replaced->GetHeight() ||
        loaded->GetByteSize() != replaced->GetByteSize() || loaded->GetPixelCount() != replaced->GetByteSize()) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "image data %s: level %s is %u x %u of %u bytes, not %u x %u of %u\n",
                 read.resourceName, name.CStr(), loaded->GetWidth(), loaded->GetHeight(), loaded->GetPixelCount(),
                 replaced->GetWidth(), replaced->GetHeight(), replaced->GetByteSize());
        return false;
    }
    level = loaded;
    return true;
}

void cImageData::CopyScaled(sSGImageFace& stored, sSGImageFace& face) {
    cILevelInfo* from = stored.levels.front().Get();
    cILevelInfo* to = face.levels.front().Get();
    if (!from->GetPixelCount() || !to->GetPixelCount()) return;  // a format without pixels
    nKRGraphic4::cIPixelFormat* format = SGImagePixelFormat(mFormat);
    cKRAutoRef<nKRGraphic4::cMemoryTexture> source(new nKRGraphic4::cMemoryTexture);
    cKRAutoRef<nKRGraphic4::cMemoryTexture> destination(new nKRGraphic4::cMemoryTexture);
    source->Attach(from->GetPixels(), format, from->GetWidth(), from->GetHeight(), int32_t(from->GetPitch()));
    destination->Attach(to->GetPixels(), format, to->GetWidth(), to->GetHeight(), int32_t(to->GetPitch()));
    if (nKRGraphic4::GetSurfaceConverter()->CopyTexture(source.Get(), destination.Get())) return;
    std::fill_n(to->GetPixels(), to->GetPixelCount(), uint8_t(0));
    cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "image data %s: %u x %u level not scaled to %u x %u (format %u)\n",
                 GetName(), from->GetWidth(), from->GetHeight(), to->GetWidth(), to->GetHeight(),
                 mFormat);
}

void cImageData::MakePlaceholder(uint32_t width, uint32_t height, const char* text) {
    mFaces.clear();
    mImageName.clear();
    if (!Init(width, height, 1, kSGImageARGB32, 1.0f, 1)) return;
    cILevelInfo* level = Level(0);
    if (!level || !level->GetPixelCount()) return;
    cKRAutoRef<nKRGraphic4::cMemoryTexture> texture(new nKRGraphic4::cMemoryTexture);
    texture->Attach(level->GetPixels(), GetPixelFormat(), width, height, int32_t(level->GetPitch()));
    SGDrawMissingTextureImage(texture->GetLockableLevelSurface(0), text);
}
