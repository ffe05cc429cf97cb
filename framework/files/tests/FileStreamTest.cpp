/*
 * Drives the file-backed input and output streams from one side and checks them from the other: a
 * test writes through a stream and compares the raw host bytes, or plants raw bytes and reads them
 * through a stream. The fixture gives each test an empty folder and names the same file in two
 * ways, as a host path for the standard library and as a program path for the streams. Streams are
 * allocated with new, referenced at once and given up with Release, which also has to finish the
 * output where Close is not called. Binary tests fix the byte layout and count checks, text tests
 * the number parsing, line ends and zero-ended strings.
 */
#include "framework/files/KRFileStream.h"
#include "framework/files/KRMemoryStream.h"
#include "platform/Drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keep test programs that run at the same time out of each
        // other's folders.
        mFolder = fs::temp_directory_path() /
                  ("kr-filestream-" + std::to_string(getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left; the replacement test
        // counts the entries of this folder and would be thrown off by extra ones.
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
    }
    void TearDown() override { fs::remove_all(mFolder); }

    std::string HostPath(const char* name) const { return (mFolder / name).string(); }
    cKRString ProgramPath(const char* name) const {
        return cKRString(platform::ProgramPathFromHostPath(HostPath(name)));
    }
    std::string ReadHost(const char* name) const {
        // Binary on the host side too, so that CR LF pairs and zero bytes reach the comparison as
        // they are on disk.
        std::ifstream in(HostPath(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteHost(const char* name, const std::string& bytes) const {
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before the test opens it.
        std::ofstream(HostPath(name), std::ios::binary) << bytes;
    }

    fs::path mFolder;
};

TEST_F(FileStreamTest, BinaryModeLayoutInBothByteOrders) {
    for (bool native : {true, false}) {
        SCOPED_TRACE(native ? "native" : "swapped");
        auto* out = new cKRFileOStream(ProgramPath("b.bin"), true, native);
        out->AddRef();
        ASSERT_FALSE(out->HasFailed());
        // 258 is 0x0102, so its two bytes differ and show the order: 02 01 in the native case, 01
        // 02 in the swapped one.
        EXPECT_TRUE(out->WriteInt16(258));
        EXPECT_TRUE(out->WriteInt32(1));
        EXPECT_TRUE(out->WriteFloat(1.0f));
        EXPECT_TRUE(out->WriteCString("ab"));  // characters only in a binary file stream
        EXPECT_TRUE(out->WriteString(cKRString("xyz")));
        EXPECT_TRUE(out->Close());
        out->Release();
        // The length is given because the literals hold zero bytes: 2 + 4 + 4 + 2 + 1 + 3 = 16.
        // Each literal is split before "ab", since a and b would otherwise be read as further hex
        // digits of \x3F. The count 03 in front of "xyz" is the same in both orders.
        const std::string expected =
            native ? std::string("\x02\x01\x01\x00\x00\x00\x00\x00\x80\x3F" "ab\x03xyz", 16)
                   : std::string("\x01\x02\x00\x00\x00\x01\x00\x00\x80\x3F" "ab\x03xyz", 16);
        EXPECT_EQ(ReadHost("b.bin"), expected);

        auto* in = new cKRFileIStream(ProgramPath("b.bin"), true, native);
        in->AddRef();
        int16_t i16 = 0;
        int32_t i32 = 0;
        float f = 0;
        char chars[3];
        cKRString text;
        EXPECT_TRUE(in->ReadInt16(i16));
        EXPECT_TRUE(in->ReadInt32(i32));
        EXPECT_TRUE(in->ReadFloat(f));
        // The two characters were written without a count or an end mark, so the reader has to
        // know how many to ask for.
        EXPECT_TRUE(in->ReadBytes(chars, 2));
        EXPECT_TRUE(in->ReadString(text));
        EXPECT_EQ(i16, 258);
        EXPECT_EQ(i32, 1);
        EXPECT_EQ(f, 1.0f);
        EXPECT_EQ(text.View(), "xyz");
        EXPECT_FALSE(in->HasFailed());
        uint8_t extra;
        // The failure state is set by the read that runs past the end, not by having consumed the
        // last byte; the check just before still finds the stream good.
        EXPECT_FALSE(in->ReadUint8(extra));
        EXPECT_TRUE(in->HasFailed());
        in->Release();
    }
}

TEST_F(FileStreamTest, BinaryCountsBeyondTheFileFailWithoutAllocating) {
    // Only "abc" follows the count at the front, far less than it announces, so the string must be
    // refused and stay empty.
    WriteHost("lie.bin", std::string("\xFF\xFF\xFF\xFF\x0F" "abc", 8));
    auto* in = new cKRFileIStream(ProgramPath("lie.bin"), true);
    in->AddRef();
    cKRString text;
    EXPECT_FALSE(in->ReadString(text));
    EXPECT_TRUE(in->HasFailed());
    EXPECT_TRUE(text.IsEmpty());
    in->Release();

    // A memory stream restored from a file checks the size against the file too.
    WriteHost("mem.bin", std::string("\x00\x00\x00\x7F" "abc", 7));
    in = new cKRFileIStream(ProgramPath("mem.bin"), true);
    in->AddRef();
    cKRMemoryStream restored;
    EXPECT_FALSE(in->ReadObject(&restored));
    // A capacity of 0 shows that the size was refused before any buffer was reserved for it.
    EXPECT_EQ(restored.GetCapacity(), 0u);
    in->Release();
}

TEST_F(FileStreamTest, TextModeWritesNumbersAsTextAndLinesAsCrLf) {
    auto* out = new cKRFileOStream(ProgramPath("t.txt"));
    out->AddRef();
    // Numbers get no separator of their own: -1 and 255 run together as "-1255", and the space
    // before 0.25 is there only because the test writes it.
    out->WriteInt8(-1);
    out->WriteUint8(255);
    out->WriteCString(" ");
    out->WriteFloat(0.25f);
    out->WriteString(cKRString("\nline\n"));
    // Even raw bytes have their line feeds turned into CR LF in text mode, so these 3 bytes become
    // 4 in the file.
    out->WriteBytes("x\ny", 3);
    EXPECT_FALSE(out->HasFailed());
    // There is no Close here; the last Release must bring everything to the file before it is read
    // back.
    out->Release();
    EXPECT_EQ(ReadHost("t.txt"), "-1255 0.25\r\nline\r\nx\r\ny");
}

TEST_F(FileStreamTest, ReplacementKeepsTheOldFileUntilClose) {
    WriteHost("keep.txt", "old contents");
    auto* out = new cKRFileOStream(ProgramPath("keep.txt"));
    out->AddRef();
    out->WriteCString("new");
    // Flush does not publish a replacement: the old contents stay under the name until Close swaps
    // the new file in.
    out->Flush();
    EXPECT_EQ(ReadHost("keep.txt"), "old contents");
    EXPECT_TRUE(out->Close());
    EXPECT_EQ(ReadHost("keep.txt"), "new");
    out->Release();
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(mFolder)) ++files;
    EXPECT_EQ(files, 1u);  // no replacement file left behind
}

TEST_F(FileStreamTest, AppendAndLiveFlushWriteInPlace) {
    WriteHost("log.txt", "first\r\n");
    // The last argument turns on appending, which keeps "first". The stream further down sets the
    // one before it instead, which makes each write visible in the file at once.
    auto* appending = new cKRFileOStream(ProgramPath("log.txt"), false, true, false, true);
    appending->AddRef();
    appending->WriteCString("second\n");
    appending->Release();
    EXPECT_EQ(ReadHost("log.txt"), "first\r\nsecond\r\n");

    auto* live = new cKRFileOStream(ProgramPath("live.txt"), false, true, true);
    live->AddRef();
    live->WriteCString("seen at once");
    // Read while the stream is still open, with neither Flush nor Close before it.
    EXPECT_EQ(ReadHost("live.txt"), "seen at once");
    live->Release();
}

TEST_F(FileStreamTest, UnopenableFilesFail) {
    auto* out = new cKRFileOStream(ProgramPath("missing-folder/x.txt"));
    out->AddRef();
    // A constructor cannot return an error, so a failed open shows up as the failure state, and
    // later writes and reads answer false.
    EXPECT_TRUE(out->HasFailed());
    EXPECT_FALSE(out->WriteCString("x"));
    out->Release();
    auto* in = new cKRFileIStream(ProgramPath("absent.txt"));
    in->AddRef();
    EXPECT_TRUE(in->HasFailed());
    int32_t value;
    EXPECT_FALSE(in->ReadInt32(value));
    in->Release();
}

TEST_F(FileStreamTest, TextModeSixtyFourBitReadConsumesAFixedRun) {
    WriteHost("n.txt", "12 34");
    auto* in = new cKRFileIStream(ProgramPath("n.txt"));
    in->AddRef();
    int64_t value = 0;
    // The value is parsed from what was there although the call fails: the file has 5 characters,
    // fewer than the fixed run the read asks for.
    EXPECT_FALSE(in->ReadInt64(value));  // the file ended during the read
    EXPECT_EQ(value, 12);
    in->Release();

    WriteHost("h.txt", "0x1F,then-more-text-that-is-long-enough");
    in = new cKRFileIStream(ProgramPath("h.txt"));
    in->AddRef();
    uint64_t hex = 0;
    EXPECT_TRUE(in->ReadUint64(hex));
    EXPECT_EQ(hex, 0x1Fu);
    char rest[16];
    // 21 characters are gone, "0x1F," (5), "then-more-text-" (15) and one "t". A size of 16 then
    // yields 15 characters and the terminator.
    EXPECT_TRUE(in->ReadCString(rest, 16));
    EXPECT_STREQ(rest, "hat-is-long-eno");  // the number took 1 + 20 characters
    in->Release();

    WriteHost("x.txt", "x5");
    in = new cKRFileIStream(ProgramPath("x.txt"));
    in->AddRef();
    EXPECT_TRUE(in->ReadInt64(value));  // not a number: nothing more is read, value 0
    EXPECT_EQ(value, 0);
    uint8_t next = 0;
    // The "x" was used up by the failed number, so the next byte is the "5".
    EXPECT_TRUE(in->ReadUint8(next));
    EXPECT_EQ(next, '5');
    in->Release();
}

TEST_F(FileStreamTest, TextModeNumbersStopAtTheFirstForeignCharacter) {
    WriteHost("v.txt", "-123,70000;1.5e3|+7\r\nrest");
    auto* in = new cKRFileIStream(ProgramPath("v.txt"));
    in->AddRef();
    int32_t i32 = 0;
    int16_t i16 = 0;
    double d = 0;
    float f = 0;
    int8_t c = 0;
    EXPECT_TRUE(in->ReadInt32(i32));
    EXPECT_EQ(i32, -123);
    // The comma that ended -123 is still unread, so the test has to step over it before the next
    // number.
    EXPECT_TRUE(in->Skip(1));
    // 70000 is above the 16-bit maximum of 32767.
    EXPECT_FALSE(in->ReadInt16(i16));  // out of range: clamped, failed
    EXPECT_EQ(i16, INT16_MAX);
    in->Release();

    in = new cKRFileIStream(ProgramPath("v.txt"));
    // A new stream starts again at the front. This time ReadInt8 takes the comma as a plain
    // character, unlike the wider integer reads, which parse digits.
    in->AddRef();
    EXPECT_TRUE(in->ReadInt32(i32));
    EXPECT_TRUE(in->ReadInt8(c));
    EXPECT_EQ(c, ',');
    EXPECT_TRUE(in->ReadInt32(i32));
    EXPECT_TRUE(in->Skip(1));
    EXPECT_TRUE(in->ReadDouble(d));
    EXPECT_EQ(d, 1500.0);
    EXPECT_TRUE(in->Skip(1));
    // A leading plus sign is accepted as part of the number.
    EXPECT_TRUE(in->ReadFloat(f));
    EXPECT_EQ(f, 7.0f);
    EXPECT_TRUE(in->ReadInt8(c));
    EXPECT_EQ(c, '\n');  // CR LF arrives as one line feed
    EXPECT_FALSE(in->ReadInt32(i32));  // 'r' starts no number
    EXPECT_TRUE(in->HasFailed());
    in->Release();
}

TEST_F(FileStreamTest, TextModeStrings) {
    WriteHost("s.txt", std::string("abcdef\0tail", 11));
    auto* in = new cKRFileIStream(ProgramPath("s.txt"));
    in->AddRef();
    char buffer[8];
    // A size of 4 leaves room for three characters and the terminator; "d" stays in the stream for
    // the next read.
    EXPECT_TRUE(in->ReadCString(buffer, 4));
    EXPECT_STREQ(buffer, "abc");
    cKRString text;
    EXPECT_TRUE(in->ReadString(text));  // up to and including the zero character
    EXPECT_EQ(text.View(), "def");
    // The characters read before the end are still delivered, so the text has to be looked at
    // separately from the result.
    EXPECT_FALSE(in->ReadString(text));  // runs into the end of the file
    EXPECT_EQ(text.View(), "tail");
    in->Release();
}

}  // namespace
