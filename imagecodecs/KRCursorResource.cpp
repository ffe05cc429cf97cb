/*
 * Decodes the first image of a cursor or icon file into a cursor object. KRReadCursorRecord does
 * the work, and both the resource and the factory delegate to it. It depends on the stream
 * position: ReadEntry leaves the stream at the image data, the information header is skipped, and
 * then the palette, the XOR plane and the AND plane follow in that order. The planes become either
 * a system handle or pixels in a 16-bit picture.
 */
#include "imagecodecs/KRCursorResource.h"

#include "imagecodecs/ImageRefusal.h"
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "framework/com/KRCOM.h"
#include "framework/input/IBQCursor.h"
#include "framework/log/BQDebugMessage.h"
#include "platform/Cursor.h"
#include "framework/files/KRDBRecord.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

constexpr const char* kLogGroup = "CursorResource";
constexpr uint16_t kTypeIcon = 1;
constexpr uint16_t kTypeCursor = 2;
constexpr uint32_t kDecodedSize = 32;
constexpr uint32_t kDecodedColours = 2;
constexpr uint32_t kMaskBytes = kDecodedSize * kDecodedSize / 8;  // one 1-bit plane
constexpr uint32_t kPaletteBytes = kDecodedColours * 4;
constexpr uint32_t kPixelLockBits = 0x8080;

// Moves forward from the current position, and fails rather than pass the record's end. Landing
// exactly on the end is allowed.
bool Skip(cIKRDBRecordStream* stream, uint32_t bytes) {
    cIKRDBRecord* record = stream->GetRecord();
    // The sum is 64-bit so that a huge byte count cannot wrap round and pass the test.
    return record && uint64_t(record->GetPosition()) + bytes <= record->GetSize() &&
           record->SeekAbsolute(record->GetPosition() + bytes);
}

// The file's first directory entry.
struct sCursorEntry {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t colours = 0;
    uint32_t hotSpotX = 0;
    uint32_t hotSpotY = 0;
    uint32_t byteCount = 0;
    uint32_t dataOffset = 0;
};

// On success the stream stands at the image data. Further directory entries are left unread,
// whatever the count says.
bool ReadEntry(cIKRDBRecordStream* stream, sCursorEntry* e) {
    uint16_t reserved = 0, type = 0, count = 0;
    if (!stream->ReadUint16(reserved) || !stream->ReadUint16(type) || !stream->ReadUint16(count))
        return ImageRefuse(kLogGroup, "cursor header cut short");
    if (reserved != 0) return ImageRefuse(kLogGroup, "cursor header reserved word is %u, not 0", reserved);
    if (type != kTypeCursor && type != kTypeIcon) return ImageRefuse(kLogGroup, "cursor file type %u is neither 1 nor 2", type);
    if (count == 0) return ImageRefuse(kLogGroup, "cursor file holds no image");
    uint8_t size[4];
    uint16_t x = 0, y = 0;
    if (!stream->ReadUint8Array(size, 4) || !stream->ReadUint16(x) || !stream->ReadUint16(y) ||
        !stream->ReadUint32(e->byteCount) || !stream->ReadUint32(e->dataOffset))
        return ImageRefuse(kLogGroup, "cursor entry cut short");
    e->width = size[0];
    e->height = size[1];
    e->colours = size[2];
    // Icons keep planes and depth where cursors keep the hot spot.
    if (type == kTypeCursor) {
        // A hot spot outside the image falls back to 0 on that axis alone: x = 40 in a 32-pixel
        // image becomes 0, while a valid y is kept.
        e->hotSpotX = x < e->width ? x : 0;
        e->hotSpotY = y < e->height ? y : 0;
    }
    cIKRDBRecord* record = stream->GetRecord();
    // The offset counts from the record's start. One equal to the size passes here, and the later
    // reads then fail.
    if (!record || e->dataOffset > record->GetSize())
        return ImageRefuse(kLogGroup, "cursor data offset %u is past the record's end", e->dataOffset);
    // ImageRefuse returns false, so it both logs and supplies the result when the seek fails.
    return record->SeekAbsolute(e->dataOffset) || ImageRefuse(kLogGroup, "cursor data offset %u cannot be reached", e->dataOffset);
}

// A 16-bit picture of the entry's size with magenta as colour key; null for an empty size.
cKRAutoRef<cITovBuffer> NewPicture(const sCursorEntry& e) {
    cKRAutoRef<cITovBuffer> buffer;
    // The tests run in order, so Init is reached only with a created buffer. If Init fails, the
    // reset below drops that buffer and callers see null.
    if (e.width == 0 || e.height == 0 || !KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()) ||
        !buffer->Init(int32_t(e.width), int32_t(e.height), kTovFormatAuto16, 16)) {
        buffer.Reset();
        return buffer;
    }
    // Packed by the buffer itself after Init, so the key has the same pixel form as the colours
    // PaintPicture writes.
    buffer->SetColorKey(buffer->PackRGB(255, 0, 255));
    return buffer;
}

// A 1-bit plane of 32 rows turned top-down.
std::vector<uint8_t> TopDown(const uint8_t* plane) {
    const uint32_t rowBytes = kDecodedSize / 8;
    std::vector<uint8_t> rows(kMaskBytes);
    for (uint32_t y = 0; y < kDecodedSize; ++y)
        std::copy_n(plane + (kDecodedSize - 1 - y) * rowBytes, rowBytes, rows.begin() + y * rowBytes);
    return rows;
}

// Expects the stream at the palette, which it skips because the handle is made from the masks
// alone.
bool MakeSystemCursor(cIBQCursor* cursor, const sCursorEntry& e, cIKRDBRecordStream* stream) {
    uint8_t planes[2 * kMaskBytes];
    if (!Skip(stream, kPaletteBytes) || !stream->ReadBytes(planes, sizeof planes))
        return ImageRefuse(kLogGroup, "cursor masks cut short");
    // The AND plane is stored second but passed first, ahead of the XOR plane.
    const platform::CursorHandle handle =
        platform::CreateCursor(int32_t(e.hotSpotX), int32_t(e.hotSpotY), int32_t(kDecodedSize), int32_t(kDecodedSize),
                               TopDown(planes + kMaskBytes), TopDown(planes));
    if (!handle) return ImageRefuse(kLogGroup, "the system made no cursor");
    cursor->SetHandle(handle);
    return true;
}

// Needs a 32 x 32 buffer with its colour key already set, since masked pixels are written as that
// key.
void PaintPicture(cITovBuffer* buffer, const uint8_t* palette, const uint8_t* planes) {
    // Palette entries are blue, green, red and an unused fourth byte, hence the descending
    // indices.
    const uint32_t colours[2] = {buffer->PackRGB(palette[2], palette[1], palette[0]),
                                 buffer->PackRGB(palette[6], palette[5], palette[4])};
    uint32_t key = 0;
    buffer->GetColorKey(&key);
    buffer->Lock(kPixelLockBits);
    for (uint32_t row = 0; row < kDecodedSize; ++row) {
        const int32_t y = int32_t(kDecodedSize - 1 - row);  // the first stored row is the bottom one
        const uint8_t* x0 = planes + row * 4;
        const uint8_t* a0 = planes + kMaskBytes + row * 4;
        // The first byte goes into the top bits, so bit 31 is the leftmost pixel: x = 0 tests
        // 0x80000000 and x = 31 tests 1.
        const uint32_t xorBits = uint32_t(x0[0]) << 24 | uint32_t(x0[1]) << 16 | uint32_t(x0[2]) << 8 | x0[3];
        const uint32_t andBits = uint32_t(a0[0]) << 24 | uint32_t(a0[1]) << 16 | uint32_t(a0[2]) << 8 | a0[3];
        for (uint32_t x = 0; x < kDecodedSize; ++x) {
            const uint32_t bit = 0x80000000u >> x;
            // A set AND bit wins over the XOR bit, so pixels with both bits set also come out as
            // the colour key.
            buffer->SetPixel(int32_t(x), y, (andBits & bit) ? key : colours[(xorBits & bit) ? 1 : 0]);
        }
    }
    buffer->Unlock(kPixelLockBits);
}

}  // namespace

bool KRReadCursorRecord(cIBQCursor* cursor, cIKRDBRecordStream* stream) {
    if (!cursor || !stream) return false;
    sCursorEntry e;
    if (!ReadEntry(stream, &e)) return false;
    // Set before the image data is examined, so the new hot spot remains even if a later step
    // refuses the image.
    cursor->SetHotSpot(int32_t(e.hotSpotX), int32_t(e.hotSpotY));
    // A picture the cursor already has is reused; a new one is made only when there is none.
    cKRAutoRef<cITovBuffer> picture(cursor->GetImage());
    if (!picture) picture = NewPicture(e);
    // An image that is not decoded still succeeds as long as there is a picture to attach, and
    // nothing is painted into it.
    if (e.width != kDecodedSize || e.height != kDecodedSize || e.colours > kDecodedColours) {
        if (picture) cursor->SetImage(picture.Get());
        return picture.Get() != nullptr;
    }
    // The image's own information header comes before the palette and the two planes.
    if (e.byteCount < 2 * kMaskBytes + kPaletteBytes)
        return ImageRefuse(kLogGroup, "cursor image of %u bytes is shorter than its masks and palette", e.byteCount);
    if (!Skip(stream, e.byteCount - 2 * kMaskBytes - kPaletteBytes))
        return ImageRefuse(kLogGroup, "cursor image header of %u bytes runs past the record", e.byteCount);
    // Branches before the palette is read because MakeSystemCursor skips it itself. The picture is
    // not attached on this path.
    if (cursor->IsSystemDrawn()) return MakeSystemCursor(cursor, e, stream);
    uint8_t palette[kPaletteBytes];
    uint8_t planes[2 * kMaskBytes];
    if (!stream->ReadBytes(palette, kPaletteBytes) || !stream->ReadBytes(planes, sizeof planes))
        return ImageRefuse(kLogGroup, "cursor palette or masks cut short");
    // A reused picture can have any size, while PaintPicture always writes 32 x 32 pixels.
    if (!picture || picture->GetWidth() != int32_t(kDecodedSize) || picture->GetHeight() != int32_t(kDecodedSize))
        return ImageRefuse(kLogGroup, "cursor picture is not 32 x 32");
    PaintPicture(picture.Get(), palette, planes);
    cursor->SetImage(picture.Get());
    return true;
}

cKRCursorResource* cKRCursorResource::Create() {
    cKRAutoRef<cIBQCursor> cursor;
    // The cursor is made first, so a failure returns before any resource has been allocated.
    if (!KRCreateInstance(kKRCursorObjectCLSID, cursor.Receive())) return nullptr;
    auto* resource = new cKRCursorResource;
    resource->mCursor = cursor;
    return resource;
}

bool cKRCursorResource::QueryInterface(uint32_t iid, void** out) {
    // The class has two bases, so the cast selects the part whose virtual table matches the
    // requested interface. Other ids go to the persistent base.
    if (iid == cIKRCursorResource::kIID) {
        *out = static_cast<cIKRCursorResource*>(this);
        AddRef();
        return true;
    }
    return cKRPersistResource::QueryInterface(iid, out);
}

// Null is accepted; QueryCursor and Read then return false.
bool cKRCursorResource::SetCursor(cIBQCursor* cursor) {
    mCursor = cursor;
    return true;
}

bool cKRCursorResource::QueryCursor(uint32_t iid, void** out) {
    *out = nullptr;
    return mCursor && mCursor->QueryInterface(iid, out);
}

bool cKRCursorResource::Read(cIKRDBRecordStream* stream) { return KRReadCursorRecord(mCursor.Get(), stream); }

// Casts through the same base that QueryInterface uses for cIKRUnknown, so both yield the same
// pointer.
cIKRUnknown* cKRCursorResourceFactory::Create() {
    return static_cast<cIKRCursorResourceFactory*>(new cKRCursorResourceFactory);
}

bool cKRCursorResourceFactory::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRCursorResourceFactory::kIID) {
        *out = static_cast<cIKRCursorResourceFactory*>(this);
        AddRef();
        return true;
    }
    return cKRPersistResourceFactory::QueryInterface(iid, out);
}

// Reads straight into the caller's cursor, with no resource involved.
bool cKRCursorResourceFactory::ReadCursor(cIBQCursor* cursor, cIKRDBRecordStream* stream) {
    return KRReadCursorRecord(cursor, stream);
}

bool cKRCursorResourceFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    *out = nullptr;
    if (type != kKRCursorResourceType) return false;
    cKRCursorResource* resource = cKRCursorResource::Create();
    if (!resource) return false;
    // This reference holds the resource during QueryInterface. Releasing it afterwards leaves the
    // caller with the reference QueryInterface added.
    resource->AddRef();
    const bool ok = resource->QueryInterface(iid, out);
    resource->Release();
    return ok;
}

// The type is checked first, then the cursor interface is requested from the resource; the auto
// reference gives it back on return.
bool cKRCursorResourceFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    if (!resource || resource->GetType() != kKRCursorResourceType) return false;
    cKRAutoRef<cIKRCursorResource> cursor;
    if (!resource->QueryInterface(cIKRCursorResource::kIID, cursor.ReceiveVoid())) return false;
    return cursor->Read(stream);
}
