/*
 * Reads and writes files as typed values, either in a binary layout or as text. On output,
 * WriteBytes converts line ends and hands the bytes to WriteToFile, and Close decides from the
 * failure flags whether a replacement file takes the target's place. On input, NextByte fetches
 * raw bytes, NextChar folds line ends and PeekChar looks one character ahead; the text parsers are
 * built on these. Bytes read ahead wait in two slots, so code that goes straight to mFile must
 * first check that both are empty. Flags stay set once raised, except that NextChar withdraws the
 * end-of-file flag after a final CR.
 */
#include "framework/files/KRFileStream.h"

#include "framework/files/KRFileSystem.h"
#include "framework/text/KRNumberText.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The file object buffers the stream's many small reads and writes.
constexpr int32_t kStreamBufferSize = 65536;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- output ----

cKRFileOStream::cKRFileOStream(const char* path, bool binary, bool native, bool flushEachString, bool append)
    : mTargetPath(path), mBinary(binary), mFlushEachString(flushEachString) {
    // mNative is inherited, so it cannot stand in the initializer list. Open comes last because it
    // reads the target path and the flush flag.
    mNative = native;
    Open(append);
}

cKRFileOStream::cKRFileOStream(const cIKRString& path, bool binary, bool native, bool flushEachString,
                               bool append)
    : mTargetPath(path), mBinary(binary), mFlushEachString(flushEachString) {
    mNative = native;
    Open(append);
}

// The result of Close is lost here. A caller that must know whether the target was replaced calls
// Close first; this second call then finds the file closed and changes nothing.
cKRFileOStream::~cKRFileOStream() { Close(); }

// Picks one of three ways to start: continue the old file, empty it in place, or fill a
// replacement beside it. A failure is recorded in mFailed, since the constructors that call this
// return nothing.
void cKRFileOStream::Open(bool append) {
    mFile.SetBufferSizes(0, kStreamBufferSize);
    bool opened;
    if (append) {
        mFile.SetPath(mTargetPath);
        // Opening leaves old contents alone and creates a missing file; the seek then makes new
        // text follow the old.
        opened = mFile.Open(kKRFileAccessWrite, kKRFileOpenAlways, kKRFileShareRead) && mFile.SeekToEnd() >= 0;
    } else if (mFlushEachString) {
        mFile.SetPath(mTargetPath);
        opened = mFile.Open(kKRFileAccessWrite, kKRFileCreateAlways, kKRFileShareRead);
    } else {
        opened = KRCreateReplacementFile(mTargetPath, mFile);
        // Set only when the replacement exists, so that Close never renames or removes a file that
        // was not created here.
        mReplacing = opened;
    }
    if (!opened) mFailed = true;
}

// May be called repeatedly: once the file is closed, it just reports the flags again.
bool cKRFileOStream::Close() {
    if (!mFile.IsOpen()) return !HasFailed();
    // The flush comes before the flags are tested, because buffered bytes may meet their first
    // write error here, and that error must still stop the replacement.
    if (!mFile.Flush()) mLost = true;
    mFile.Close();
    if (mReplacing) {
        mReplacing = false;
        // Any failure during the stream's life counts, not just one in this call. The partial
        // replacement is then removed and the target is left untouched.
        if (HasFailed()) {
            mFile.Remove();
        } else if (!KRReplaceFile(*mFile.GetPath(), mTargetPath)) {
            mLost = true;
            mFile.Remove();
        }
    }
    return !HasFailed();
}

bool cKRFileOStream::Flush() {
    // A flush on a closed stream returns false without raising a flag, whereas a write to one sets
    // mFailed.
    if (!mFile.IsOpen()) return false;
    if (!mFile.Flush()) mLost = true;
    return !HasFailed();
}

bool cKRFileOStream::WriteToFile(const void* data, uint32_t count) {
    if (!mFile.IsOpen()) {
        mFailed = true;
        return false;
    }
    // A zero count skips the write but still returns the overall state, so an empty write after an
    // earlier failure returns false.
    if (count > 0 && !mFile.Write(data, count)) mLost = true;
    return !HasFailed();
}

// Text mode writes each "\n" as CR LF: the program's text files (and the readers of
// them) use Windows line ends.
bool cKRFileOStream::WriteBytes(const void* data, uint32_t count) {
    // Null with a zero count is allowed, which WriteCString relies on for a null text.
    if (!data && count > 0) return false;
    const char* bytes = static_cast<const char*>(data);
    if (mBinary) return WriteToFile(bytes, count);
    uint32_t start = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes[i] != '\n') continue;
        // Writes the run before the break, then the pair. "a\nb" goes out as "a", CR LF, "b". A CR
        // already in front of the "\n" is part of the run, so "\r\n" would become CR CR LF;
        // callers pass "\n" alone.
        if (!WriteToFile(bytes + start, i - start) || !WriteToFile("\r\n", 2)) return false;
        start = i + 1;
    }
    return WriteToFile(bytes + start, count - start);
}

// This and the typed writers below choose between two base class versions by mode. The
// class-qualified calls bypass virtual dispatch; an unqualified call would come straight back
// here.
bool cKRFileOStream::WriteInt8(int8_t value) {
    return mBinary ? cKRBinaryOStream::WriteInt8(value) : cKRTextOStream::WriteInt8(value);
}
bool cKRFileOStream::WriteUint8(uint8_t value) {
    return mBinary ? cKRBinaryOStream::WriteUint8(value) : cKRTextOStream::WriteUint8(value);
}
bool cKRFileOStream::WriteInt16(int16_t value) {
    return mBinary ? cKRBinaryOStream::WriteInt16(value) : cKRTextOStream::WriteInt16(value);
}
bool cKRFileOStream::WriteUint16(uint16_t value) {
    return mBinary ? cKRBinaryOStream::WriteUint16(value) : cKRTextOStream::WriteUint16(value);
}
bool cKRFileOStream::WriteInt32(int32_t value) {
    return mBinary ? cKRBinaryOStream::WriteInt32(value) : cKRTextOStream::WriteInt32(value);
}
bool cKRFileOStream::WriteUint32(uint32_t value) {
    return mBinary ? cKRBinaryOStream::WriteUint32(value) : cKRTextOStream::WriteUint32(value);
}
bool cKRFileOStream::WriteInt64(int64_t value) {
    return mBinary ? cKRBinaryOStream::WriteInt64(value) : cKRTextOStream::WriteInt64(value);
}
bool cKRFileOStream::WriteUint64(uint64_t value) {
    return mBinary ? cKRBinaryOStream::WriteUint64(value) : cKRTextOStream::WriteUint64(value);
}
bool cKRFileOStream::WriteFloat(float value) {
    return mBinary ? cKRBinaryOStream::WriteFloat(value) : cKRTextOStream::WriteFloat(value);
}
bool cKRFileOStream::WriteDouble(double value) {
    return mBinary ? cKRBinaryOStream::WriteDouble(value) : cKRTextOStream::WriteDouble(value);
}

bool cKRFileOStream::WriteCString(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    // WriteBytes takes a 32-bit count, so a longer text is refused rather than cut by the
    // conversion.
    if (length > UINT32_MAX) return false;
    bool ok = WriteBytes(text, uint32_t(length));
    // Flush stands first so that it runs even when the write failed.
    if (mFlushEachString) ok = Flush() && ok;
    return ok;
}

bool cKRFileOStream::WriteString(const cKRString& text) {
    // In text mode the string passes through CStr and strlen, so it ends at its first zero
    // character; it also gets the flush after each string that way.
    return mBinary ? cKRBinaryOStream::WriteString(text) : WriteCString(text.CStr());
}

// ---- input ----

cKRFileIStream::cKRFileIStream(const char* path, bool binary, bool native)
    : cKRBinaryIStream(native), mFile(path), mBinary(binary) {
    Open();
}

cKRFileIStream::cKRFileIStream(const cIKRString& path, bool binary, bool native)
    : cKRBinaryIStream(native), mFile(path), mBinary(binary) {
    Open();
}

void cKRFileIStream::Open() {
    mFile.SetBufferSizes(kStreamBufferSize, 0);
    // The constructors cannot return this failure, so it shows in IsOpen and HasFailed.
    if (!mFile.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) mFailed = true;
}

// Values are 0 to 255, which leaves -1 free to mark an empty slot. The three ways to fail raise
// different flags: a closed file mFailed, a read error mLost, the end of the file mEndOfFile.
bool cKRFileIStream::NextByte(int& c) {
    if (mPendingByte >= 0) {
        c = mPendingByte;
        mPendingByte = -1;
        return true;
    }
    uint8_t byte;
    uint32_t count = 1;
    if (!mFile.IsOpen()) {
        mFailed = true;
        return false;
    }
    if (!mFile.ReadWithCount(&byte, count)) {
        mLost = true;
        return false;
    }
    // A successful read that delivers nothing is how the end of the file shows.
    if (count == 0) {
        mEndOfFile = true;
        return false;
    }
    c = byte;
    return true;
}

bool cKRFileIStream::NextChar(int& c) {
    // The peeked character comes earlier in the file than a pending byte, so it must be handed out
    // first.
    if (mPeekedChar >= 0) {
        c = mPeekedChar;
        mPeekedChar = -1;
        return true;
    }
    if (!NextByte(c)) return false;
    // A CR needs the following byte to be judged. For CR CR LF the first call returns a CR and
    // keeps the second CR as pending; the next call takes that one, sees the LF and returns "\n".
    if (!mBinary && c == '\r') {
        int next;
        if (NextByte(next)) {
            if (next == '\n') c = '\n';
            else mPendingByte = next;
        } else if (mEndOfFile) {
            mEndOfFile = false;  // the CR itself was delivered; the end comes with the next read
        }
    }
    return true;
}

bool cKRFileIStream::PeekChar(int& c) {
    if (mPeekedChar < 0) {
        int next;
        if (!NextChar(next)) return false;
        mPeekedChar = next;
    }
    c = mPeekedChar;
    return true;
}

uint64_t cKRFileIStream::GetBytesRemaining() {
    if (!mFile.IsOpen()) return 0;
    const int64_t length = mFile.Length();
    const int64_t position = mFile.GetPosition();
    if (length < 0 || position < 0) return kUnknownRemaining;
    // Counts bytes of the file, so in text mode an unread CR LF counts as two although it will be
    // read as one character. The two slots are added because their bytes have already left the
    // file.
    uint64_t remaining = length > position ? uint64_t(length - position) : 0;
    if (mPendingByte >= 0) ++remaining;
    if (mPeekedChar >= 0) ++remaining;
    return remaining;
}

bool cKRFileIStream::ReadBytes(void* buffer, uint32_t count) {
    if (!buffer && count > 0) return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // The direct read is correct only with both slots empty, since their bytes belong before the
    // file's position. Text mode always takes the loop, which folds line ends.
    if (mBinary && mPeekedChar < 0 && mPendingByte < 0) {
        if (!mFile.IsOpen()) {
            mFailed = true;
            return false;
        }
        uint32_t delivered = count;
        if (!mFile.ReadWithCount(out, delivered)) {
            mLost = true;
        } else if (delivered < count) {
            // A short read keeps the bytes that arrived in the buffer but raises both flags,
            // because the caller asked for more.
            mEndOfFile = true;
            mFailed = true;
        }
        return !HasFailed();
    }
    for (uint32_t i = 0; i < count; ++i) {
        int c;
        if (!NextChar(c)) {
            mFailed = true;
            break;
        }
        out[i] = uint8_t(c);
    }
    return !HasFailed();
}

bool cKRFileIStream::Skip(uint32_t count) {
    if (mBinary && mPeekedChar < 0 && mPendingByte < 0 && mFile.IsOpen()) {
        const uint64_t remaining = GetBytesRemaining();
        // A seek past the end can succeed, so the length is compared first. Skipping exactly what
        // remains raises no flag; the next read finds the end.
        if (remaining != kUnknownRemaining && count > remaining) {
            mFile.SeekToEnd();
            mEndOfFile = true;
        } else if (mFile.SeekRelative(count) < 0) {
            mLost = true;
        }
        return !HasFailed();
    }
    // Text has to be walked, as a CR LF pair is one character: skipping 2 in "a\r\nb" stops at b.
    for (uint32_t i = 0; i < count; ++i) {
        int c;
        if (!NextChar(c)) break;
    }
    return !HasFailed();
}

// Leaves the first character after the number unread. A sign is consumed even when no digit
// follows, and then the call fails.
bool cKRFileIStream::ReadDigits(bool& negative, uint64_t& magnitude, bool& overflow) {
    negative = false;
    magnitude = 0;
    overflow = false;
    int c;
    if (PeekChar(c) && (c == '+' || c == '-')) {
        negative = c == '-';
        NextChar(c);
    }
    bool any = false;
    while (PeekChar(c) && IsDigit(c)) {
        NextChar(c);
        any = true;
        const uint64_t digit = uint64_t(c - '0');
        // Tests before multiplying, so the sum cannot wrap. With magnitude 1844674407370955161 a
        // digit 5 gives exactly UINT64_MAX and passes, while 6 lowers the bound to ...160 and sets
        // overflow. Further digits are still consumed, so the next read starts after the whole
        // number.
        if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
        else magnitude = magnitude * 10 + digit;
    }
    if (!any) mFailed = true;
    return any;
}

bool cKRFileIStream::ReadSignedText(int64_t minimum, int64_t maximum, int64_t& value) {
    bool negative, overflow;
    uint64_t magnitude;
    value = 0;
    if (!ReadDigits(negative, magnitude, overflow)) return false;
    // The magnitude of minimum, found without negating minimum itself, which would overflow for
    // INT64_MIN. For INT16_MIN: -(-32768 + 1) is 32767, plus 1 is 32768, so "-32768" passes and
    // "-32769" is clamped.
    const uint64_t limit = negative ? uint64_t(-(minimum + 1)) + 1 : uint64_t(maximum);
    if (overflow || magnitude > limit) {
        value = negative ? minimum : maximum;
        mFailed = true;
    } else {
        value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    }
    return !HasFailed();
}

bool cKRFileIStream::ReadUnsignedText(uint64_t maximum, uint64_t& value) {
    bool negative, overflow;
    uint64_t magnitude;
    value = 0;
    if (!ReadDigits(negative, magnitude, overflow)) return false;
    if (overflow || magnitude > maximum) {
        value = maximum;
        mFailed = true;
    } else {
        // As the standard extraction does, a minus sign wraps the value around.
        value = negative ? (0 - magnitude) & maximum : magnitude;
    }
    return !HasFailed();
}

// Collects the longest run that fits sign, digits, fraction and exponent, then converts it in one
// go. Digits may stand on either side of the point, so "5." and ".5" both count, but "." alone
// fails with value 0.
bool cKRFileIStream::ReadFloatingText(double& value) {
    std::string text;
    int c;
    bool digits = false;
    if (PeekChar(c) && (c == '+' || c == '-')) {
        text += char(c);
        NextChar(c);
    }
    while (PeekChar(c) && IsDigit(c)) {
        text += char(c);
        NextChar(c);
        digits = true;
    }
    if (PeekChar(c) && c == '.') {
        text += char(c);
        NextChar(c);
        while (PeekChar(c) && IsDigit(c)) {
            text += char(c);
            NextChar(c);
            digits = true;
        }
    }
    // An exponent needs a digit before it. The "e" is consumed as soon as it is seen, since there
    // is one character of look-ahead and no way to put it back.
    if (digits && PeekChar(c) && (c == 'e' || c == 'E')) {
        text += char(c);
        NextChar(c);
        if (PeekChar(c) && (c == '+' || c == '-')) {
            text += char(c);
            NextChar(c);
        }
        while (PeekChar(c) && IsDigit(c)) {
            text += char(c);
            NextChar(c);
        }
    }
    value = 0;
    if (!digits) {
        mFailed = true;
        return false;
    }
    value = KRParseDouble(text.c_str());
    if (std::isinf(value)) mFailed = true;
    return !HasFailed();
}

// The 64-bit text form: a sign or digit, then a fixed number of further characters
// whatever they are, read as by KRStrToInt64 (so 0x.. is hexadecimal, 0.. octal).
bool cKRFileIStream::ReadText64(bool isSigned, int64_t& value) {
    char text[24];
    uint32_t length = 0;
    int c;
    if (NextChar(c)) {
        const bool sign = c == '+' || (isSigned && c == '-');
        if (sign || IsDigit(c)) {
            if (!(c == '+' && !isSigned)) text[length++] = char(c);
            // The longest case is a sign and 21 characters, 22 in all, which with the closing zero
            // fits the 24 bytes of text. Raising these counts means enlarging the array.
            const uint32_t more = sign ? 21 : 20;
            for (uint32_t i = 0; i < more && NextChar(c); ++i) text[length++] = char(c);
        }
    } else {
        mFailed = true;
    }
    text[length] = 0;
    value = KRStrToInt64(text);
    return !HasFailed();
}

bool cKRFileIStream::ReadInt8(int8_t& value) {
    if (mBinary) return cKRBinaryIStream::ReadInt8(value);
    int c;
    // At the end of the file value keeps what the caller had in it, unlike the wider integers,
    // which are set to 0 when no digit is found.
    if (!NextChar(c)) {
        mFailed = true;
        return false;
    }
    value = int8_t(c);
    return !HasFailed();
}

bool cKRFileIStream::ReadUint8(uint8_t& value) {
    if (mBinary) return cKRBinaryIStream::ReadUint8(value);
    int c;
    if (!NextChar(c)) {
        mFailed = true;
        return false;
    }
    value = uint8_t(c);
    return !HasFailed();
}

bool cKRFileIStream::ReadInt16(int16_t& value) {
    if (mBinary) return cKRBinaryIStream::ReadInt16(value);
    int64_t wide;
    // ReadSignedText sets wide on every path and keeps it within these limits, so the narrowing
    // loses nothing: "-40000" stores -32768 and returns false.
    const bool ok = ReadSignedText(INT16_MIN, INT16_MAX, wide);
    value = int16_t(wide);
    return ok;
}

bool cKRFileIStream::ReadUint16(uint16_t& value) {
    if (mBinary) return cKRBinaryIStream::ReadUint16(value);
    uint64_t wide;
    const bool ok = ReadUnsignedText(UINT16_MAX, wide);
    value = uint16_t(wide);
    return ok;
}

bool cKRFileIStream::ReadInt32(int32_t& value) {
    if (mBinary) return cKRBinaryIStream::ReadInt32(value);
    int64_t wide;
    const bool ok = ReadSignedText(INT32_MIN, INT32_MAX, wide);
    value = int32_t(wide);
    return ok;
}

bool cKRFileIStream::ReadUint32(uint32_t& value) {
    if (mBinary) return cKRBinaryIStream::ReadUint32(value);
    uint64_t wide;
    const bool ok = ReadUnsignedText(UINT32_MAX, wide);
    value = uint32_t(wide);
    return ok;
}

bool cKRFileIStream::ReadInt64(int64_t& value) {
    if (mBinary) return cKRBinaryIStream::ReadInt64(value);
    return ReadText64(true, value);
}

bool cKRFileIStream::ReadUint64(uint64_t& value) {
    if (mBinary) return cKRBinaryIStream::ReadUint64(value);
    int64_t signedValue;
    const bool ok = ReadText64(false, signedValue);
    value = uint64_t(signedValue);
    return ok;
}

bool cKRFileIStream::ReadFloat(float& value) {
    if (mBinary) return cKRBinaryIStream::ReadFloat(value);
    double wide;
    bool ok = ReadFloatingText(wide);
    // A double beyond the float range must not be converted directly, as that is undefined. "1e39"
    // followed by a space becomes infinity with its sign kept, and the read fails.
    if (ok && std::fabs(wide) > FLT_MAX) {
        mFailed = true;
        ok = false;
        wide = wide > 0 ? HUGE_VAL : -HUGE_VAL;
    }
    value = float(wide);
    return ok;
}

bool cKRFileIStream::ReadDouble(double& value) {
    if (mBinary) return cKRBinaryIStream::ReadDouble(value);
    return ReadFloatingText(value);
}

bool cKRFileIStream::ReadCString(char* buffer, uint32_t maximum) {
    if (mBinary) return cKRBinaryIStream::ReadCString(buffer, maximum);
    if (!buffer) return false;
    uint32_t count = 0;
    int c;
    // The peek leaves a zero character unread, so another call at that place gets no characters
    // and fails. The count + 1 keeps room for the terminator, which is written even when nothing
    // was read.
    while (count + 1 < maximum && PeekChar(c) && c != 0) {
        NextChar(c);
        buffer[count++] = char(c);
    }
    buffer[count] = 0;
    if (count == 0) mFailed = true;
    return !HasFailed();
}

bool cKRFileIStream::ReadString(cKRString& text) {
    if (mBinary) return cKRBinaryIStream::ReadString(text);
    text.Clear();
    char chunk[256];
    uint32_t used = 0;
    // Tells an empty string closed by a zero character, which succeeds, from having no characters
    // left, which fails.
    bool any = false;
    int c;
    while (NextChar(c)) {
        any = true;
        if (c == 0) break;
        chunk[used++] = char(c);
        if (used == sizeof chunk) {
            text.AppendChars(chunk, used);
            used = 0;
        }
    }
    // Hands over the part of the last chunk that was not yet appended, including text cut short by
    // the end of the file.
    text.AppendChars(chunk, used);
    if (!any) mFailed = true;
    return !HasFailed();
}
