#pragma once
#include "resdb/segments/KRDBSegmentRecord.h"

#include <cstdint>
#include <vector>

// Bitmap resources a module carries: a header of 40 bytes or more, a palette and the
// rows, as a BMP file holds them after its 14-byte file header. The program's own table
// is empty; KRAddModuleBitmap adds entries (tests and embedders).
using KRModuleHandle = uintptr_t;  // 0: the program's own module
constexpr KRModuleHandle kKRProgramModule = 0;

// The bitmap's bytes; false when the module has no bitmap of that id.
bool KRFindModuleBitmap(KRModuleHandle module, uint32_t id, std::vector<uint8_t>* bytes);
void KRAddModuleBitmap(KRModuleHandle module, uint32_t id, std::vector<uint8_t> bytes);
void KRRemoveModuleBitmap(KRModuleHandle module, uint32_t id);

// A read-only record that presents a module bitmap as a BMP file: the file header
// {"BM", total size, 0, 0, data offset 54} followed by the resource's bytes.
class cKRModuleBitmapRecord final : public cKRDBSegmentRecord {
public:
    static constexpr uint32_t kFileHeaderSize = 14;
    static constexpr uint32_t kDataOffset = 54;

    // A record with one reference for the caller.
    static cKRModuleBitmapRecord* Create(std::vector<uint8_t> resource);

    bool ReadBytes(void* buffer, uint32_t length) override;
    bool WriteBytes(const void*, uint32_t) override { return false; }
    uint32_t GetSize() override { return uint32_t(mBytes.size()); }
    bool SetSize(uint32_t) override { return false; }
    uint32_t GetPosition() override { return mPosition; }
    bool SeekAbsolute(uint32_t position) override;
    bool SeekRelative(int32_t offset) override;

private:
    cKRModuleBitmapRecord();
    std::vector<uint8_t> mBytes;
    uint32_t mPosition = 0;
};
