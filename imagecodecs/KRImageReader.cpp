/*
 * Drives one decoding run: attach a source, open, get an info, read, close. The codec functions
 * act on a current codec that all runs share, so opening, info, read and close each take the table
 * lock and select this reader's row before calling them. The row, the handle and the open flag
 * carry the run from step to step, and a second open is refused until Close.
 */
#include "imagecodecs/KRImageReader.h"

#include "framework/threads/KRAutoLock.h"

cIKRUnknown* cKRImageReader::Create() { return static_cast<cIKRImageReader*>(new cKRImageReader); }

// The last reference closes an attached stream that is still open.
cKRImageReader::~cKRImageReader() {
    // The codec run ends first, while the stream behind its handle is still open.
    Close();
    CloseAttachedStream();
}

bool cKRImageReader::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRImageReader::kIID) {
        *out = static_cast<cIKRImageReader*>(this);
        AddRef();
        return true;
    }
    *out = nullptr;
    return false;
}

bool cKRImageReader::SetStream(cIKRFile* stream) {
    // A run that is still open works on the old stream, so it ends before that stream is let go.
    Close();
    return KeepStream(stream, kKRFileAccessRead);
}

bool cKRImageReader::OpenRow(int32_t row, int32_t* imageCount) {
    // OpenByExtension already holds this lock when it calls here, so the lock must allow nested
    // locking by one thread.
    cKRAutoLock lock(CodecTableLock());
    SelectCodec(row);
    mRow = CurrentCodec();
    mHandle = nullptr;
    const int32_t count = CodecOpen(&mHandle, Source(), 0, 1);
    if (imageCount) *imageCount = count;
    // The run counts as open even with no images or a null handle. Callers judge by the count, and
    // Close skips the codec when there is no handle.
    mOpen = true;
    return true;
}

bool cKRImageReader::OpenByExtension(const char* extension, int32_t* imageCount) {
    if (mOpen || !Source()) return false;
    cKRAutoLock lock(CodecTableLock());
    const int32_t row = FindCodecByExtension(extension, nullptr);
    return row != 0 && OpenRow(row, imageCount);
}

bool cKRImageReader::OpenByMode(int32_t mode, int32_t* imageCount) {
    if (mOpen || !Source()) return false;
    int32_t row = mode;
    if (mode == kCodecChooseByExtension || mode == kCodecChooseByExtensionThenContent) {
        const std::string extension = SourceExtension();
        // Row 0 means no codec. With the extension-only mode that ends the open; with the mode
        // that continues by content, the source is probed next.
        row = extension.empty() ? 0 : FindCodecByExtension(extension.c_str(), nullptr);
        if (row == 0 && mode == kCodecChooseByExtension) return false;
    }
    if (mode == kCodecChooseByContent || (mode == kCodecChooseByExtensionThenContent && row == 0)) {
        row = FindCodecByContent(Source());
        if (row == 0) return false;
    }
    return OpenRow(row, imageCount);
}

ImageInfo* cKRImageReader::GetInfo(int32_t index) {
    if (!mOpen) return nullptr;
    cKRAutoLock lock(CodecTableLock());
    SelectCodec(mRow);
    return CodecGetInfo(mHandle, index);
}

bool cKRImageReader::Read(ImageInfo* info, uint8_t* pixels, int32_t pitch) {
    if (!mOpen) return false;
    cKRAutoLock lock(CodecTableLock());
    SelectCodec(mRow);
    return CodecRead(mHandle, info, pixels, pitch) != 0;
}

bool cKRImageReader::Close() {
    if (!mOpen) return false;
    bool result = true;
    if (mHandle) {
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(mRow);
        result = CodecClose(mHandle) != 0;
    }
    mHandle = nullptr;
    mRow = 0;
    mOpen = false;
    return result;
}
