/*
 * Reads and writes text line by line on top of cKRFile, in 8-bit or 16-bit units. Open looks for a
 * byte order mark and sets the mode that the line functions then follow. ReadLine gathers chunks
 * until a line end, then moves the file position back to just after it, so each call starts where
 * the last line stopped. Both forms of ReadLine share that one path.
 */
#include "framework/files/KRTextFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr uint32_t kCR = 13;
constexpr uint32_t kLF = 10;

bool IsLineEnd(uint32_t unit) { return unit == kCR || unit == kLF; }

uint32_t UnitAt(const uint8_t* bytes, uint32_t unitSize) {
    return unitSize == 2 ? uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 : bytes[0];
}

}  // namespace

cKRTextFile::cKRTextFile() { SetBufferSizes(4096, 4096); }

cKRTextFile::cKRTextFile(const cIKRString& path) : cKRFile(path) { SetBufferSizes(4096, 4096); }

cKRTextFile::cKRTextFile(const char* path) : cKRFile(path) { SetBufferSizes(4096, 4096); }

cKRTextFile::~cKRTextFile() = default;

bool cKRTextFile::Open(uint32_t access, uint32_t creation, uint32_t share) {
    // An open file keeps its mode and position, and the arguments are ignored.
    if (IsOpen()) return true;
    if (!cKRFile::Open(access, creation, share)) return false;
    // Every opening starts over: a file without a mark is 8-bit text, whatever was read
    // through this object before.
    mMode = kMode8Bit;
    mHasMark = false;
    if (Length() > 1) {
        uint8_t mark[2];
        if (Read(mark, 2)) {
            uint32_t value = uint32_t(mark[0]) | uint32_t(mark[1]) << 8;
            if (value == 0xFEFF || value == 0xFFFE) {
                mMode = kMode16Bit;
                // The position stays behind the mark, so it never becomes part of the first line.
                mHasMark = true;
                return true;
            }
        }
        // The two bytes were ordinary text and must be read again as such.
        SeekToBegin();
    }
    return true;
}

bool cKRTextFile::WriteLine(const void* bytes, uint32_t length) {
    static const uint8_t kEnd8[] = {0x0D, 0x0A};
    static const uint8_t kEnd16[] = {0x0D, 0x00, 0x0A, 0x00};
    // length counts bytes, and the bytes go out unconverted; the mode selects just the line end. A
    // length of 0 writes an empty line.
    if (length > 0 && !Write(bytes, length)) return false;
    return mMode == kMode16Bit ? Write(kEnd16, sizeof kEnd16) : Write(kEnd8, sizeof kEnd8);
}

bool cKRTextFile::WriteLine(const cIKRString& text) { return WriteLine(text.Data(), text.Length()); }

bool cKRTextFile::ReadLine(cIKRString& out) {
    if (!IsOpen() && !Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return false;
    int64_t position = GetPosition();
    int64_t length = Length();
    // The end of the file is the false answer; an empty line gives true with an empty text.
    if (position < 0 || length < 0 || position >= length) return false;

    const uint32_t unit = mMode == kMode16Bit ? 2 : 1;
    mLine8.clear();
    mLine16.clear();
    mLine.Clear();
    uint8_t chunk[kChunk];
    for (;;) {
        uint32_t want = kChunk;
        uint32_t got = want;
        int64_t chunkStart = GetPosition();
        if (!ReadWithCount(chunk, got) || got < unit) break;
        got -= got % unit;  // a dangling half unit at the end is no character
        uint32_t end = got;
        bool foundEnd = false;
        for (uint32_t at = 0; at < got; at += unit) {
            uint32_t first = UnitAt(chunk + at, unit);
            if (!IsLineEnd(first)) continue;
            end = at;
            foundEnd = true;
            // CR LF and LF CR are one line end; CR CR and LF LF are two.
            int64_t after = chunkStart + at + unit;
            // The chunk usually reaches beyond this line, so the position goes back to the unit
            // after the line end.
            SeekToPosition(after);
            uint8_t next[2];
            if (Read(next, unit)) {
                uint32_t second = UnitAt(next, unit);
                // A unit that doesn't complete the pair belongs to the next line. "a", CR, LF, LF,
                // "b" reads as "a", an empty line and "b".
                if (!(IsLineEnd(second) && second != first)) SeekToPosition(after);
            } else {
                SeekToPosition(after);
            }
            break;
        }
        if (unit == 2) {
            for (uint32_t at = 0; at < end; at += 2) mLine16.push_back(char16_t(UnitAt(chunk + at, 2)));
        } else {
            mLine8.insert(mLine8.end(), chunk, chunk + end);
        }
        // A full chunk without a line end means the line goes on; a short one means the file
        // ended, and what was gathered is the last line.
        if (foundEnd || got < want) break;
    }
    if (unit == 2) {
        cKRString narrow;
        KRNarrowString(std::u16string_view(mLine16.data(), mLine16.size()), narrow);
        mLine = narrow;
    } else {
        mLine.AssignChars(reinterpret_cast<const char*>(mLine8.data()), static_cast<uint32_t>(mLine8.size()));
    }
    out.Copy(mLine);
    return true;
}

bool cKRTextFile::ReadLine(char* buffer, uint32_t& size) {
    cKRString line;
    if (!ReadLine(line)) {
        size = 0;
        return false;
    }
    // size is the capacity on entry and the copied length on return. A longer line is cut and its
    // rest is skipped, since the position is already past it. No terminator is added.
    uint32_t n = std::min(size, line.Length());
    if (n > 0) std::memcpy(buffer, line.Data(), n);
    size = n;
    return true;
}
