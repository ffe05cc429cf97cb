/*
 * Encodes images through one row of the shared codec table. A stream or record is attached first,
 * an open method picks the row, Write passes images to the codec, and Close ends the run. The
 * table holds one current codec for all its users, so Write and Close take the table lock and
 * select this run's row again before calling it. mOpen guards the order: opening twice, or writing
 * or closing while not open, returns false.
 */
#include "imagecodecs/KRImageWriter.h"

#include "framework/threads/KRAutoLock.h"

cIKRUnknown* cKRImageWriter::Create() { return static_cast<cIKRImageWriter*>(new cKRImageWriter); }

// The last reference closes an attached stream that is still open.
cKRImageWriter::~cKRImageWriter() {
    Close();
    CloseAttachedStream();
}

bool cKRImageWriter::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRImageWriter::kIID) {
        *out = static_cast<cIKRImageWriter*>(this);
        AddRef();
        return true;
    }
    *out = nullptr;
    return false;
}

// Ends a run in progress before the stream changes, so the codec finishes on the stream it was
// opened with.
bool cKRImageWriter::SetStream(cIKRFile* stream) {
    Close();
    return KeepStream(stream, kKRFileAccessWrite);
}

bool cKRImageWriter::OpenRow(int32_t row, uint32_t mode) {
    cKRAutoLock lock(CodecTableLock());
    SelectCodec(row);
    mRow = CurrentCodec();
    mHandle = nullptr;
    mOpen = CodecOpenWrite(&mHandle, Source(), 0, mode) != 0;
    return mOpen;
}

bool cKRImageWriter::OpenByExtension(const char* extension, uint32_t mode) {
    if (mOpen || !Source()) return false;
    cKRAutoLock lock(CodecTableLock());
    // Row 0 stands for "not found". The table lock is held from the search through the opening;
    // OpenRow takes it again, so it must be re-entrant.
    const int32_t row = FindCodecByExtension(extension, nullptr);
    return row != 0 && OpenRow(row, mode);
}

bool cKRImageWriter::OpenByMode(int32_t codec, uint32_t mode) {
    if (mOpen || !Source() || codec == kCodecChooseByContent) return false;
    int32_t row = codec;
    if (codec == kCodecChooseByExtension || codec == kCodecChooseByExtensionThenContent) {
        const std::string extension = SourceExtension();
        row = extension.empty() ? 0 : FindCodecByExtension(extension.c_str(), nullptr);
        if (row == 0) return false;
    }
    return OpenRow(row, mode);
}

bool cKRImageWriter::Write(ImageInfo* info, const uint8_t* pixels, int32_t pitch) {
    if (!mOpen || !info) return false;
    cKRAutoLock lock(CodecTableLock());
    SelectCodec(mRow);
    // The JPEG codec uses the info's quality only when asked to.
    if (mRow == kCodecRowJPEG) info->packed = 1;
    return CodecWrite(mHandle, info, pixels, pitch) != 0;
}

bool cKRImageWriter::Close() {
    if (!mOpen) return false;
    bool result = true;
    // A codec may open without giving a handle; there is then nothing to close and the result
    // stays true.
    if (mHandle) {
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(mRow);
        result = CodecCloseWrite(mHandle) != 0;
    }
    mHandle = nullptr;
    mRow = 0;
    mOpen = false;
    return result;
}
