/*
 * Checks cKRTextFile against files whose exact bytes are known. Input is written straight to the
 * host folder, past the class, and read back through the program path; most reads call ReadLine
 * without Open, so it has to open the file itself. Output goes the other way: lines are written
 * through the class, the file is closed, and its raw bytes are compared. The mark at the start of
 * a file decides between 8-bit and 16-bit mode.
 */
#include "framework/files/KRTextFile.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps CR and LF as given, and the temporary stream closes the file at the end of the
// statement, before a test reads it.
void WriteHost(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> AllLines(const std::string& programPath) {
    cKRTextFile file(programPath.c_str());
    std::vector<std::string> lines;
    cKRString line;
    while (file.ReadLine(line)) {
        lines.push_back(line.ToStdString());
        // Ends the loop if ReadLine never reports the end of the file, so the test fails instead
        // of hanging.
        if (lines.size() > 100) break;
    }
    return lines;
}

// The flag changes the mark only; the units are written low byte first either way.
std::string Utf16(const std::u16string& text, bool bigEndianMark = false) {
    std::string b = bigEndianMark ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    for (char16_t u : text) {
        b += char(u & 0xFF);
        b += char(u >> 8);
    }
    return b;
}

// CR and LF side by side, in either order, end one line, while two of the same end two and leave
// an empty line between them. A line end that closes the file adds no further line.
TEST(KRTextFile, LineEndsIn8BitText) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\r\rb\r", {"a", "", "b"}},
        {"x", {"x"}},
        {"", {}},
        {"\r\n", {""}},
        {std::string(300, 'L') + "\r\nshort", {std::string(300, 'L'), "short"}},
        {std::string(127, 'q') + "\r\n", {std::string(127, 'q')}},
        {std::string(128, 'q') + "\n\r" + std::string(128, 'r'), {std::string(128, 'q'), std::string(128, 'r')}},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        WriteHost(dir.HostPath("t.txt"), c.bytes);
        EXPECT_EQ(AllLines(dir.Program("t.txt")), c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST(KRTextFile, Utf16TextWithEitherMark) {
    TempFolder dir;
    WriteHost(dir.HostPath("u.txt"), Utf16(u"hi\u00e9\r\nsecond\n\nthird"));
    cKRTextFile file(dir.Program("u.txt").c_str());
    cKRString line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(file.GetMode(), uint32_t(cKRTextFile::kMode16Bit));
    EXPECT_TRUE(file.HasByteOrderMark());
    EXPECT_EQ(line.ToStdString(), "hi?");
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line.ToStdString(), "second");
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line.ToStdString(), "");
    // The word third does not fit: the call fills three bytes, and the next ReadLine fails, so the
    // rest of the line is dropped and not returned later.
    char buf[3];
    uint32_t size = sizeof buf;
    ASSERT_TRUE(file.ReadLine(buf, size));
    EXPECT_EQ(std::string(buf, size), "thi");
    EXPECT_FALSE(file.ReadLine(line));

    // The big-endian mark also selects 16-bit units, still read little-endian.
    WriteHost(dir.HostPath("be.txt"), Utf16(u"ok", true));
    EXPECT_EQ(AllLines(dir.Program("be.txt")), std::vector<std::string>{"ok"});
    // A one-byte file gets no mark test.
    WriteHost(dir.HostPath("one.txt"), "\xFF");
    EXPECT_EQ(AllLines(dir.Program("one.txt")), std::vector<std::string>{"\xFF"});
}

TEST(KRTextFile, ReopeningStartsAgainIn8BitMode) {
    TempFolder dir;
    WriteHost(dir.HostPath("u.txt"), Utf16(u"wide"));
    WriteHost(dir.HostPath("a.txt"), "narrow\r\n");
    cKRTextFile file(dir.Program("u.txt").c_str());
    cKRString line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line.ToStdString(), "wide");
    file.Close();
    file.SetPathChars(dir.Program("a.txt").c_str());
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(file.GetMode(), uint32_t(cKRTextFile::kMode8Bit));
    EXPECT_FALSE(file.HasByteOrderMark());
    EXPECT_EQ(line.ToStdString(), "narrow");
}

TEST(KRTextFile, WritesLinesWithCrLf) {
    TempFolder dir;
    cKRTextFile file(dir.Program("w.txt").c_str());
    ASSERT_TRUE(file.Open(kKRFileAccessWrite, kKRFileCreateAlways, kKRFileShareRead));
    EXPECT_EQ(file.GetMode(), uint32_t(cKRTextFile::kMode8Bit));
    EXPECT_TRUE(file.WriteLine("x", 1));
    EXPECT_TRUE(file.WriteLine(cKRString("")));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("w.txt")), "x\r\n\r\n");

    // A 16-bit file gets 16-bit line ends.
    WriteHost(dir.HostPath("u.txt"), Utf16(u""));
    cKRTextFile wide(dir.Program("u.txt").c_str());
    // Opening the existing file keeps its mark, which sets the mode; creating it anew would
    // discard the mark.
    ASSERT_TRUE(wide.Open(kKRFileAccessReadWrite, kKRFileOpenExisting, kKRFileShareRead));
    ASSERT_EQ(wide.GetMode(), uint32_t(cKRTextFile::kMode16Bit));
    // The length counts bytes, so 2 is one 16-bit unit.
    EXPECT_TRUE(wide.WriteLine("h\0", 2));
    ASSERT_TRUE(wide.Close());
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("u.txt")), std::string("\xFF\xFEh\0\r\0\n\0", 8));
}

}  // namespace
