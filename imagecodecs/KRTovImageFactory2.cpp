/*
 * Reads and writes the second family of image resources, whose pictures can also be saved. Files
 * and module bitmaps are first wrapped as records, so every load into a new buffer ends in
 * ReadInto, while resources read and write themselves. Writing uses the top entry of a stack of
 * write modes, which callers push and pop around their saves. The factory lock protects that
 * stack, and its bottom entry stays in place.
 */
#include "imagecodecs/KRTovImageFactory2.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/threads/KRAutoLock.h"
#include "imagecodecs/KRTovImageResource2.h"
#include "resdb/segments/KRDBSegmentDirectoryFilesRecord.h"

namespace {

// A directory-file record of path, opened for one access, without a segment; null when
// it cannot be opened.
cKRAutoRef<cKRDBSegmentDirectoryFilesRecord> OpenFileRecord(const char* path, uint32_t access) {
    cKRAutoRef<cKRDBSegmentDirectoryFilesRecord> record(new cKRDBSegmentDirectoryFilesRecord(nullptr));
    // A null path or a failed open empties the reference, which callers test as their sign of
    // failure.
    if (!path || !record->OpenFile(cKRResKey(), cKRString(path), access)) record.Reset();
    return record;
}

}  // namespace

// The stack starts with one entry, which PopWriteMode refuses to remove, so a default mode remains
// in force.
cKRTovImageFactory2::cKRTovImageFactory2() : mWriteModes{kKRImageWriteBlock} {}

cIKRUnknown* cKRTovImageFactory2::Create() { return static_cast<cIKRTovImageFactory2*>(new cKRTovImageFactory2); }

bool cKRTovImageFactory2::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRTovImageFactory2::kIID) {
        *out = static_cast<cIKRTovImageFactory2*>(this);
        AddRef();
        return true;
    }
    return cKRPersistResourceFactory::QueryInterface(iid, out);
}

// Shared end of the loading paths. The holder is set only after the whole picture has been read;
// on a failed read the new buffer is freed with its automatic reference.
bool cKRTovImageFactory2::ReadInto(cIKRDBRecordStream* stream, const cTovBufferFormat& format, cITovBuffer** holder) {
    if (holder) *holder = nullptr;
    if (!holder || !stream) return false;
    cKRAutoRef<cITovBuffer> buffer;
    if (!KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive())) return false;
    if (!KRReadImageRecord2(stream, format, buffer.Get())) return false;
    *holder = buffer.Detach();
    return true;
}

bool cKRTovImageFactory2::LoadFile(const char* path, cITovBuffer** holder, const cTovBufferFormat& format) {
    if (holder) *holder = nullptr;
    cKRAutoRef<cKRDBSegmentDirectoryFilesRecord> record = OpenFileRecord(path, kKRDBFileAccessRead);
    if (!record) return false;
    const bool ok = ReadInto(record.Get(), format, holder);
    // A file opened for reading has nothing to commit, so it is ended this way after a good read
    // as well.
    record->AbortFile();
    return ok;
}

bool cKRTovImageFactory2::SaveFile(const char* path, cITovBuffer* buffer) {
    cKRAutoRef<cKRDBSegmentDirectoryFilesRecord> record = OpenFileRecord(path, kKRDBFileAccessCreate);
    if (!record) return false;
    // The commit runs only if the picture was written in full. A failed write or a failed commit
    // falls through to AbortFile, and the save reports false.
    if (KRWriteImageRecord2(record.Get(), GetWriteMode(), buffer) && record->CommitFile()) return true;
    record->AbortFile();
    return false;
}

// Takes the bitmap from the given module and decodes it into the default format; the other
// overload searches the program's own module and uses the caller's format.
bool cKRTovImageFactory2::LoadModuleBitmap(KRModuleHandle module, uint32_t id, cITovBuffer** holder) {
    if (holder) *holder = nullptr;
    std::vector<uint8_t> bytes;
    if (!KRFindModuleBitmap(module, id, &bytes)) return false;
    cKRAutoRef<cKRModuleBitmapRecord> record(cKRModuleBitmapRecord::Create(std::move(bytes)));
    record->Release();  // the auto reference holds the record
    return ReadInto(record.Get(), mDefaultFormat, holder);
}

bool cKRTovImageFactory2::LoadModuleBitmap(uint32_t id, cITovBuffer** holder, const cTovBufferFormat& format) {
    if (holder) *holder = nullptr;
    std::vector<uint8_t> bytes;
    if (!KRFindModuleBitmap(kKRProgramModule, id, &bytes)) return false;
    cKRAutoRef<cKRModuleBitmapRecord> record(cKRModuleBitmapRecord::Create(std::move(bytes)));
    // Create returned a counted record and the automatic reference added its own count, so the
    // first one is given back here.
    record->Release();
    return ReadInto(record.Get(), format, holder);
}

bool cKRTovImageFactory2::ReadFromStream(cITovBuffer** holder, cIKRDBRecordStream* stream) {
    return ReadInto(stream, mDefaultFormat, holder);
}

bool cKRTovImageFactory2::WriteToStream(cITovBuffer* buffer, cIKRDBRecordStream* stream) {
    return KRWriteImageRecord2(stream, GetWriteMode(), buffer);
}

void cKRTovImageFactory2::PushWriteMode(uint32_t mode) {
    // The stack belongs to the factory, not to a thread: a pushed mode also applies to saves made
    // from other threads until it is popped.
    cKRAutoLock lock(FactoryLock());
    mWriteModes.push_back(mode);
}

bool cKRTovImageFactory2::PopWriteMode() {
    cKRAutoLock lock(FactoryLock());
    // After one push the stack holds two entries: the first pop succeeds, the second returns false
    // and keeps the initial mode.
    if (mWriteModes.size() <= 1) return false;
    mWriteModes.pop_back();
    return true;
}

uint32_t cKRTovImageFactory2::GetWriteMode() {
    cKRAutoLock lock(FactoryLock());
    // The mode is copied out under the lock, so a write already started keeps its mode when
    // another one is pushed.
    return mWriteModes.empty() ? kKRImageWriteBlock : mWriteModes.back();
}

bool cKRTovImageFactory2::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    *out = nullptr;
    if (type != kKRImageResource2Type) return false;
    cKRTovImageResource2* resource = cKRTovImageResource2::Create();
    if (!resource) return false;
    // Held during the query, so a resource that does not offer iid is let go by the Release below
    // instead of being left behind.
    resource->AddRef();
    const bool ok = resource->QueryInterface(iid, out);
    resource->Release();
    return ok;
}

bool cKRTovImageFactory2::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    if (!resource || resource->GetType() != kKRImageResource2Type) return false;
    cKRAutoRef<cIKRTovImageResource2> image;
    if (!resource->QueryInterface(cIKRTovImageResource2::kIID, image.ReceiveVoid())) return false;
    // The resource does its own reading; the factory adds the default format. The type test above
    // comes first, so resources of other families are turned away before the query.
    return image->Read(stream, mDefaultFormat);
}

bool cKRTovImageFactory2::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    if (!resource || resource->GetType() != kKRImageResource2Type) return false;
    cKRAutoRef<cIKRTovImageResource2> image;
    if (!resource->QueryInterface(cIKRTovImageResource2::kIID, image.ReceiveVoid())) return false;
    // The mode is taken at the moment of writing, so a mode pushed after the resource was created
    // still applies.
    return image->Write(stream, GetWriteMode());
}
