/*
 * Loads pictures from files, the program's bitmaps and records into pixel buffers, and creates the
 * image resources that hold them. The picture loaders share one path: a new reader is attached to
 * a source, and KRLoadTovImage decodes from it into a new buffer. That path uses the common
 * scratch rows, so each caller takes the factory lock first. Stored blocks take another route,
 * through the block functions, and touch no scratch rows.
 */
#include "imagecodecs/KRTovImageFactory.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRByteOrder.h"
#include "framework/files/KRFile.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/threads/KRAutoLock.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "imagecodecs/KRModuleBitmapRecord.h"
#include "imagecodecs/KRTovBufferBlock.h"
#include "imagecodecs/KRTovImageResource.h"
#include "framework/files/KRDBRecord.h"

#include <cstring>

namespace {

constexpr const char* kLogGroup = "ImageResource";
constexpr uint32_t kModuleBitmapBits = 24;

// Logs the reason and returns false, so that a caller can refuse and return in one statement.
bool Refuse(const char* text, uint32_t value = 0) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "%s (%u)\n", text, value);
    return false;
}

// The reference is empty when the class cannot be created; callers test it before use.
cKRAutoRef<cIKRImageReader> NewReader() {
    cKRAutoRef<cIKRImageReader> reader;
    KRCreateInstance(cIKRImageReader::kCLSID, reader.Receive());
    return reader;
}

}  // namespace

const sKRImageLoadRules& cKRTovImageFactory::LoadRules() {
    static const sKRImageLoadRules sRules{true, true, true, true};
    return sRules;
}

cIKRUnknown* cKRTovImageFactory::Create() { return static_cast<cIKRTovImageFactory*>(new cKRTovImageFactory); }

bool cKRTovImageFactory::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRTovImageFactory::kIID) {
        *out = static_cast<cIKRTovImageFactory*>(this);
        AddRef();
        return true;
    }
    return cKRPersistResourceFactory::QueryInterface(iid, out);
}

bool cKRTovImageFactory::LoadFile(const char* path, cITovBuffer** holder, const cTovBufferFormat& format) {
    // Cleared before any check, so the holder never keeps an old pointer after a failed load.
    if (holder) *holder = nullptr;
    if (!path || !holder) return false;
    cKRAutoLock lock(FactoryLock());
    cKRAutoRef<cKRFile> file(new cKRFile(path));
    if (!file->Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return false;
    cKRAutoRef<cIKRImageReader> reader = NewReader();
    const bool ok = reader && reader->SetStream(file.Get()) &&
                    KRLoadTovImage(reader.Get(), LoadRules(), format, holder, mScratch);
    // Closed here on success and failure alike; the test skips a file that is no longer open.
    if (file->IsOpen()) file->Close();
    return ok;
}

bool cKRTovImageFactory::LoadModuleBitmap(uint32_t id, cITovBuffer** holder, const cTovBufferFormat& format) {
    if (holder) *holder = nullptr;
    if (!holder) return false;
    std::vector<uint8_t> bytes;
    if (!KRFindModuleBitmap(kKRProgramModule, id, &bytes)) return Refuse("the program has no bitmap", id);
    // Only 24-bit bitmaps into 16-bit buffers, as the system's bitmap loader gives them.
    if (bytes.size() < 16 || KRReadLE16(bytes.data() + 14) != kModuleBitmapBits)
        return Refuse("module bitmap is not 24-bit", id);
    // A depth of 0 in the pair means 16, so such a format passes the next test.
    const uint32_t bits = format.bitsPerPixel ? format.bitsPerPixel : 16;
    if (bits != 16) return Refuse("module bitmaps load into 16-bit buffers only", bits);
    cKRAutoLock lock(FactoryLock());
    cKRAutoRef<cKRModuleBitmapRecord> record(cKRModuleBitmapRecord::Create(std::move(bytes)));
    record->Release();  // the auto reference holds the record
    // Declared after the record, so the reader lets go of it before the record's own reference
    // ends.
    cKRAutoRef<cIKRImageReader> reader = NewReader();
    // Default load rules are used here, not the set from LoadRules that files and records get.
    return reader && reader->AttachRecord(record.Get()) &&
           KRLoadTovImage(reader.Get(), sKRImageLoadRules{}, format, holder, mScratch);
}

bool cKRTovImageFactory::ReadBlock(cITovBuffer** holder, cIKRDBRecordStream* stream) {
    if (holder) *holder = nullptr;
    if (!holder || !stream) return false;
    uint32_t kind = 0;
    if (!stream->ReadUint32(kind)) return Refuse("block kind cut short");
    cKRAutoRef<cITovBuffer> buffer;
    if (!KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive())) return Refuse("no pixel buffer class");
    bool ok = false;
    if (kind == kKRBlockRaw || kind == kKRBlockCompressed) {
        uint32_t size = 0;
        ok = stream->ReadUint32(size) && KRReadRowBlock(stream, kind, size, buffer.Get());
    } else if (kind == kKRImageResourceType) {
        // The second number of a pixel list is its width, where the row blocks have a byte size;
        // the height follows and is read by the block function.
        uint32_t width = 0;
        ok = stream->ReadUint32(width) && KRReadPixelListBlock(stream, width, buffer.Get(), kTovFormatAuto16);
    } else {
        return Refuse("unknown block kind", kind);
    }
    // Detach passes the buffer's reference to the caller. On failure the automatic reference frees
    // the buffer and the holder stays null.
    if (ok) *holder = buffer.Detach();
    return ok;
}

bool cKRTovImageFactory::WriteBlock(cITovBuffer* buffer, cIKRDBRecordStream* stream, bool compress) {
    return KRWriteRowBlock(buffer, stream, compress, false);
}

bool cKRTovImageFactory::MakeResource(uint32_t type, uint32_t iid, void** out, const cTovBufferFormat& format) {
    *out = nullptr;
    if (type != kKRImageResourceType) return false;
    cKRTovImageResource* resource = cKRTovImageResource::Create(format);
    if (!resource) return false;
    // A temporary reference keeps the resource alive during the query. After Release, the
    // reference handed out through out remains; if the query failed, this was the last one held
    // here.
    resource->AddRef();
    const bool ok = resource->QueryInterface(iid, out);
    resource->Release();
    return ok;
}

bool cKRTovImageFactory::CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t value1, uint32_t) {
    // A value1 of 0x00010000 has a low half of 0 and therefore gives mDefaultFormat; the upper
    // half is ignored.
    const uint32_t code = value1 & 0xFFFF;
    return MakeResource(type, iid, out, code ? cTovBufferFormat(code) : mDefaultFormat);
}

bool cKRTovImageFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    return MakeResource(type, iid, out, mDefaultFormat);
}

bool cKRTovImageFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    if (!resource || !stream || resource->GetType() != kKRImageResourceType) return false;
    cKRAutoRef<cIKRTovImageResource> image;
    if (!resource->QueryInterface(cIKRTovImageResource::kIID, image.ReceiveVoid())) return false;
    cKRAutoRef<cITovBuffer> target(image->GetBuffer());
    if (target) target->Release();  // the auto reference took its own
    if (!target) return Refuse("image resource has no buffer");
    cKRAutoLock lock(FactoryLock());
    cKRAutoRef<cIKRImageReader> reader = NewReader();
    // The picture is decoded into a separate buffer and copied over afterwards, so a failed decode
    // leaves the resource's buffer as it was. The resource also keeps the same buffer object, so
    // pointers to it stay valid.
    cKRAutoRef<cITovBuffer> loaded;
    if (!reader || !reader->AttachRecord(stream) ||
        !KRLoadTovImage(reader.Get(), LoadRules(), image->GetFormat(), loaded.Receive(), mScratch))
        return false;
    return KRCopyBufferInto(target.Get(), loaded.Get());
}
