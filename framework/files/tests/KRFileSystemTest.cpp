/*
 * Checks the file helpers that work on whole paths: unique temporary names, attributes, sizes and
 * times, shortcut files, copying and moving. Shortcuts are built byte by byte by the small writers
 * at the top, so the parser can be given valid ones, truncated ones and ones with damaged offsets,
 * and the same files are then opened through the ordinary file class. Much of the rest concerns
 * what stays true after a failure, such as a target kept whole or a result buffer left empty.
 */
#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

void WriteHost(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

cKRString Str(const std::string& s) { return cKRString(s.c_str()); }

// Lowest byte first, so 0x1234 is appended as 34 12.
void PutU16(std::string& b, uint32_t v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
void PutU32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}
// One 16-bit unit for each character and a zero unit at the end. The cast to uint8_t keeps a
// character above 127 from being sign-extended into the upper byte.
void PutWide(std::string& b, const std::string& ascii) {
    for (char c : ascii) PutU16(b, uint8_t(c));
    PutU16(b, 0);
}

// The header opens with its own size, 0x4C or 76 bytes. Size, class id and flags fill 4 + 16 + 4 =
// 24 bytes and the resize pads the other 52 with zeros.
std::string ShortcutHeader(uint32_t flags) {
    std::string b;
    PutU32(b, 0x4C);
    const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    b.append(reinterpret_cast<const char*>(clsid), 16);
    PutU32(b, flags);
    b.resize(0x4C, '\0');
    return b;
}

// A shortcut whose link information names target as its local base path (Unicode form).
std::string ShortcutTo(const std::string& target) {
    // The flags announce a link information block after the header and 16-bit strings.
    std::string b = ShortcutHeader(0x2 | 0x80);
    // Built apart from the header, because the offsets in it count from the start of this block.
    std::string info;
    // Nine fields of 4 bytes make 36, or 0x24. Adding a field below means changing this number, or
    // every offset is wrong.
    const uint32_t header = 0x24;
    std::string ansi = target + '\0';
    std::string wide;
    PutWide(wide, target);
    uint32_t ansiOffset = header + 1;  // after a zero-length suffix byte
    // With a target of 13 characters the narrow path starts at 37 and takes 14 bytes, the wide one
    // starts at 51 and takes 28, and the block ends at 81 after the 2 bytes of the empty wide
    // suffix at 79.
    uint32_t wideOffset = ansiOffset + uint32_t(ansi.size());
    uint32_t total = wideOffset + uint32_t(wide.size()) + 2;
    PutU32(info, total);
    PutU32(info, header);
    PutU32(info, 1);            // volume id and local base path
    PutU32(info, 0);            // volume id offset (unused here)
    PutU32(info, ansiOffset);   // local base path
    PutU32(info, 0);            // network link
    PutU32(info, header);       // common path suffix: the empty string at the header's end
    PutU32(info, wideOffset);   // local base path, Unicode
    PutU32(info, total - 2);    // common path suffix, Unicode: empty
    // The zero byte directly after the fields is the empty suffix that the narrow suffix offset
    // points at.
    info += '\0';
    info += ansi;
    info += wide;
    PutU16(info, 0);
    b += info;
    return b;
}

// A temporary name is the directory as given, the prefix taken from the name ("BQ_" when
// empty), a number and the extension (".tmp" when none); its empty file reserves it.
TEST(KRFileSystem, TempNamesAreDirectoryPrefixNumberAndExtension) {
    cKRString temp;
    ASSERT_TRUE(KRGetTempDirectory(temp));
    TempFolder dir;
    const std::string folder = dir.Program();
    // A null extension asks for the default one. The start and end columns frame the number, whose
    // value is not predicted.
    const struct {
        const char* what;
        bool inDirectory;
        std::string directory, prefix;
        const char* extension;
        std::string start, end;
    } cases[] = {
        {"temporary, defaults", false, "", "", nullptr, temp.ToStdString() + "BQ_", ".tmp"},
        {"temporary, own prefix and extension", false, "", "log_", ".txt", temp.ToStdString() + "log_", ".txt"},
        {"directory, defaults", true, folder + "\\", "", nullptr, folder + "\\BQ_", ".tmp"},
        {"directory, own prefix and extension", true, folder + "\\", "pfx_", ".dat", folder + "\\pfx_", ".dat"},
        // No separator is added: the directory's last part begins the file's name.
        {"directory without a separator", true, folder + "\\in", "pfx", nullptr, folder + "\\inpfx", ".tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cKRString name(c.prefix.c_str());
        ASSERT_TRUE(c.inDirectory ? KRMakeTempFileNameIn(Str(c.directory), name, c.extension)
                                  : KRMakeTempFileName(name, c.extension));
        const std::string made = name.ToStdString();
        // Both ends are checked first, so that the arithmetic on the lengths below cuts out
        // exactly the number.
        ASSERT_TRUE(made.starts_with(c.start) && made.ends_with(c.end)) << made;
        const std::string number = made.substr(c.start.size(), made.size() - c.start.size() - c.end.size());
        // Converting there and back rejects anything but a plain decimal number: "007" would come
        // back as "7", and text without digits makes stoll throw.
        EXPECT_EQ(number, std::to_string(std::stoll(number))) << made;
        EXPECT_TRUE(KRFileExists(name));
        // The reserving file exists but is empty, which reads as 0 and not as the -1 of a missing
        // file.
        EXPECT_EQ(KRGetFileSize(name), 0);
        // The next name in the same place is another one while the first file stays.
        cKRString next(c.prefix.c_str());
        ASSERT_TRUE(c.inDirectory ? KRMakeTempFileNameIn(Str(c.directory), next, c.extension)
                                  : KRMakeTempFileName(next, c.extension));
        EXPECT_NE(next.ToStdString(), made);
        EXPECT_TRUE(KRDeleteFile(name));
        EXPECT_TRUE(KRDeleteFile(next));
    }
}

// Names made at once from several threads are all distinct; a long prefix is cut whole.
TEST(KRFileSystem, TempNamesAreDistinctAndPrefixesCutWhole) {
    TempFolder dir;
    cKRString base = Str(dir.Program() + "\\");
    // One set for each thread, so the threads share no container and need no lock; the sets are
    // compared only after both have been joined.
    std::set<std::string> names[2];
    auto make = [&](int t) {
        for (int i = 0; i < 100; ++i) {
            cKRString n("pfx_");
            if (KRMakeTempFileNameIn(base, n, ".dat")) names[t].insert(n.ToStdString());
        }
    };
    std::thread a(make, 0), b(make, 1);
    a.join();
    b.join();
    // 100 different entries mean that no call failed and that no name came twice within the
    // thread; the loop below compares across the threads.
    ASSERT_EQ(names[0].size(), 100u);
    ASSERT_EQ(names[1].size(), 100u);
    for (const auto& n : names[0]) EXPECT_EQ(names[1].count(n), 0u) << n;
    // A prefix is cut at 244 bytes, never inside a UTF-8 character.
    std::string longPrefix(243, 'p');
    longPrefix += "\xC3\xA9";  // 245 bytes, the last character straddles the cut
    cKRString cut(longPrefix.c_str());
    ASSERT_TRUE(KRMakeTempFileNameIn(base, cut, ".x"));
    // Strips the directory, leaving the file name that begins with the shortened prefix.
    std::string leafCut(cut.View().substr(base.Length()));
    // The first 243 bytes must be the prefix unchanged. The byte after them is taken from the name
    // itself; the next check is the one that says it is not the first half of the divided
    // character.
    EXPECT_EQ(leafCut.substr(0, 244), std::string(243, 'p') + leafCut[243]);
    EXPECT_NE(leafCut[243], '\xC3');
}

TEST(KRFileSystem, AttributesOfFilesDirectoriesAndMissingPaths) {
    TempFolder dir;
    WriteHost(dir.HostPath("a.txt"), "x");
    cKRString file = Str(dir.Program("a.txt"));
    cKRString folder = Str(dir.Program());
    cKRString missing = Str(dir.Program("missing"));
    EXPECT_FALSE(KRCheckFileAttributes(file, kKRFileAttrShortcut));
    // With this extra flag the file is not examined for being a shortcut, and the answer for the
    // same file turns to true.
    EXPECT_TRUE(KRCheckFileAttributes(file, kKRFileAttrShortcut | kKRFileAttrNoShortcutTest));
    EXPECT_TRUE(KRCheckFileAttributes(folder, kKRFileAttrDirectory));
    EXPECT_FALSE(KRCheckFileAttributes(file, kKRFileAttrDirectory));
    // A path whose attributes cannot be read has none of them.
    EXPECT_FALSE(KRCheckFileAttributes(missing, kKRFileAttrDirectory));
    // Even an empty set of wanted attributes is refused for a path that does not exist.
    EXPECT_FALSE(KRCheckFileAttributes(missing, 0));

    EXPECT_TRUE(KRCheckFileAttributes(file, kKRFileAttrWritable));
    EXPECT_TRUE(KRSetFileAttributes(file, kKRFileAttrReadOnly, true));
    EXPECT_TRUE(KRCheckFileAttributes(file, kKRFileAttrReadOnly));
    EXPECT_FALSE(KRCheckFileAttributes(file, kKRFileAttrWritable));
    // Writable and read-only are two views of one state: setting the first clears the second.
    EXPECT_TRUE(KRSetFileAttributes(file, kKRFileAttrWritable, true));
    EXPECT_TRUE(KRCheckFileAttributes(file, kKRFileAttrWritable));
    // Being a directory can be asked about but not set.
    EXPECT_FALSE(KRSetFileAttributes(file, kKRFileAttrDirectory, true));
    EXPECT_FALSE(KRSetFileAttributes(file, kKRFileAttrHidden, true)) << "the host cannot keep it";
    EXPECT_TRUE(KRSetFileAttributes(file, kKRFileAttrHidden, false)) << "already so";
    EXPECT_FALSE(KRSetFileAttributes(missing, kKRFileAttrReadOnly, true));

    EXPECT_GT(KRGetFileTime(file, kKRFileTimeModification), 1500000000);
    // An unknown kind of time answers 0, as does a missing file, so 0 has to be read as "no time".
    EXPECT_EQ(KRGetFileTime(file, 4), 0);
    EXPECT_EQ(KRGetFileTime(missing, kKRFileTimeModification), 0);
    // Distinguishes a missing file from an empty one, whose size is 0.
    EXPECT_EQ(KRGetFileSize(missing), -1);
    EXPECT_GT(KRGetDiskFreeSpace(folder), 0u);
    cKRString label;
    EXPECT_FALSE(KRGetVolumeName(folder, label));

    EXPECT_TRUE(KRCanWriteFile(file));
    cKRString fresh = Str(dir.Program("fresh.txt"));
    // For a file that does not exist, the question is answered by creating it for a moment, so the
    // parent folder must exist.
    EXPECT_TRUE(KRCanWriteFile(fresh));
    EXPECT_FALSE(KRFileExists(fresh)) << "the probe file is removed again";
    EXPECT_FALSE(KRCanWriteFile(Str(dir.Program("no\\such\\dir.txt"))));
    EXPECT_TRUE(KRCreateEmptyFile(fresh, false));
    EXPECT_TRUE(KRFileExists(fresh));
}

TEST(KRFileSystem, ShortcutsOpenTheirTargets) {
    TempFolder dir;
    WriteHost(dir.HostPath("target.txt"), "through the link");
    std::string target = dir.Program("target.txt");
    WriteHost(dir.HostPath("link.lnk"), ShortcutTo(target));
    char buffer[kKRFileShortcutTargetSize];
    // The file was created in lower case; resolving it by this name shows that the lookup ignores
    // case.
    std::string linkPath = dir.Program("LINK.LNK");
    // The result counts the terminator, hence one more than the length of the target.
    EXPECT_EQ(KRResolveShortcut(linkPath.c_str(), buffer, sizeof buffer), int32_t(target.size() + 1));
    EXPECT_EQ(std::string(buffer), target);
    EXPECT_TRUE(KRCheckFileAttributes(Str(linkPath), kKRFileAttrShortcut));
    // 0 means that the path is no shortcut, as opposed to -1 for one that cannot be resolved.
    EXPECT_EQ(KRResolveShortcut(dir.Program("target.txt").c_str(), buffer, sizeof buffer), 0);

    cKRFile file(linkPath.c_str());
    // Opening the shortcut opens its target: the bytes read below are those of target.txt, not of
    // the link file.
    ASSERT_TRUE(file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead));
    char got[16];
    ASSERT_TRUE(file.Read(got, 16));
    EXPECT_EQ(std::string(got, 16), "through the link");

    std::u16string wideTarget;
    std::u16string widePath(linkPath.begin(), linkPath.end());
    ASSERT_TRUE(KRResolveShortcutWide(widePath, wideTarget));
    EXPECT_EQ(wideTarget, std::u16string(target.begin(), target.end()));

    // A relative path in the string data is resolved against the shortcut's directory.
    std::string rel = ShortcutHeader(0x8 | 0x80);
    std::string relText = ".\\target.txt";
    // A string here is preceded by its number of characters, 12 for this one, and has no
    // terminator.
    PutU16(rel, uint32_t(relText.size()));
    for (char c : relText) PutU16(rel, uint8_t(c));
    std::string out;
    ASSERT_TRUE(KRParseShortcut(reinterpret_cast<const uint8_t*>(rel.data()), rel.size(), dir.Program() + "\\", out));
    // The leading ".\" has been dropped while joining, so the result equals the plain path.
    EXPECT_EQ(out, target);

    // Damaged shortcuts fail cleanly: every truncation and a few wild offsets.
    std::string good = ShortcutTo(target);
    // Stops one short of the full size, so each proper prefix is tried, including the empty one.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(KRParseShortcut(reinterpret_cast<const uint8_t*>(good.data()), n, "", out)) << n;
    // The offsets hit, in this order, the block's total size, its header size, the offset of the
    // narrow path and the offset of the wide path.
    for (size_t at : {size_t(0x4C), size_t(0x4C + 4), size_t(0x4C + 16), size_t(0x4C + 28)}) {
        std::string bad = good;
        bad[at] = '\xFF';
        bad[at + 1] = '\xFF';
        // The third byte stays as it was, zero for these small values, so the field becomes
        // 0x7F00FFFF: far beyond the data, yet positive when taken as signed.
        bad[at + 3] = '\x7F';
        KRParseShortcut(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), "", out);  // must not crash
    }
    // Bounded random damage: every outcome is a clean answer.
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string bad = good;
        // Replaces one to four bytes per round. The generator has a fixed seed, so a failing round
        // comes back on the next run.
        for (int flips = 1 + int(rng() % 4); flips > 0; --flips) bad[rng() % bad.size()] = char(rng());
        if (KRParseShortcut(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), "C:\\", out)) {
            // A 16-bit unit can grow to three bytes of UTF-8, so a longer result would have to
            // hold data from outside the input.
            EXPECT_LT(out.size(), bad.size() * 3);
        }
    }
    WriteHost(dir.HostPath("bad.lnk"), "not a shortcut at all, but long enough to have a header of 76 bytes.....");
    // The extension makes the file count as a shortcut, so its unusable contents are an error, -1,
    // and not the 0 of an ordinary file.
    EXPECT_EQ(KRResolveShortcut(dir.Program("bad.lnk").c_str(), buffer, sizeof buffer), -1);
}

TEST(KRFileSystem, LongShortcutTargetsResolveWholeOrNotAtAll) {
    TempFolder dir;
    // A target of about 1,500 bytes; its first 1,023 bytes name an existing folder.
    std::string host = dir.Host(), program = dir.Program();
    for (char c : {'a', 'b', 'c', 'd', 'e', 'f'}) {
        // Long, but within the 255 bytes that common file systems allow for one name; six such
        // levels bring the path past the buffer size.
        const std::string name(240, c);
        host += "/" + name;
        program += "\\" + name;
        std::filesystem::create_directory(host);
    }
    WriteHost(host + "/target.txt", "the whole path");
    const std::string target = program + "\\target.txt";
    // Guards the test itself: if the buffer constant grew beyond this path, the checks below would
    // no longer test a target that does not fit.
    ASSERT_GT(target.size(), size_t(kKRFileShortcutTargetSize));
    WriteHost(dir.HostPath("long.lnk"), ShortcutTo(target));
    const std::string link = dir.Program("long.lnk");

    char small[kKRFileShortcutTargetSize];
    // Filled with something else first, so that the empty string found later must have been stored
    // by the call.
    std::memset(small, 'x', sizeof small);
    // The full length is reported even when the buffer is too small, so a caller can tell a long
    // target from a damaged shortcut.
    EXPECT_EQ(KRResolveShortcut(link.c_str(), small, sizeof small), int32_t(target.size() + 1));
    EXPECT_STREQ(small, "") << "a target that does not fit is never cut short";
    std::string whole;
    EXPECT_EQ(KRResolveShortcutTarget(link.c_str(), whole), int32_t(target.size() + 1));
    EXPECT_EQ(whole, target);

    cKRFile file(link.c_str());
    // Opening has to use the whole target as well, not the fixed buffer.
    ASSERT_TRUE(file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead));
    char got[14];
    ASSERT_TRUE(file.Read(got, sizeof got));
    EXPECT_EQ(std::string(got, sizeof got), "the whole path");
}

TEST(KRFileSystem, ShortcutThatIsNoRegularFileNeverBlocks) {
    TempFolder dir;
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain blocking open would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(dir.HostPath("pipe.lnk").c_str(), 0600), 0);
    const std::string link = dir.Program("pipe.lnk");
    char buffer[kKRFileShortcutTargetSize];
    EXPECT_EQ(KRResolveShortcut(link.c_str(), buffer, sizeof buffer), -1);
}

TEST(KRFileSystem, CopyAndReplaceKeepTheTargetOnFailure) {
    TempFolder dir;
    WriteHost(dir.HostPath("src.bin"), std::string(200000, 's'));
    WriteHost(dir.HostPath("dst.bin"), "old");
    uint32_t error = 0;
    // Replacing is allowed in this call, so only the missing source stands between the old file
    // and its loss.
    EXPECT_FALSE(KRCopyFile(Str(dir.Program("missing.bin")), Str(dir.Program("dst.bin")), true, &error));
    EXPECT_EQ(error, platform::kErrorFileNotFound);
    // Here the source is fine and the flag forbids replacing; the error code tells the two
    // refusals apart.
    EXPECT_FALSE(KRCopyFile(Str(dir.Program("src.bin")), Str(dir.Program("dst.bin")), false, &error));
    EXPECT_EQ(error, platform::kErrorFileExists);
    std::ifstream in(dir.HostPath("dst.bin"));
    std::string old;
    in >> old;
    // Looked at after both refused copies, so neither may have touched the contents.
    EXPECT_EQ(old, "old");
    EXPECT_TRUE(KRCopyFile(Str(dir.Program("src.bin")), Str(dir.Program("dst.bin")), true, &error));
    EXPECT_EQ(fs::file_size(dir.HostPath("dst.bin")), 200000u);
    EXPECT_TRUE(KRMoveFile(Str(dir.Program("dst.bin")), Str(dir.Program("moved.bin"))));
    int files = 0;
    // Adds one for each regular file. src.bin and moved.bin make 2; a temporary file left by the
    // copy, or a dst.bin left by the move, would make it 3.
    for (auto& e : fs::directory_iterator(dir.Host())) files += e.is_regular_file();
    EXPECT_EQ(files, 2);
}

}  // namespace
