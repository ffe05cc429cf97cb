/*
 * Checks cKRFile against real files in temporary folders. The object under test gets its paths
 * from TempFolder::Program, while test data is prepared and checked through HostPath with standard
 * library calls, so a mistake in the class cannot cancel itself out when the data is read back.
 * The buffering tests set the sizes before Open and then compare the object's view with the disk
 * or with the count of file system calls. Reads, writes and seeks share one logical position,
 * which the randomised test tracks beside an in-memory copy of the bytes.
 */
#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "platform/FileIO.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The stream is a temporary that is destroyed at the end of the statement, so the bytes are
// written and the file is closed before the function returns. An existing file is replaced.
void WriteHost(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Steps of 7 visit all 26 letters before repeating, and i / 251 shifts the sequence by one letter
// every 251 bytes, so data taken from a wrong offset is likely to look different. Index 0 gives
// 'a', index 1 gives 'h', and index 251 gives (1757 + 1) % 26 = 16, which is 'q'.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 251) % 26);
    return s;
}

struct DispositionCase {
    uint32_t creation;
    bool exists;
    bool opens;
    uint32_t error;            // the error field afterwards
    const char* contentAfter;  // null: no file
};

TEST(KRFile, CreationDispositionsAndErrorField) {
    // A true result does not imply a clear error field: kKRFileCreateAlways and kKRFileOpenAlways
    // on an existing file succeed and still report kKRFileErrorAlreadyExists. That is how a caller
    // tells an old file from a newly made one.
    const DispositionCase cases[] = {
        {kKRFileCreateNew, false, true, kKRFileErrorNone, ""},
        {kKRFileCreateNew, true, false, platform::kErrorFileExists, "old"},
        {kKRFileCreateAlways, false, true, 0, ""},
        {kKRFileCreateAlways, true, true, kKRFileErrorAlreadyExists, ""},
        {kKRFileOpenExisting, false, false, platform::kErrorFileNotFound, nullptr},
        {kKRFileOpenExisting, true, true, kKRFileErrorNone, "old"},
        {kKRFileOpenAlways, false, true, 0, ""},
        {kKRFileOpenAlways, true, true, kKRFileErrorAlreadyExists, "old"},
        {kKRFileTruncateExisting, false, false, platform::kErrorFileNotFound, nullptr},
        {kKRFileTruncateExisting, true, true, kKRFileErrorNone, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "creation " << c.creation << " exists " << c.exists);
        TempFolder dir;
        if (c.exists) WriteHost(dir.HostPath("f.bin"), "old");
        cKRFile file(dir.Program("f.bin").c_str());
        EXPECT_EQ(file.Open(kKRFileAccessReadWrite, c.creation, kKRFileShareRead), c.opens);
        EXPECT_EQ(file.GetLastError(), c.error);
        // The result is not checked because in the rows where Open failed there is nothing to
        // close, and Close then answers false.
        file.Close();
        // The null rows are failed opens of a missing file, which must not leave a new file
        // behind.
        if (c.contentAfter)
            EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("f.bin")), c.contentAfter);
        else
            EXPECT_FALSE(fs::exists(dir.HostPath("f.bin")));
    }
}

TEST(KRFile, OpenRulesAndModes) {
    TempFolder dir;
    WriteHost(dir.HostPath("f.bin"), "abc");
    cKRFile file(dir.Program("f.bin").c_str());
    // An unknown creation value leaves the error field as it was.
    EXPECT_FALSE(file.Open(kKRFileAccessRead, 5, kKRFileShareRead));
    EXPECT_EQ(file.GetLastError(), kKRFileErrorNone);
    uint32_t a = 0, c = 0, s = 0;
    // While closed, the object has no modes to report, and its position is -1 because 0 would be a
    // valid position.
    EXPECT_FALSE(file.GetOpenModes(a, c, s));
    EXPECT_EQ(file.GetPosition(), -1);

    ASSERT_TRUE(file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead));
    // Open on an open file keeps the handle and the modes.
    EXPECT_TRUE(file.Open(kKRFileAccessReadWrite, kKRFileCreateAlways, kKRFileShareNone));
    ASSERT_TRUE(file.GetOpenModes(a, c, s));
    EXPECT_EQ(a, kKRFileAccessRead);
    EXPECT_EQ(c, kKRFileOpenExisting);
    EXPECT_EQ(s, kKRFileShareRead);
    EXPECT_EQ(file.Length(), 3);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Close());
    // The second Open asked for kKRFileCreateAlways, which would have emptied the file had it been
    // carried out. The bytes still being there shows that it was not.
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("f.bin")), "abc");

    // An exclusive opener keeps others out.
    cKRFile other(dir.Program("f.bin").c_str());
    ASSERT_TRUE(file.Open(kKRFileAccessReadWrite, kKRFileOpenAlways, kKRFileShareNone));
    EXPECT_FALSE(other.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead));
    EXPECT_EQ(other.GetLastError(), platform::kErrorSharingViolation);
}

TEST(KRFile, NamesAreFoundWithoutCase) {
    TempFolder dir;
    fs::create_directories(dir.HostPath("downloads"));
    WriteHost(dir.HostPath("downloads/x.package"), "pkg");
    // The path differs from the one on disk in letter case and mixes both separators, so the
    // lookup has to cope with both at once.
    cKRFile file((dir.Program() + "\\Downloads/X.PACKAGE").c_str());
    ASSERT_TRUE(file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead));
    // There is no room for a terminator, so the comparison builds its string with an explicit
    // length.
    char buf[3];
    EXPECT_TRUE(file.Read(buf, 3));
    EXPECT_EQ(std::string(buf, 3), "pkg");
}

TEST(KRFile, BufferSizesAreEvenAndCapped) {
    cKRFile file;
    // The rows fit rounding down to an even number, with a result of 2 raised to 4: 7 gives 6,
    // 4097 gives 4096, 1 gives 0, and both 2 and 3 give 4. A negative size counts as 0, and
    // 5000000 is cut to 2048000.
    struct Case {
        int32_t read, write;
        uint32_t wantRead, wantWrite;
    } cases[] = {{3, 1, 4, 0}, {5000000, 4096, 2048000, 4096}, {-1, 2, 0, 4}, {7, 4097, 6, 4096}};
    for (const auto& c : cases) {
        EXPECT_TRUE(file.SetBufferSizes(c.read, c.write));
        uint32_t r = 0, w = 0;
        file.GetBufferSizes(r, w);
        EXPECT_EQ(r, c.wantRead);
        EXPECT_EQ(w, c.wantWrite);
    }
}

TEST(KRFile, BufferedReadsSaveSystemCalls) {
    TempFolder dir;
    const std::string content = Pattern(50000);
    WriteHost(dir.HostPath("f.bin"), content);
    cKRFile file(dir.Program("f.bin").c_str());
    file.SetBufferSizes(4096, 0);
    ASSERT_TRUE(file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead));

    char small[100];
    // Sampled after Open, so the calls made for opening are not counted. The first read fills the
    // 4096-byte buffer, and the second takes bytes 100 to 199 from it.
    uint64_t before = platform::FileSystemCallCount();
    ASSERT_TRUE(file.Read(small, 100));
    ASSERT_TRUE(file.Read(small, 100));
    EXPECT_EQ(platform::FileSystemCallCount() - before, 1u) << "two small reads, one refill";
    EXPECT_EQ(std::string(small, 100), content.substr(100, 100));

    // Seeking back inside the buffer costs nothing, and the position shows at once.
    before = platform::FileSystemCallCount();
    EXPECT_EQ(file.SeekToPosition(50), 50);
    EXPECT_EQ(file.GetPosition(), 50);
    ASSERT_TRUE(file.Read(small, 100));
    EXPECT_EQ(std::string(small, 100), content.substr(50, 100));
    // The read from 50 ended at 150, so -20 leads to 130. The next 10 bytes leave the position at
    // 140, where the large read below begins.
    EXPECT_EQ(file.SeekRelative(-20), 130);
    ASSERT_TRUE(file.Read(small, 10));
    EXPECT_EQ(std::string(small, 10), content.substr(130, 10));
    EXPECT_EQ(platform::FileSystemCallCount() - before, 0u);

    // A read of more than twice the buffer goes straight to the caller (one seek to the
    // logical position, one read).
    std::string big(10000, '\0');
    before = platform::FileSystemCallCount();
    // 10000 is more than 2 * 4096 = 8192, so the buffer is bypassed. The position must still
    // advance as usual, from 140 to 10140.
    ASSERT_TRUE(file.Read(big.data(), 10000));
    EXPECT_EQ(big, content.substr(140, 10000));
    EXPECT_LE(platform::FileSystemCallCount() - before, 2u);
    EXPECT_EQ(file.GetPosition(), 10140);

    // The end of the file gives a short count and true.
    EXPECT_EQ(file.Seek(-10, kKRSeekEnd), 49990);
    // The count goes in as the wanted size and comes back as the size delivered, here 100 and then
    // 10. Read has no way to report a short result, so at the end of the file it answers false
    // even for one byte.
    uint32_t count = 100;
    EXPECT_TRUE(file.ReadWithCount(small, count));
    EXPECT_EQ(count, 10u);
    EXPECT_FALSE(file.Read(small, 1));
}

TEST(KRFile, LengthCountsWaitingBytes) {
    TempFolder dir;
    cKRFile file(dir.Program("w.bin").c_str());
    file.SetBufferSizes(0, 4096);
    ASSERT_TRUE(file.Open(kKRFileAccessWrite, kKRFileCreateAlways, kKRFileShareRead));
    ASSERT_TRUE(file.Write("0123456789", 10));
    // Ten bytes fit in the 4096-byte buffer, so the disk still shows an empty file while Length
    // and GetPosition already include them.
    EXPECT_EQ(fs::file_size(dir.HostPath("w.bin")), 0u);
    EXPECT_EQ(file.Length(), 10);
    EXPECT_EQ(file.GetPosition(), 10);
    EXPECT_TRUE(file.Flush());
    EXPECT_EQ(fs::file_size(dir.HostPath("w.bin")), 10u);
    // Cutting the file to 4 bytes also pulls the position back from 10 to 4, so it does not stay
    // beyond the new end.
    EXPECT_TRUE(file.SetLength(4));
    EXPECT_EQ(file.GetPosition(), 4);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("w.bin")), "0123");
    EXPECT_EQ(file.Length(), 4) << "a closed file reports the size of its path";
}

// Random reads, writes and seeks through both buffers agree with a plain byte model.
TEST(KRFile, BufferedOperationsMatchAModel) {
    // The fixed seed repeats the same operations on each run, so a failure can be replayed.
    std::mt19937 rng(12345);
    for (int round = 0; round < 8; ++round) {
        TempFolder dir;
        std::string model = Pattern(3000);
        WriteHost(dir.HostPath("m.bin"), model);
        cKRFile file(dir.Program("m.bin").c_str());
        // Sizes from 0 to 299 against transfers of up to 699 bytes mix unbuffered, buffered and
        // bypassing operations, and odd sizes occur too.
        file.SetBufferSizes(int32_t(rng() % 300), int32_t(rng() % 300));
        ASSERT_TRUE(file.Open(kKRFileAccessReadWrite, kKRFileOpenExisting, kKRFileShareNone));
        int64_t pos = 0;
        for (int step = 0; step < 400; ++step) {
            switch (rng() % 4) {
            case 0: {  // read
                uint32_t n = rng() % 700;
                std::string got(n, '\0');
                uint32_t count = n;
                ASSERT_TRUE(file.ReadWithCount(got.data(), count));
                // A seek may have left pos up to 199 bytes past the end, where the unsigned
                // subtraction would wrap around. Reading there has to succeed with a count of 0.
                size_t avail = pos < int64_t(model.size()) ? model.size() - size_t(pos) : 0;
                ASSERT_EQ(count, std::min<size_t>(n, avail));
                // With pos past the end, substr would throw, so an empty read is not compared.
                if (count > 0) {
                    ASSERT_EQ(got.substr(0, count), model.substr(size_t(pos), count));
                }
                pos += count;
                break;
            }
            case 1: {  // write
                uint32_t n = rng() % 500;
                std::string bytes(n, char('A' + rng() % 26));
                ASSERT_TRUE(file.Write(bytes.data(), n));
                // Writing past the end fills the gap with zeros. With 3000 bytes and pos at 3100,
                // the model first grows to 3100 and then takes the new bytes.
                if (size_t(pos) > model.size()) model.resize(size_t(pos), '\0');
                // Only the overlap is replaced and the rest is appended: 300 bytes written at 2900
                // into 3000 replace the last 100 and leave 3200.
                model.replace(size_t(pos), std::min<size_t>(n, model.size() - size_t(pos)), bytes);
                pos += n;
                break;
            }
            case 2: {  // seek
                int32_t origin = int32_t(rng() % 3);
                int64_t target = int64_t(rng() % (model.size() + 200));
                // The same target is expressed from each origin, so Seek must return it whichever
                // origin was drawn. With pos at 500, a target of 200 is -300 from the current
                // position; with 3000 bytes it is -2800 from the end.
                int64_t offset = origin == kKRSeekBegin ? target
                                 : origin == kKRSeekCurrent ? target - pos
                                                            : target - int64_t(model.size());
                ASSERT_EQ(file.Seek(offset, origin), target);
                pos = target;
                break;
            }
            default:
                ASSERT_EQ(file.Length(), int64_t(model.size()));
                ASSERT_EQ(file.GetPosition(), pos);
                break;
            }
        }
        // Bytes may still wait in the write buffer, and Close has to put them on disk before the
        // host's copy is compared.
        ASSERT_TRUE(file.Close());
        ASSERT_EQ(testsupport::ReadHostFile(dir.HostPath("m.bin")), model);
    }
}

TEST(KRFile, PositionsAndLengthsBeyondFourGiB) {
    TempFolder dir;
    cKRFile file(dir.Program("big.bin").c_str());
    ASSERT_TRUE(file.Open(kKRFileAccessReadWrite, kKRFileCreateAlways, kKRFileShareNone));
    const int64_t five = int64_t(5) << 30;
    if (!file.SetLength(five)) GTEST_SKIP() << "the temporary folder takes no sparse 5 GiB file";
    EXPECT_EQ(file.Length(), five);
    // Cut to 32 bits this offset would be 123, so a narrowing anywhere on the way would show. It
    // lies inside the 5 GiB, so the write leaves the length unchanged.
    const int64_t at = (int64_t(4) << 30) + 123;
    EXPECT_EQ(file.SeekToPosition(at), at);
    ASSERT_TRUE(file.Write("far", 3));
    // The write moved the position to at + 3, so it must be set back before the same bytes can be
    // read.
    EXPECT_EQ(file.SeekToPosition(at), at);
    char buf[3];
    ASSERT_TRUE(file.Read(buf, 3));
    EXPECT_EQ(std::string(buf, 3), "far");
    EXPECT_EQ(file.GetPosition(), at + 3);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(KRGetFileSize(cKRString(dir.Program("big.bin").c_str())), five);
}

TEST(KRFile, RemoveRenameAndCopy) {
    TempFolder dir;
    WriteHost(dir.HostPath("a.txt"), "alpha");
    cKRFile file(dir.Program("a.txt").c_str());
    // A move into a missing directory fails, and the new path is kept anyway.
    cKRString missing((dir.Program("nowhere\\b.txt")).c_str());
    EXPECT_FALSE(file.Rename(missing));
    EXPECT_STREQ(file.GetPathChars(), missing.CStr());
    EXPECT_EQ(file.GetLastError(), platform::kErrorPathNotFound);

    // The failed Rename left the object pointing at the missing directory, so it needs a usable
    // path again. CopyFromPath copies onto this path.
    file.SetPathChars(dir.Program("c.txt").c_str());
    EXPECT_FALSE(file.Exists());
    EXPECT_TRUE(file.CopyFromPath(cKRString(dir.Program("a.txt").c_str()), false));
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("c.txt")), "alpha");
    // Changing the source makes the two outcomes differ: a refused copy leaves "alpha" in c.txt,
    // and a replacing one brings "beta".
    WriteHost(dir.HostPath("a.txt"), "beta");
    EXPECT_FALSE(file.CopyFromPath(cKRString(dir.Program("a.txt").c_str()), false));
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("c.txt")), "alpha");
    EXPECT_TRUE(file.CopyFromPath(cKRString(dir.Program("a.txt").c_str()), true));
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("c.txt")), "beta");

    EXPECT_TRUE(file.Rename(cKRString(dir.Program("d.txt").c_str())));
    EXPECT_TRUE(fs::exists(dir.HostPath("d.txt")));
    EXPECT_FALSE(fs::exists(dir.HostPath("c.txt")));
    // A move never replaces.
    EXPECT_FALSE(KRMoveFile(cKRString(dir.Program("d.txt").c_str()), cKRString(dir.Program("a.txt").c_str())));
    EXPECT_TRUE(file.Remove());
    EXPECT_FALSE(fs::exists(dir.HostPath("d.txt")));
    EXPECT_FALSE(file.Remove());
    EXPECT_EQ(file.GetLastError(), platform::kErrorFileNotFound);
    // Nothing but the copies' own files was left behind.
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir.Host())) n += e.is_regular_file();
    EXPECT_EQ(n, 1u);
}

TEST(KRFile, ComponentIdentityAndCounting) {
    auto* file = new cKRFile("x");
    void* out = nullptr;
    ASSERT_TRUE(file->QueryInterface(cIKRFile::kIID, &out));
    // The result travels through a void pointer, so it must hold the address of the cIKRFile part
    // exactly, which need not equal that of the whole object.
    EXPECT_EQ(out, static_cast<cIKRFile*>(file));
    EXPECT_TRUE(file->QueryInterface(cIKRUnknown::kIID, &out));
    EXPECT_FALSE(file->QueryInterface(0x12345678, &out));
    // Two queries succeeded and one failed, yet the count is 2, so a new object starts at 0 and a
    // failed query adds nothing.
    EXPECT_EQ(file->GetRefCount(), 2u);
    EXPECT_EQ(file->Release(), 1u);
    EXPECT_EQ(file->Release(), 0u);

    cIKRUnknown* made = cKRFile::Create();
    cIKRFile* asFile = nullptr;
    ASSERT_TRUE(KRQueryInterface(made, &asFile));
    EXPECT_FALSE(asFile->IsOpen());
    EXPECT_STREQ(asFile->GetPathChars(), "");
    // One query followed by one Release reaches 0, so the pointer from Create carries no reference
    // of its own.
    EXPECT_EQ(asFile->Release(), 0u);
}

}  // namespace
