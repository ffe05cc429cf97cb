#pragma once
#include "framework/files/KRFile.h"

#include <cstdint>
#include <vector>

// A file of lines. A UTF-16 byte-order mark at the start (either byte order) switches it
// to 16-bit units, always taken little-endian; otherwise it is 8-bit text. Lines end at
// CR, LF, CR LF or LF CR and are written with CR LF. Both buffers are 4,096 bytes.
class cKRTextFile : public cKRFile {
public:
    enum : uint32_t { kMode8Bit = 0, kMode16Bit = 2 };

    cKRTextFile();
    explicit cKRTextFile(const cIKRString& path);
    explicit cKRTextFile(const char* path);
    ~cKRTextFile() override;

    // The file's Open, then the byte-order mark test on a newly opened file longer than one
    // byte: a mark selects 16-bit mode and is skipped; otherwise reading starts at 0 in
    // 8-bit mode (also when this object read a 16-bit file before).
    bool Open(uint32_t access, uint32_t creation, uint32_t share) override;

    // Writes the bytes unchanged, then CR LF in the file's mode (16-bit units in 16-bit mode).
    bool WriteLine(const void* bytes, uint32_t length);
    bool WriteLine(const cIKRString& text);

    // The next line without its line end; opens the file for reading when it is closed.
    // False at the end of the file. 16-bit units of 128 and above read as '?'.
    bool ReadLine(cIKRString& out);
    // The same into a buffer of size bytes (no terminator); size becomes the bytes copied.
    bool ReadLine(char* buffer, uint32_t& size);

    uint32_t GetMode() const { return mMode; }
    bool HasByteOrderMark() const { return mHasMark; }

private:
    static constexpr uint32_t kChunk = 128;

    uint32_t mMode = kMode8Bit;
    bool mHasMark = false;
    std::vector<uint8_t> mLine8;
    std::vector<char16_t> mLine16;
    cKRString mLine;
};
