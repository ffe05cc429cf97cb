/*
 * Reads and writes the records of the second image-resource family and holds the resource object
 * that wraps one pixel buffer. Reading looks at the first eight bytes to choose between a BMP
 * file, a row block and a pixel list; writing chooses by the mode passed in. The resource's Read
 * and Write hand its buffer to the same two free functions that other callers can use with a
 * buffer of their own.
 */
#include "imagecodecs/KRTovImageResource2.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRByteOrder.h"
#include "framework/log/BQDebugMessage.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "imagecodecs/KRTovBufferBlock.h"
#include "imagecodecs/KRTovImageLoader.h"
#include "framework/files/KRDBRecord.h"

#include <vector>

namespace {

constexpr const char* kLogGroup = "ImageResource";
constexpr uint32_t kBmpLockBits = 0x8040;
constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr uint32_t kBmpDataOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
constexpr uint32_t kBmpBitCount = 24;
constexpr uint32_t kLeadBytes = 8;

// Logs and returns false, so that a caller can refuse and return in one statement.
bool Refuse(const char* text, uint32_t value = 0) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "%s (%u)\n", text, value);
    return false;
}

// A BMP record from its start, through the BMP codec, into buffer.
bool ReadBmp(cIKRDBRecordStream* stream, cITovBuffer* buffer) {
    cKRAutoRef<cIKRImageReader> reader;
    if (!KRCreateInstance(cIKRImageReader::kCLSID, reader.Receive()) || !reader->AttachRecord(stream)) return false;
    std::vector<uint8_t> scratch;
    cKRAutoRef<cITovBuffer> loaded;
    // The default rules admit only plain BMPs, and the result is a 16-bit buffer whatever default
    // format the caller has. The loader makes a buffer of its own, so the pixels are then copied
    // into the one provided.
    return KRLoadTovImage(reader.Get(), sKRImageLoadRules{}, cTovBufferFormat(kTovFormatAuto16, 16),
                          loaded.Receive(), scratch) &&
           KRCopyBufferInto(buffer, loaded.Get());
}

// A 24-bit bottom-up BMP file of a 16-bit buffer.
bool WriteBmp(cIKRDBRecordStream* stream, cITovBuffer* buffer) {
    if (buffer->GetBitsPerPixel() != 16) return Refuse("BMP mode writes 16-bit buffers only", buffer->GetBitsPerPixel());
    const uint32_t width = uint32_t(buffer->GetWidth());
    const uint32_t height = uint32_t(buffer->GetHeight());
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const uint64_t rowBytes = (uint64_t(width) * 3 + 3) / 4 * 4;
    const uint64_t dataSize = rowBytes * height;
    // The size fields in the headers are 32 bits wide, so the whole file has to fit in them.
    if (dataSize + kBmpDataOffset > UINT32_MAX) return Refuse("BMP data above 4 GB", width);
    // Zero filling supplies the row padding and the header fields not set below; it also lets the
    // two 16-bit fields be written by their low byte alone.
    std::vector<uint8_t> file(size_t(kBmpDataOffset + dataSize), 0);
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    KRWriteLE32(h + 2, uint32_t(kBmpDataOffset + dataSize));
    KRWriteLE32(h + 10, kBmpDataOffset);
    uint8_t* info = h + kBmpFileHeaderSize;
    KRWriteLE32(info, kBmpInfoHeaderSize);
    KRWriteLE32(info + 4, width);
    KRWriteLE32(info + 8, height);
    info[12] = 1;
    info[14] = uint8_t(kBmpBitCount);
    KRWriteLE32(info + 20, uint32_t(dataSize));
    if (!buffer->Lock(kBmpLockBits)) return Refuse("buffer cannot be locked");
    for (uint32_t y = 0; y < height; ++y) {
        // A positive height in the header means bottom-up rows, so with a height of 3 the buffer's
        // row 0 goes to file row 2.
        uint8_t* row = h + kBmpDataOffset + size_t(height - 1 - y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t red = 0, green = 0, blue = 0;
            buffer->UnpackRGB(buffer->GetPixel(int32_t(x), int32_t(y)), &red, &green, &blue);
            row[x * 3] = blue;
            row[x * 3 + 1] = green;
            row[x * 3 + 2] = red;
        }
    }
    buffer->Unlock(kBmpLockBits);
    return stream->WriteBytes(file.data(), uint32_t(file.size()));
}

}  // namespace

bool KRReadImageRecord2(cIKRDBRecordStream* stream, const cTovBufferFormat& defaultFormat, cITovBuffer* buffer) {
    if (!stream || !buffer) return false;
    uint8_t lead[kLeadBytes];
    if (!stream->ReadBytes(lead, kLeadBytes)) return Refuse("image record shorter than 8 bytes");
    // Done once the lead has been read, so a record that is too short leaves the buffer as it was,
    // while an unknown kind leaves it shut down.
    if (buffer->IsInitialized()) buffer->Shutdown();
    if (lead[0] == 'B' && lead[1] == 'M') {
        cIKRDBRecord* record = stream->GetRecord();
        // The BMP codec needs the file from its signature on, so the lead is given back. The other
        // kinds go on from after it, with its second word passed along.
        return record && record->SeekRelative(-int32_t(kLeadBytes)) && ReadBmp(stream, buffer);
    }
    const uint32_t kind = KRReadLE32(lead);
    const uint32_t second = KRReadLE32(lead + 4);
    if (kind == kKRBlockRaw || kind == kKRBlockCompressed) return KRReadRowBlock(stream, kind, second, buffer);
    if (kind == kKRImageResource2Type) return KRReadPixelListBlock(stream, second, buffer, defaultFormat.format);
    return Refuse("unknown image record kind", kind);
}

bool KRWriteImageRecord2(cIKRDBRecordStream* stream, uint32_t mode, cITovBuffer* buffer) {
    if (!stream || !buffer || !buffer->IsInitialized()) return false;
    // An uninitialised buffer has been refused above in either mode.
    if (mode == kKRImageWriteBlock) return KRWriteRowBlock(buffer, stream, true, true);
    if (mode == kKRImageWriteBmp) return WriteBmp(stream, buffer);
    return Refuse("unknown image write mode", mode);
}

cKRTovImageResource2* cKRTovImageResource2::Create() {
    cKRAutoRef<cITovBuffer> buffer;
    // Made before the resource, so that a failure leaves nothing to delete. Its size and format
    // come later, from Read.
    if (!KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive())) return nullptr;
    auto* resource = new cKRTovImageResource2;
    resource->mBuffer = buffer;
    return resource;
}

bool cKRTovImageResource2::QueryInterface(uint32_t iid, void** out) {
    // The buffer is asked before the resource, so it wins any id both answer. The base id is kept
    // back so that the resource's identity stays its own.
    if (iid != cIKRUnknown::kIID && QueryBuffer(iid, out)) return true;
    if (iid == cIKRTovImageResource2::kIID) {
        *out = static_cast<cIKRTovImageResource2*>(this);
        AddRef();
        return true;
    }
    return cKRPersistResource::QueryInterface(iid, out);
}

bool cKRTovImageResource2::SetBuffer(cITovBuffer* buffer) {
    // Null is accepted; Read, Write and QueryBuffer then return false.
    mBuffer = buffer;
    return true;
}

bool cKRTovImageResource2::QueryBuffer(uint32_t iid, void** out) {
    *out = nullptr;
    return mBuffer && mBuffer->QueryInterface(iid, out);
}

bool cKRTovImageResource2::Read(cIKRDBRecordStream* stream, const cTovBufferFormat& defaultFormat) {
    return KRReadImageRecord2(stream, defaultFormat, mBuffer.Get());
}

bool cKRTovImageResource2::Write(cIKRDBRecordStream* stream, uint32_t mode) {
    return KRWriteImageRecord2(stream, mode, mBuffer.Get());
}
