/*
 * Keeps bitmap resources in a process-wide table keyed by module and id, and presents one as a
 * readable BMP file. Lookups copy the bytes out under the table's lock, so a caller's copy
 * survives a later removal or replacement. Create puts a file header before those bytes, and the
 * record then serves reads and seeks from its own memory.
 */
#include "imagecodecs/KRModuleBitmapRecord.h"

#include "framework/files/KRByteOrder.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

struct sModuleBitmaps {
    std::mutex lock;
    std::map<std::pair<KRModuleHandle, uint32_t>, std::vector<uint8_t>> bitmaps;
};

sModuleBitmaps& Table() {
    // Allocated once and never deleted, so the table stays usable while other static objects are
    // destroyed at exit.
    static sModuleBitmaps* const sTable = new sModuleBitmaps;
    return *sTable;
}

constexpr uint8_t kLittleEndian = 1;
constexpr uint32_t kCompressBitFields = 3;

// Where the rows start: after the header, the masks of a bit-field bitmap and the palette.
// A fixed 54 would point palette bitmaps at their palette.
uint32_t DataOffsetOf(const std::vector<uint8_t>& resource) {
    if (resource.size() < 40) return cKRModuleBitmapRecord::kDataOffset;
    const uint64_t headerSize = KRReadLE32(resource.data());
    const uint32_t bits = KRReadLE16(resource.data() + 14);
    const uint32_t compression = KRReadLE32(resource.data() + 16);
    const uint64_t used = KRReadLE32(resource.data() + 32);
    // A stated count of 0 means a full palette for depths up to 8 bits: 8 bits give 256 entries,
    // 24 bits none.
    const uint64_t entries = used ? used : (bits <= 8 ? uint64_t(1) << bits : 0);
    const uint64_t masks = (compression == kCompressBitFields && headerSize == 40) ? 12 : 0;
    // With a 40-byte header, an 8-bit bitmap with a full palette gives 14 + 40 + 0 + 256 * 4 =
    // 1078, and a 16-bit one with masks gives 14 + 40 + 12 = 66. The 64-bit sum cannot wrap before
    // the range test below.
    const uint64_t offset = cKRModuleBitmapRecord::kFileHeaderSize + headerSize + masks + entries * 4;
    return offset <= UINT32_MAX ? uint32_t(offset) : cKRModuleBitmapRecord::kDataOffset;
}

}  // namespace

bool KRFindModuleBitmap(KRModuleHandle module, uint32_t id, std::vector<uint8_t>* bytes) {
    sModuleBitmaps& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.bitmaps.find({module, id});
    if (found == t.bitmaps.end()) return false;
    if (bytes) *bytes = found->second;
    return true;
}

void KRAddModuleBitmap(KRModuleHandle module, uint32_t id, std::vector<uint8_t> bytes) {
    sModuleBitmaps& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // An entry already stored under the same module and id is replaced.
    t.bitmaps[{module, id}] = std::move(bytes);
}

void KRRemoveModuleBitmap(KRModuleHandle module, uint32_t id) {
    sModuleBitmaps& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.bitmaps.erase({module, id});
}

cKRModuleBitmapRecord::cKRModuleBitmapRecord() : cKRDBSegmentRecord(nullptr, kLittleEndian) { SetAccessMode(1); }

cKRModuleBitmapRecord* cKRModuleBitmapRecord::Create(std::vector<uint8_t> resource) {
    auto* record = new cKRModuleBitmapRecord;
    record->AddRef();
    if (resource.empty()) return record;  // no data: size 0
    record->mBytes.resize(kFileHeaderSize + resource.size());
    uint8_t* h = record->mBytes.data();
    h[0] = 'B';
    h[1] = 'M';
    KRWriteLE32(h + 2, uint32_t(record->mBytes.size()));
    KRWriteLE32(h + 6, 0);
    KRWriteLE32(h + 10, DataOffsetOf(resource));
    std::memcpy(h + kFileHeaderSize, resource.data(), resource.size());
    return record;
}

bool cKRModuleBitmapRecord::ReadBytes(void* buffer, uint32_t length) {
    // Added in 64 bits so that a large length cannot wrap past the test. A refused read copies
    // nothing and leaves the position where it was.
    if (uint64_t(mPosition) + length > mBytes.size()) return false;
    if (length) std::memcpy(buffer, mBytes.data() + mPosition, length);
    mPosition += length;
    return true;
}

bool cKRModuleBitmapRecord::SeekAbsolute(uint32_t position) {
    // The position just past the last byte is allowed; there, a read of 0 bytes still succeeds.
    if (position > mBytes.size()) return false;
    mPosition = position;
    return true;
}

bool cKRModuleBitmapRecord::SeekRelative(int32_t offset) {
    const int64_t target = int64_t(mPosition) + offset;
    return target >= 0 && SeekAbsolute(uint32_t(target));
}
