/*
 * Moves pictures between pixel buffers and encoded data in streams, files and records. Every load
 * ends in Decode and every save in Encode; the methods around them find the source or target,
 * attach it to a new reader or writer and clean up afterwards. Both pass their pixels through
 * mWork, which is kept between calls. The resource methods at the end reuse the record path for
 * image resources.
 */
#include "imagecodecs/KRImageFactory.h"

#include "buffers2d/TovBuffer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "imagecodecs/KRTovImageResource.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"

#include <cstring>

namespace {

constexpr const char* kLogGroup = "ImageCodec";
constexpr uint32_t kDecodeLockBits = 0x8080;
constexpr uint32_t kResourceManagerServiceID = 0x056b906e;
constexpr int32_t kResourceCodec = kCodecRowPNG;
constexpr uint32_t kResourceQuality = 100;

// Logs the reason and returns false, so a caller can refuse in a single return statement.
bool Refuse(const char* text) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "%s\n", text);
    return false;
}

// The result of the creation is dropped here, so callers test the reference itself before using
// it.
cKRAutoRef<cIKRImageReader> NewReader() {
    cKRAutoRef<cIKRImageReader> reader;
    KRCreateInstance(cIKRImageReader::kCLSID, reader.Receive());
    return reader;
}

cKRAutoRef<cIKRImageWriter> NewWriter() {
    cKRAutoRef<cIKRImageWriter> writer;
    KRCreateInstance(cIKRImageWriter::kCLSID, writer.Receive());
    return writer;
}

// The resource manager, looked up on each use: it lives and dies with the framework.
cKRAutoRef<cIKRPersistResourceManager> ResourceManager() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    // Without a framework the reference stays empty, and the load or save by key fails on it.
    if (cIKRFrameWork* framework = KRGetFrameWork())
        framework->GetSystemService(kResourceManagerServiceID, cIKRPersistResourceManager::kIID,
                                    manager.ReceiveVoid());
    return manager;
}

cKRRect BoundsOf(cITovBuffer* buffer) {
    cKRRect rect{};
    if (buffer) buffer->GetRect(&rect);
    return rect;
}

// Makes the work buffer hold at least the given bytes. It never shrinks: a 100 x 100 picture at 4
// bytes a pixel leaves 40000 bytes, and a later 10 x 10 one reuses them, old pixels included. The
// limit is tested before the resize, so an oversized request allocates nothing. Growth can move
// the storage, so data() is taken afresh after each call.
bool Grow(std::vector<uint8_t>& work, uint64_t bytes) {
    if (bytes > kImageMaxPixels * 4) return Refuse("image work buffer above the pixel limit");
    if (work.size() < bytes) work.resize(size_t(bytes));
    return true;
}

// The {format code, bits per pixel} pair a buffer is made with. Automatic codes have no
// depth of their own: the buffer resolves them from the display when storage is made.
cTovBufferFormat BufferFormatOf(uint32_t code) {
    cTovBufferFormat pair(code);
    if (pair.bitsPerPixel == 0) pair.bitsPerPixel = 16;
    return pair;
}

}  // namespace

cIKRUnknown* cKRImageFactory::Create() { return static_cast<cIKRImageFactory*>(new cKRImageFactory); }

// The cast picks one base for the unknown interface, so that request yields the same pointer
// whichever interface it is made through. Other ids go to the resource factory base.
bool cKRImageFactory::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRImageFactory::kIID) {
        *out = static_cast<cIKRImageFactory*>(this);
        AddRef();
        return true;
    }
    return cKRPersistResourceFactory::QueryInterface(iid, out);
}

// Runs a whole decode of the first image: open, info, read into mWork, then set up and fill the
// buffer. The reader must already have its source. The buffer is touched only after the pixels
// were read, so a failed open, info or read leaves its old content in place. The format is the one
// wanted for the buffer, not the one of the encoded data.
bool cKRImageFactory::Decode(cIKRImageReader* reader, int32_t mode, cITovBuffer* buffer, uint32_t format) {
    if (!reader || !buffer) return false;
    int32_t count = 0;
    if (!reader->OpenByMode(mode, &count)) return false;
    bool result = false;
    // An opened run can still report no images. Then there is no info, and the method goes on to
    // Close with a false result.
    ImageInfo* info = count > 0 ? reader->GetInfo(0) : nullptr;
    if (info) {
        // The product is taken in 64 bits because it can exceed 32: 70000 x 70000 is 4900000000. A
        // negative size turns into a large unsigned one here and is refused by the sign tests
        // below.
        const uint64_t pixels = uint64_t(uint32_t(info->width)) * uint32_t(info->height);
        const uint32_t bytesPerPixel = info->rowDepth / 8;
        // Only rows of one or four bytes a pixel are accepted. A 640 x 480 image has 307200
        // pixels: with 32-bit rows it asks for 1228800 bytes and a pitch of 2560, with 8-bit rows
        // for 307200 bytes and a pitch of 640.
        if (info->width <= 0 || info->height <= 0 || pixels > kImageMaxPixels ||
            (info->rowDepth != 8 && info->rowDepth != 32)) {
            Refuse("image size or row depth out of range");
        } else if (Grow(mWork, pixels * bytesPerPixel) &&
                   reader->Read(info, mWork.data(), int32_t(uint32_t(info->width) * bytesPerPixel))) {
            // The buffer may come with storage of another size or format, so it is shut down
            // before it is set up for this image.
            if (buffer->IsInitialized()) buffer->Shutdown();
            const cTovBufferFormat pair = BufferFormatOf(format);
            if (buffer->Init(info->width, info->height, pair.format, pair.bitsPerPixel) &&
                buffer->Lock(kDecodeLockBits)) {
                // The dither state outlives the call, so its default format is set before each
                // conversion.
                mDither.defaultFormat = kTovFormatAuto;
                result = StoreImageRows(info, mWork.data(), buffer, &mDither);
                // The unlock takes the same bits as the lock and runs whether or not the
                // conversion worked.
                buffer->Unlock(kDecodeLockBits);
            }
        }
        // The info is given back while the run that made it is still open, and also when the image
        // was refused.
        reader->FreeInfo(info);
    }
    reader->Close();
    return result;
}

// The counterpart of Decode: copies the rectangle out of the buffer as 32-bit rows in mWork and
// hands them to the codec in one Write. The writer must already have its target, and the codec is
// a row of the codec table.
bool cKRImageFactory::Encode(cIKRImageWriter* writer, int32_t codec, cITovBuffer* buffer, const cKRRect* rect,
                             uint32_t quality) {
    if (!writer || !buffer || !rect) return false;
    bool result = false;
    if (writer->OpenByMode(codec, 1)) {
        // The info comes from the codec allocator, so it has to go back through CodecFree and not
        // through delete.
        auto* info = CodecAllocCleared<ImageInfo>();
        if (info) {
            cTovBufferFormat format;
            buffer->GetFormat(&format);
            // Right and bottom are exclusive: left 10, right 110, top 20, bottom 70 gives 100 x 50
            // pixels, a data size of 20000 bytes and a pitch of 400.
            info->width = rect->right - rect->left;
            info->height = rect->bottom - rect->top;
            info->rowDepth = 32;
            info->fileDepth = 32;
            info->recordSize = kImageInfoSize;
            info->version = kCodecInfoVersionFactory;
            info->quality = quality;
            info->dataSize = uint32_t(info->width) * uint32_t(info->height) * 4;
            // Only these three buffer formats carry alpha. The rows are 32 bits wide either way,
            // so alphaBits is what tells the codec whether the fourth byte means anything. An
            // A1R5G5B5 buffer reports 8 bits although it stores one, since the channels are
            // described as widened to 8 bits.
            const bool alpha = format.format == kTovFormatA1R5G5B5 || format.format == kTovFormatA4R4G4B4 ||
                               format.format == kTovFormatA8R8G8B8;
            info->alphaBits = alpha ? 8 : 0;
            info->redBits = info->greenBits = info->blueBits = 8;
            const uint64_t pixels = uint64_t(uint32_t(info->width)) * uint32_t(info->height);
            if (info->width > 0 && info->height > 0 && Grow(mWork, pixels * 4)) {
                // The work buffer can still hold an earlier picture. Clearing it keeps those
                // pixels out of the output wherever ReadBufferRect writes nothing.
                std::memset(mWork.data(), 0, size_t(pixels * 4));
                if (ReadBufferRect(buffer, rect, info, mWork.data()))
                    result = writer->Write(info, mWork.data(), info->width * 4);
            }
            CodecFree(info);
        }
    }
    writer->Close();
    return result;
}

// The holder is emptied before the creation, so callers can return at once on failure without
// leaving a stale pointer in it.
bool cKRImageFactory::NewBufferInto(cITovBuffer** holder) {
    if (!holder) return false;
    *holder = nullptr;
    return KRCreateInstance(cTovBuffer::kCLSID, holder);
}

// The reader keeps the stream and goes away on return, and its destructor closes a stream that is
// still open. A caller whose stream was accepted therefore gets it back closed, after a failed
// decode too.
bool cKRImageFactory::LoadFromStream(cIKRFile* stream, int32_t mode, cITovBuffer* buffer, uint32_t format) {
    cKRAutoRef<cIKRImageReader> reader = NewReader();
    if (!reader || !reader->SetStream(stream)) return false;
    return Decode(reader.Get(), mode, buffer, format);
}

// Creates the buffer, loads into it and, if that fails, releases it and empties the holder again.
// The other holder variants follow the same pattern.
bool cKRImageFactory::LoadFileIntoHolder(const char* path, cITovBuffer** holder, uint32_t format) {
    if (!NewBufferInto(holder)) return false;
    if (LoadFromFile(path, *holder, format)) return true;
    (*holder)->Release();
    *holder = nullptr;
    return false;
}

bool cKRImageFactory::LoadFromFile(const char* path, cITovBuffer* buffer, uint32_t format) {
    cKRAutoRef<cKRFile> file(new cKRFile(path));
    if (!file->Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return false;
    // The content is probed only when the extension names no codec. A file with a known extension
    // is opened with that codec even if its content is of another kind.
    const bool result = LoadFromStream(file.Get(), kCodecChooseByExtensionThenContent, buffer, format);
    // The reader has normally closed the file by now; this covers the case where it did not take
    // the stream.
    if (file->IsOpen()) file->Close();
    return result;
}

// Saves the whole buffer by passing its bounds to the rectangle variant, as SaveToFile, SaveToKey
// and SaveToRecord do. A null buffer is let through BoundsOf and refused in Encode.
bool cKRImageFactory::SaveToStream(cIKRFile* stream, int32_t codec, cITovBuffer* buffer, uint32_t quality) {
    const cKRRect rect = BoundsOf(buffer);
    return SaveRectToStream(stream, codec, buffer, &rect, quality);
}

// Each save gets a new writer, so no target or codec run carries over from an earlier one.
bool cKRImageFactory::SaveRectToStream(cIKRFile* stream, int32_t codec, cITovBuffer* buffer, const cKRRect* rect,
                                       uint32_t quality) {
    cKRAutoRef<cIKRImageWriter> writer = NewWriter();
    if (!writer || !writer->SetStream(stream)) return false;
    return Encode(writer.Get(), codec, buffer, rect, quality);
}

bool cKRImageFactory::SaveToFile(const char* path, cITovBuffer* buffer, uint32_t quality) {
    const cKRRect rect = BoundsOf(buffer);
    return SaveRectToFile(path, buffer, &rect, quality);
}

bool cKRImageFactory::SaveRectToFile(const char* path, cITovBuffer* buffer, const cKRRect* rect, uint32_t quality) {
    if (!path) return false;
    // The codec follows the picture's own name; the bytes go to a temporary file first
    // and replace an existing picture only once they are complete.
    cKRPath split(path);
    // The codec is settled before a file is created, so an unknown extension leaves nothing on
    // disk.
    const int32_t row = FindCodecByExtension(split.GetExtension().CStr(), nullptr);
    if (row == 0) return Refuse("no image codec for the file's extension");
    const cKRString target(path);
    cKRAutoRef<cKRFile> file(new cKRFile);
    if (!KRCreateReplacementFile(target, *file)) return false;
    bool result = SaveRectToStream(file.Get(), row, buffer, rect, quality);
    // The file is closed before it replaces the target, and a failed close counts as a failed
    // save. Close stands first in the expression so that it runs even when the result is already
    // false.
    if (file->IsOpen()) result = file->Close() && result;
    if (result) result = KRReplaceFile(*file->GetPath(), target);
    // A failure at any step after the creation removes the temporary file.
    if (!result) file->Remove();
    return result;
}

bool cKRImageFactory::LoadStreamIntoHolder(cIKRFile* stream, int32_t mode, cITovBuffer** holder, uint32_t format) {
    if (!NewBufferInto(holder)) return false;
    if (LoadFromStream(stream, mode, *holder, format)) return true;
    (*holder)->Release();
    *holder = nullptr;
    return false;
}

// The resource manager turns the key into an open record, which is then read through its stream
// interface. The false passed to the manager is true in SaveRectToKey, which writes.
bool cKRImageFactory::LoadFromKey(const cKRResKey& key, int32_t mode, cITovBuffer* buffer, uint32_t format) {
    cKRAutoRef<cIKRPersistResourceManager> manager = ResourceManager();
    cIKRDBRecord* record = nullptr;
    if (!manager || !manager->OpenRecordForKey(key, &record, false) || !record) return false;
    cKRAutoRef<cIKRDBRecordStream> stream;
    bool result = false;
    if (record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid()))
        result = LoadFromRecord(stream.Get(), mode, buffer, format);
    // The stream reference is dropped before the record is closed, so it does not outlive the open
    // record. The record is closed on every path that opened it, including a refused stream
    // interface.
    stream.Reset();
    manager->CloseRecordAndRelease(record);
    return result;
}

bool cKRImageFactory::LoadKeyIntoHolder(const cKRResKey& key, int32_t mode, cITovBuffer** holder, uint32_t format) {
    if (!NewBufferInto(holder)) return false;
    if (LoadFromKey(key, mode, *holder, format)) return true;
    (*holder)->Release();
    *holder = nullptr;
    return false;
}

// The reader wraps the record in an adaptor with a file view, so Decode works the same for records
// and streams.
bool cKRImageFactory::LoadFromRecord(cIKRDBRecordStream* record, int32_t mode, cITovBuffer* buffer,
                                     uint32_t format) {
    cKRAutoRef<cIKRImageReader> reader = NewReader();
    if (!reader || !reader->AttachRecord(record)) return false;
    return Decode(reader.Get(), mode, buffer, format);
}

bool cKRImageFactory::LoadRecordIntoHolder(cIKRDBRecordStream* record, int32_t mode, cITovBuffer** holder,
                                           uint32_t format) {
    if (!NewBufferInto(holder)) return false;
    if (LoadFromRecord(record, mode, *holder, format)) return true;
    (*holder)->Release();
    *holder = nullptr;
    return false;
}

bool cKRImageFactory::SaveToKey(const cKRResKey& key, cIKRDBSegment* segment, int32_t codec, cITovBuffer* buffer,
                                uint32_t quality) {
    const cKRRect rect = BoundsOf(buffer);
    return SaveRectToKey(key, segment, codec, buffer, &rect, quality);
}

// A given segment receives the record directly; with a null segment the resource manager opens the
// record for the key. Either way the pixels go through SaveRectToRecord.
bool cKRImageFactory::SaveRectToKey(const cKRResKey& key, cIKRDBSegment* segment, int32_t codec,
                                    cITovBuffer* buffer, const cKRRect* rect, uint32_t quality) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    cIKRDBRecord* record = nullptr;
    if (segment) {
        if (!segment->OpenRecord(key, &record, kKRDBAccessWrite) || !record) return false;
    } else {
        manager = ResourceManager();
        if (!manager || !manager->OpenRecordForKey(key, &record, true) || !record) return false;
    }
    cKRAutoRef<cIKRDBRecordStream> stream;
    bool result = false;
    if (record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid()))
        result = SaveRectToRecord(stream.Get(), codec, buffer, rect, quality);
    stream.Reset();
    // The record is closed by whoever opened it. The segment's close leaves the reference to be
    // released here, while the manager's call does both.
    if (segment) {
        segment->CloseRecord(record);
        record->Release();
    } else {
        manager->CloseRecordAndRelease(record);
    }
    return result;
}

bool cKRImageFactory::SaveToRecord(cIKRDBRecordStream* record, int32_t codec, cITovBuffer* buffer,
                                   uint32_t quality) {
    const cKRRect rect = BoundsOf(buffer);
    return SaveRectToRecord(record, codec, buffer, &rect, quality);
}

bool cKRImageFactory::SaveRectToRecord(cIKRDBRecordStream* record, int32_t codec, cITovBuffer* buffer,
                                       const cKRRect* rect, uint32_t quality) {
    cKRAutoRef<cIKRImageWriter> writer = NewWriter();
    if (!writer || !writer->AttachRecord(record)) return false;
    return Encode(writer.Get(), codec, buffer, rect, quality);
}

bool cKRImageFactory::CreateImageResource(uint32_t type, uint32_t iid, void** out, uint32_t format) {
    *out = nullptr;
    if (type != kKRImageResourceType) return false;
    cKRTovImageResource* resource = cKRTovImageResource::Create(cTovBufferFormat(format));
    if (!resource) return false;
    // The temporary reference keeps the resource alive during the query. On success the caller's
    // reference remains after the Release; on a refusal the Release drops the last one and the
    // resource goes away.
    resource->AddRef();
    const bool ok = resource->QueryInterface(iid, out);
    resource->Release();
    return ok;
}

// The upper half of value1 is masked off: 0x00020015 gives the format code 0x0015. The second
// value is ignored.
bool cKRImageFactory::CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t value1, uint32_t) {
    return CreateImageResource(type, iid, out, value1 & 0xFFFF);
}

bool cKRImageFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    return CreateImageResource(type, iid, out, kTovFormatAuto);
}

// Fills the buffer the resource already has, in the resource's own format, instead of giving it a
// new one. A resource without a buffer fails in Decode, which refuses null.
bool cKRImageFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    if (!resource || resource->GetType() != kKRImageResourceType) return false;
    cKRAutoRef<cIKRTovImageResource> image;
    if (!resource->QueryInterface(cIKRTovImageResource::kIID, image.ReceiveVoid())) return false;
    cKRAutoRef<cITovBuffer> buffer(image->GetBuffer());
    if (buffer) buffer->Release();  // the auto reference took its own
    return LoadFromRecord(stream, kCodecChooseByContent, buffer.Get(), image->GetFormat().format);
}

// Writes with a fixed codec and quality, whatever codec the picture was read with: a resource
// loaded from another image format is stored as PNG.
bool cKRImageFactory::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    if (!resource || resource->GetType() != kKRImageResourceType) return false;
    cKRAutoRef<cIKRTovImageResource> image;
    if (!resource->QueryInterface(cIKRTovImageResource::kIID, image.ReceiveVoid())) return false;
    cKRAutoRef<cITovBuffer> buffer(image->GetBuffer());
    // Balances the reference GetBuffer handed out, as in DoReadResource.
    if (buffer) buffer->Release();
    return SaveToRecord(stream, kResourceCodec, buffer.Get(), kResourceQuality);
}
