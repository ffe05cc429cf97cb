/*
 * Gives the scaler random access to a font file, whether plain or wrapped. Open measures the file
 * and, if the magic matches, records the header size, scrambled length and key. Read relies on
 * that state to turn a font offset into a file position and to undo the scrambling in the caller's
 * buffer. ReadCallback adapts Read to the scaler's signature, so Open has to succeed first.
 */
#include "fonts/KRFontFileReader.h"

#include "framework/files/KRLZ.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <limits>

namespace {

constexpr char kWrapperMagic[4] = {'Q', 'V', 'F', 'N'};

// The scaler addresses font data with 32-bit offsets.
constexpr int64_t kMaxContentLength = std::numeric_limits<int32_t>::max();

}  // namespace

bool cKRFontFileReader::Open(const char* path, std::string& error) {
    // The wrapper fields are set only when the magic matches, so values left from an earlier
    // wrapped file would corrupt reads of a plain one.
    Close();
    mFile.SetPathChars(path);
    mFile.SetBufferSizes(int32_t(kBufferSize), 0);
    if (!mFile.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) {
        error = std::string("cannot open the font file \"") + path + "\"";
        return false;
    }
    mFileLength = mFile.Length();
    if (mFileLength < 0) {
        error = std::string("cannot read the length of the font file \"") + path + "\"";
        Close();
        return false;
    }
    if (mFileLength >= kMinWrappedFileSize) {
        uint8_t header[kWrapperHeaderSize];
        if (!mFile.Read(header, sizeof header)) {
            error = std::string("cannot read the start of the font file \"") + path + "\"";
            Close();
            return false;
        }
        if (std::memcmp(header, kWrapperMagic, sizeof kWrapperMagic) == 0) {
            mHeaderSize = kWrapperHeaderSize;
            mScrambledLength = KRReadBigEndian(header + 4, 4);
            mKey = header[8];
        }
    }
    // Checked after the header is recognised, because the limit applies to the content: a wrapped
    // file may be 9 bytes longer.
    if (ContentLength() > kMaxContentLength) {
        error = "font file length " + std::to_string(ContentLength()) + " is above the limit of " +
                std::to_string(kMaxContentLength) + " bytes";
        Close();
        return false;
    }
    return true;
}

void cKRFontFileReader::Close() {
    if (mFile.IsOpen()) mFile.Close();
    mFileLength = 0;
    mHeaderSize = 0;
    mScrambledLength = 0;
    mKey = 0;
}

bool cKRFontFileReader::Read(void* destination, int64_t offset, int64_t length) {
    // Subtracting from the content length, rather than adding offset and length, keeps huge values
    // from overflowing.
    if (offset < 0 || length < 0 || offset > ContentLength() || length > ContentLength() - offset) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("KRFont", 3, "font read of %" PRId64 " bytes at offset %" PRId64 " is outside the %" PRId64
                              " bytes of the font file\n",
                 length, offset, ContentLength());
        return false;
    }
    // Each read seeks for itself, so calls may come in any order.
    if (mFile.SeekToPosition(mHeaderSize + offset) < 0 || !mFile.Read(destination, uint32_t(length))) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("KRFont", 3, "font read of %" PRId64 " bytes at offset %" PRId64 " failed\n", length, offset);
        return false;
    }
    // Only the first bytes of the font file are stored scrambled; a scrambled length past
    // the end of the file just covers all of it.
    if (offset < int64_t(mScrambledLength)) {
        // With 100 scrambled bytes, reading 20 at offset 90 gives min(20, 10), so only the first
        // 10 are XORed.
        const int64_t count = std::min<int64_t>(length, int64_t(mScrambledLength) - offset);
        auto* bytes = static_cast<uint8_t*>(destination);
        for (int64_t i = 0; i < count; ++i) bytes[i] ^= mKey;
    }
    return true;
}

int32_t cKRFontFileReader::ReadCallback(void* user, void* destination, int32_t offset, int32_t length) {
    // Negative offsets or lengths stay negative when widened, so Read rejects them.
    return static_cast<cKRFontFileReader*>(user)->Read(destination, offset, length) ? 1 : -1;
}
