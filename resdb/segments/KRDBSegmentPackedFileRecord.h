#pragma once
#include "resdb/segments/KRDBPackedFileRecordBase.h"

#include <cstdint>
#include <vector>

class cKRFile;

// A writable record: its bytes grow in memory and move into a private temporary file
// once they reach 2,000,000 bytes. The segment stores its content when it is closed.
class cKRDBSegmentPackedFileRecord final : public cKRDBPackedFileRecordBase {
public:
    static constexpr uint32_t kSpillSize = 2000000;

    // A record holding a copy of data.
    cKRDBSegmentPackedFileRecord(const void* data, uint32_t size, const cKRResKey& key, cIKRDBSegment* segment,
                                 cIKRDBSegmentPackedFile* packed);
    // A record filled from the stored range [storedOffset, storedOffset + size) of the file.
    cKRDBSegmentPackedFileRecord(uint32_t storedOffset, uint32_t size, const cKRResKey& key,
                                 cIKRDBSegment* segment, cIKRDBSegmentPackedFile* packed);

    bool ReadBytes(void* buffer, uint32_t length) override;
    bool WriteBytes(const void* data, uint32_t length) override;
    uint32_t GetSize() override;
    bool SetSize(uint32_t size) override;
    uint32_t GetPosition() override;
    bool SeekAbsolute(uint32_t position) override;
    bool SeekRelative(int32_t offset) override;
    void Detach() override;

    // Writes the first count bytes of the content into the segment's file at offset.
    bool WriteToSegment(uint32_t offset, uint32_t count);
    // False when the content could not be read back whole (a failed spill-file read).
    bool ReadAll(std::vector<uint8_t>& out);
    // Whether the content failed to load from the file at construction.
    bool LoadFailed() const { return mLoadFailed; }
    // The spill file's path, empty while the bytes are in memory.
    const char* GetTempFilePath() const;

protected:
    ~cKRDBSegmentPackedFileRecord() override;

private:
    // Makes the private spill file (empty, positioned at 0); false when it cannot.
    bool OpenTempFile();
    void DropTempFile();

    std::vector<uint8_t> mBuffer;
    uint32_t mPosition = 0;
    cKRFile* mTempFile = nullptr;
    bool mTempFileTried = false;
    bool mLoadFailed = false;
};
