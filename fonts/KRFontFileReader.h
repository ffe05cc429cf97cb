#pragma once
// Reads a font file for the scaler: a buffered file that also understands the scrambled
// font wrapper ("QVFN", a big-endian scrambled length, a one-byte key, then the font file
// with its first bytes XORed with the key). Offsets and the length it reports are those of
// the wrapped font file, after the header.
#include "framework/files/KRFile.h"

#include <cstdint>
#include <string>

class cKRFontFileReader {
public:
    static constexpr uint32_t kBufferSize = 4096;
    static constexpr uint32_t kWrapperHeaderSize = 9;
    // Only files at least this long are looked at for the wrapper's magic.
    static constexpr int64_t kMinWrappedFileSize = 10;

    cKRFontFileReader() = default;
    cKRFontFileReader(const cKRFontFileReader&) = delete;
    cKRFontFileReader& operator=(const cKRFontFileReader&) = delete;

    // Opens an existing file for reading and reads the wrapper's header when there is one.
    // False with the reason in error.
    bool Open(const char* path, std::string& error);
    void Close();

    // Length of the (unwrapped) font file.
    int64_t ContentLength() const { return mFileLength - mHeaderSize; }
    bool IsWrapped() const { return mHeaderSize != 0; }
    uint32_t ScrambledLength() const { return mScrambledLength; }
    uint8_t Key() const { return mKey; }

    // Reads length bytes at offset of the font file, unscrambled. False (with the reason
    // logged) for a range outside the font file or a failed read.
    bool Read(void* destination, int64_t offset, int64_t length);
    // The scaler's read callback over a reader: 1 on success, negative on failure.
    static int32_t ReadCallback(void* user, void* destination, int32_t offset, int32_t length);

private:
    cKRFile mFile;
    int64_t mFileLength = 0;
    uint32_t mHeaderSize = 0;
    uint32_t mScrambledLength = 0;
    uint8_t mKey = 0;
};
