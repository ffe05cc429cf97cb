#pragma once
#include "framework/files/KRFile.h"
#include "framework/files/KRStreamText.h"
#include "framework/text/KRString.h"

// File streams. Their state is the three sticky flags of a standard file stream: end of
// file, failure (a value could not be read or written) and loss (the file itself failed);
// HasFailed is true once any of them is set.
//
// Text mode is what every caller uses: values are written and read as text, and line
// breaks are CR LF in the file and "\n" in the program. Binary mode uses the typed layout
// of the binary streams.

// Output to a file. A stream that starts the file afresh writes a replacement file beside
// it that takes the old file's place only when the stream closes without failure, so a
// failed or interrupted write never destroys the previous contents. Streams that append,
// or that flush after every string (live logs that others read while they grow), write
// the file in place.
class cKRFileOStream : public cKRTextOStream {
public:
    cKRFileOStream(const char* path, bool binary = false, bool native = true,
                   bool flushEachString = false, bool append = false);
    cKRFileOStream(const cIKRString& path, bool binary = false, bool native = true,
                   bool flushEachString = false, bool append = false);

    bool Flush() override;
    bool WriteBytes(const void* data, uint32_t count) override;
    bool HasFailed() override { return mEndOfFile || mFailed || mLost; }

    // Binary mode: the binary layout, except that WriteCString writes the characters
    // alone (no count, no zero). Text mode: numbers as text, strings as their characters.
    bool WriteInt8(int8_t value) override;
    bool WriteUint8(uint8_t value) override;
    bool WriteInt16(int16_t value) override;
    bool WriteUint16(uint16_t value) override;
    bool WriteInt32(int32_t value) override;
    bool WriteUint32(uint32_t value) override;
    bool WriteInt64(int64_t value) override;
    bool WriteUint64(uint64_t value) override;
    bool WriteFloat(float value) override;
    bool WriteDouble(double value) override;
    bool WriteCString(const char* text) override;
    bool WriteString(const cKRString& text) override;

    // Flushes and closes; a replacement file then takes the target's place. False when
    // anything failed (the target keeps its old contents then). The destructor closes too.
    bool Close();
    bool IsOpen() { return mFile.IsOpen(); }

    // Component streams die in their last Release; a stream on the stack (count 0)
    // closes here.
    ~cKRFileOStream() override;

private:
    void Open(bool append);
    bool WriteToFile(const void* data, uint32_t count);

    cKRFile mFile;
    cKRString mTargetPath;
    bool mBinary;
    bool mFlushEachString;
    bool mReplacing = false;
    bool mEndOfFile = false;
    bool mFailed = false;
    bool mLost = false;
};

// Input from a file.
class cKRFileIStream : public cKRBinaryIStream {
public:
    cKRFileIStream(const char* path, bool binary = false, bool native = true);
    cKRFileIStream(const cIKRString& path, bool binary = false, bool native = true);

    // Skips count characters (bytes in binary mode); running into the end of the file
    // sets the end-of-file flag.
    bool Skip(uint32_t count) override;
    bool ReadBytes(void* buffer, uint32_t count) override;
    bool HasFailed() override { return mEndOfFile || mFailed || mLost; }
    uint64_t GetBytesRemaining() override;
    void MarkFailed() override { mFailed = true; }

    // Text mode: 8-bit values are one character; other numbers are read as decimal text
    // starting at the current character (no white space is skipped), stopping before the
    // first character that cannot continue the number. 64-bit values take a sign or digit
    // and then up to 20 further characters of whatever kind, read as by KRStrToInt64.
    // A read that reaches the end of the file returns false even when it delivered.
    bool ReadInt8(int8_t& value) override;
    bool ReadUint8(uint8_t& value) override;
    bool ReadInt16(int16_t& value) override;
    bool ReadUint16(uint16_t& value) override;
    bool ReadInt32(int32_t& value) override;
    bool ReadUint32(uint32_t& value) override;
    bool ReadInt64(int64_t& value) override;
    bool ReadUint64(uint64_t& value) override;
    bool ReadFloat(float& value) override;
    bool ReadDouble(double& value) override;
    // Text mode: at most maximum - 1 characters, stopping before a zero character; no
    // character at all is a failure.
    bool ReadCString(char* buffer, uint32_t maximum) override;
    // Text mode: the characters up to a zero character (consumed) or the end of the file.
    bool ReadString(cKRString& text) override;

    bool IsOpen() { return mFile.IsOpen(); }

    ~cKRFileIStream() override = default;

private:
    void Open();
    // One character, CR LF read as "\n" in text mode; false (end of file set) at the end.
    bool NextChar(int& c);
    // The next character without consuming it.
    bool PeekChar(int& c);
    // One byte of the file as it is.
    bool NextByte(int& c);
    // Decimal integer text as the standard extraction reads it: optional sign, digits.
    // Out-of-range values are clamped to the limit and fail.
    bool ReadSignedText(int64_t minimum, int64_t maximum, int64_t& value);
    bool ReadUnsignedText(uint64_t maximum, uint64_t& value);
    // Optional sign and digits; false (failed set) when no digit came.
    bool ReadDigits(bool& negative, uint64_t& magnitude, bool& overflow);
    bool ReadFloatingText(double& value);
    bool ReadText64(bool isSigned, int64_t& value);

    cKRFile mFile;
    bool mBinary;
    int mPendingByte = -1;  // a byte read ahead after a lone CR, or -1
    int mPeekedChar = -1;   // a character peeked at, or -1
    bool mEndOfFile = false;
    bool mFailed = false;
    bool mLost = false;
};
