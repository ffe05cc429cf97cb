/*
 * Checks how cKRIniFile finds, converts, lists and rewrites entries. Most tests put exact text on
 * disk, call the object and then compare either the value it returns or the whole file byte for
 * byte, because layout, line ends and the spelling of names are part of what is promised. Writes
 * are also checked for leftovers, since a rewrite goes through a second file that must be gone
 * afterwards. The remaining tests cover a file locked by another handle, a write that fails
 * half-way in a child process, and a cKRFile supplied by the caller.
 */
#include "framework/com/KRMemory.h"
#include "framework/files/KRFile.h"
#include "framework/files/KRIniFile.h"
#include "framework/com/KRAutoRef.h"
#include "platform/FileIO.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

void WriteHost(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

cKRString S(const char* text) { return cKRString(text); }

// Turns a failed lookup into a marker text, so that a missing entry and an entry with an empty
// value stay distinguishable.
std::string Get(cKRIniFile& ini, const char* section, const char* key) {
    cKRString value;
    return ini.GetString(S(section), S(key), value) ? value.ToStdString() : std::string("<missing>");
}

// Counts regular files directly in the folder and leaves out directories and their contents. A
// result of 1 after a write means only the ini file remains.
size_t FilesIn(const TempFolder& dir) {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir.Host())) n += e.is_regular_file();
    return n;
}

TEST(KRIniFile, ReadsWithoutCaseAndHonoursComments) {
    TempFolder dir;
    WriteHost(dir.HostPath("a.ini"),
              "; leading comment\r\n"
              "  [Directories]\r\n"
              "Data = ..\\Data  \r\n"
              "\tPlugIn=\tPlug Ins\t\r\n"
              ";Data = commented\r\n"
              "no equals sign\r\n"
              "[]\r\n"
              "[ spaced ]\r\n"
              "k=v\r\n"
              "[dup]\r\n"
              "a=first\r\n"
              "[DUP]\r\n"
              "a=second\r\n"
              "[nums]\nA=12abc\nB=abc\nC=-7\nD=99999999999\nhex=01AB\nbad=0G\nodd=ABC\n");
    cKRIniFile ini(dir.Program("a.ini").c_str());
    // Blanks around the value are dropped, and the later line starting with ';' is no entry, so it
    // does not compete with this one.
    EXPECT_EQ(Get(ini, "directories", "DATA"), "..\\Data");
    EXPECT_EQ(Get(ini, "Directories", "plugin"), "Plug Ins");
    EXPECT_EQ(Get(ini, "Directories", "no equals sign"), "<missing>");
    EXPECT_EQ(Get(ini, "Directories", "k"), "<missing>") << "an empty header ends the section but is none";
    // Blanks inside the brackets belong to the section name, unlike blanks around keys and values.
    EXPECT_EQ(Get(ini, " spaced ", "k"), "v");
    EXPECT_EQ(Get(ini, "spaced", "k"), "<missing>");
    EXPECT_EQ(Get(ini, "dup", "a"), "first");
    EXPECT_FALSE(ini.HasSection(S("")));
    EXPECT_TRUE(ini.HasSection(S("NUMS")));

    int32_t n = 0;
    // Leading digits are enough, so "12abc" gives 12, while "abc" has none and fails. 99999999999
    // does not fit in 32 bits and fails rather than wrapping.
    EXPECT_TRUE(ini.GetInt(S("nums"), S("a"), n));
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(ini.GetInt(S("nums"), S("b"), n));
    EXPECT_TRUE(ini.GetInt(S("nums"), S("c"), n));
    EXPECT_EQ(n, -7);
    EXPECT_FALSE(ini.GetInt(S("nums"), S("d"), n));

    uint8_t bytes[4] = {0, 0, 0, 0};
    // Two hex digits make one byte, so "01AB" gives 0x01 and 0xAB. A wrong digit as in "0G" yields
    // nothing, and "ABC" counts only its one whole pair.
    EXPECT_EQ(ini.GetBinary(S("nums"), S("hex"), bytes, sizeof bytes), 2u);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0xAB);
    EXPECT_EQ(ini.GetBinary(S("nums"), S("bad"), bytes, sizeof bytes), 0u);
    uint8_t one[1] = {0};
    EXPECT_EQ(ini.GetBinary(S("nums"), S("hex"), one, 1), 1u) << "never more than the buffer";
    EXPECT_EQ(ini.GetBinary(S("nums"), S("odd"), bytes, sizeof bytes), 1u);
    uint8_t* allocated = nullptr;
    // The caller owns the returned block and gives it back with KRMemoryFree.
    EXPECT_EQ(ini.GetBinaryAlloc(S("nums"), S("hex"), allocated), 2u);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(allocated[1], 0xAB);
    KRMemoryFree(allocated);
    // The variable still holds the address just freed, so the null check afterwards proves that a
    // failed call resets it.
    EXPECT_EQ(ini.GetBinaryAlloc(S("nums"), S("bad"), allocated), 0u);
    EXPECT_EQ(allocated, nullptr);

    std::vector<std::string> keys, sections;
    // The lambdas capture nothing and reach their vector through the user pointer, which the
    // enumeration passes back with each entry.
    EXPECT_TRUE(ini.EnumerateKeys(
        S("DIRECTORIES"),
        [](const cKRString& k, const cKRString& v, void* u) {
            static_cast<std::vector<std::string>*>(u)->push_back(k.ToStdString() + "=" + v.ToStdString());
        },
        &keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"Data=..\\Data", "PlugIn=Plug Ins"}));
    EXPECT_TRUE(ini.EnumerateSections(
        [](const cKRString& name, const cKRString&, void* u) {
            static_cast<std::vector<std::string>*>(u)->push_back(name.ToStdString());
        },
        &sections));
    // The names come sorted without regard to case, not in file order. [DUP] is folded into [dup],
    // and the empty header is not listed.
    EXPECT_EQ(sections, (std::vector<std::string>{" spaced ", "Directories", "dup", "nums"}));

    cKRIniFile missing(dir.Program("none.ini").c_str());
    EXPECT_EQ(Get(missing, "a", "b"), "<missing>");
    EXPECT_FALSE(fs::exists(dir.HostPath("none.ini")));
}

TEST(KRIniFile, WritesInPlace) {
    // The before and after fields are whole file contents. A replaced line takes the caller's
    // spelling of the key, so Key=1 becomes key = 2, while the section header keeps the spelling
    // it has in the file.
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        // A missing file gets exactly the header and the entry.
        {nullptr, "S", "key", "v", "[S]\r\nkey = v\r\n"},
        // An existing key's line is replaced, the lines after it kept.
        {"[s]\r\nKey=1\r\nother=x\r\n", "S", "key", "2", "[s]\r\nkey = 2\r\nother=x\r\n"},
        {"[s]\r\nKey=1", "s", "KEY", "2", "[s]\r\nKEY = 2\r\n"},
        // A new section ends an unfinished last line first and leaves an empty line.
        {"[a]\r\nx=1", "b", "y", "v", "[a]\r\nx=1\r\n\r\n[b]\r\ny = v\r\n"},
        {"[a]\r\nx=1\r\n", "b", "y", "v", "[a]\r\nx=1\r\n\r\n[b]\r\ny = v\r\n"},
        {"", "b", "y", "v", "\r\n\r\n[b]\r\ny = v\r\n"},
        // An entry appended to the last section starts on a line of its own.
        {"[a]\r\nx=1", "a", "y", "2", "[a]\r\nx=1\r\ny = 2\r\n"},
        // Into a middle section: right before the next header, after its comments.
        {"[a]\r\nx=1\r\n\r\n; about b\r\n[b]\r\nz=3\r\n", "A", "y", "2",
         "[a]\r\nx=1\r\n\r\n; about b\r\ny = 2\r\n[b]\r\nz=3\r\n"},
        // Two sections of one name: the first is written.
        {"[d]\r\na=1\r\n[d]\r\na=2\r\n", "d", "a", "9", "[d]\r\na = 9\r\n[d]\r\na=2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(missing)");
        TempFolder dir;
        // No file and an empty file are separate cases: a missing file starts directly with the
        // header, whereas an empty one gets two line ends in front of it.
        if (c.before) WriteHost(dir.HostPath("w.ini"), c.before);
        cKRIniFile ini(dir.Program("w.ini").c_str());
        EXPECT_TRUE(ini.SetString(S(c.section), S(c.key), S(c.value)));
        ini.Close();
        EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("w.ini")), c.after);
        EXPECT_EQ(FilesIn(dir), 1u) << "no temporary file is left";
    }
}

TEST(KRIniFile, RefusesWhatCannotBeReadBack) {
    // Each row would read back as something else: a line break could start a new section, "a=b"
    // would be split at its first '=', ";k" would become a comment, "[k" would look like a header,
    // and outer blanks would be trimmed. The fields are std::string because one value contains a
    // zero byte.
    struct Case {
        std::string section, key, value;
    } cases[] = {
        {"s", "k", "one\r\n[evil]\r\nx = 1"},
        {"s", "k", "line\nbreak"},
        {"s", "k", std::string("zero\0byte", 9)},
        {"s", "a=b", "v"},
        {"s", ";k", "v"},
        {"s", "[k", "v"},
        {"s", " k", "v"},
        {"s", "k\t", "v"},
        {"s", "k", " v"},
        {"s", "k", "v "},
        {"s]x", "k", "v"},
        {"s\r\n", "k", "v"},
        {"", "k", "v"},
        {"s", "", "v"},
    };
    TempFolder dir;
    const std::string before = "[s]\r\nk = old\r\n";
    WriteHost(dir.HostPath("r.ini"), before);
    cKRIniFile ini(dir.Program("r.ini").c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.section + "] " + c.key + " = " + c.value);
        // The strings are passed as they are, since S takes a character pointer and would stop at
        // the zero byte.
        EXPECT_FALSE(ini.SetString(cKRString(c.section), cKRString(c.key), cKRString(c.value)));
        ini.Close();
        // Comparing after each row ties a damaged file to the row that caused it.
        EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("r.ini")), before);
    }
    // Inner blanks, '=' and ';' in values, and blanks inside a section name are kept.
    EXPECT_TRUE(ini.SetString(S("my section"), S("a key"), S("x = y; z")));
    EXPECT_EQ(Get(ini, "MY SECTION", "A KEY"), "x = y; z");
}

TEST(KRIniFile, ReadsAndWritesTogether) {
    TempFolder dir;
    cKRIniFile ini(dir.Program("rw.ini").c_str());
    EXPECT_FALSE(ini.SetString(S(""), S("k"), S("v")));
    EXPECT_FALSE(ini.SetString(S("s"), S(""), S("v")));
    EXPECT_TRUE(ini.SetInt(S("Window"), S("Width"), 800));
    EXPECT_TRUE(ini.SetInt(S("Window"), S("Height"), -600));
    const uint8_t blob[] = {0x01, 0xAB};
    EXPECT_TRUE(ini.SetBinary(S("Data"), S("Blob"), blob, 2));
    int32_t v = 0;
    EXPECT_TRUE(ini.GetInt(S("window"), S("width"), v));
    EXPECT_EQ(v, 800);
    // The line keeps its place but takes the new spelling WIDTH, as the exact file text below
    // shows. Height must survive the rewrite.
    EXPECT_TRUE(ini.SetString(S("window"), S("WIDTH"), S("1024")));
    EXPECT_TRUE(ini.GetInt(S("Window"), S("Height"), v));
    EXPECT_EQ(v, -600);
    EXPECT_EQ(Get(ini, "window", "width"), "1024");
    ini.Close();
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("rw.ini")),
              "[Window]\r\nWIDTH = 1024\r\nHeight = -600\r\n\r\n[Data]\r\nBlob = 01AB\r\n");

    // Without keep-open the file is closed after each call and may be replaced between.
    ini.SetKeepOpen(false);
    EXPECT_EQ(Get(ini, "data", "blob"), "01AB");
    // The file is replaced behind the object's back, so the next lookup has to read the disk again
    // instead of answering from earlier content.
    WriteHost(dir.HostPath("rw.ini"), "[Data]\r\nBlob=FF\r\n");
    EXPECT_EQ(Get(ini, "data", "blob"), "FF");
    platform::FileHandle probe;
    uint32_t error = 0;
    // The probe shares nothing, so it could not open the file while the ini object still had it
    // open.
    EXPECT_TRUE(probe.Open(dir.Program("rw.ini"), platform::kAccessRead | platform::kAccessWrite, 0,
                           platform::kOpenExisting, error))
        << "nothing holds the file between calls";
}

TEST(KRIniFile, AFileHeldElsewhereFailsAfterRetrying) {
    TempFolder dir;
    WriteHost(dir.HostPath("held.ini"), "[s]\r\nk=v\r\n");
    platform::FileHandle holder;
    uint32_t error = 0;
    ASSERT_TRUE(holder.Open(dir.Program("held.ini"), platform::kAccessRead | platform::kAccessWrite, 0,
                            platform::kOpenExisting, error));
    cKRIniFile ini(dir.Program("held.ini").c_str());
    ini.SetOpenRetry(120, 30);
    // A locked file looks the same as a missing key here, since both make GetString answer false.
    EXPECT_EQ(Get(ini, "s", "k"), "<missing>");
    EXPECT_FALSE(ini.SetString(S("s"), S("k"), S("w")));
    holder.Close();
    // The same object works again once the lock is gone, so a failed open is not remembered. The
    // value is still "v", so the refused write was not carried out later either.
    EXPECT_EQ(Get(ini, "s", "k"), "v");
}

// A write that fails half-way (here: the file-size limit of the process) answers false
// and leaves the old file whole. Run in a child so the limit stays there.
TEST(KRIniFile, AFailedRewriteKeepsTheOldFile) {
    TempFolder dir;
    // More than 50000 bytes of text ensure that the rewrite runs into the 4096-byte limit long
    // before it is complete.
    std::string original = "[big]\r\n";
    for (int i = 0; i < 2000; ++i) original += "key" + std::to_string(i) + " = some value here\r\n";
    original += "[tail]\r\nlast=1\r\n";
    WriteHost(dir.HostPath("f.ini"), original);
    std::string path = dir.Program("f.ini");

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the write call return an
        // error, which is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        cKRIniFile ini(path.c_str());
        bool result = ini.SetString(S("big"), S("key0"), S("changed"));
        // _exit skips destructors and exit handlers, so the child neither cleans up the folder
        // that the parent still uses nor finishes the test run a second time. The code is 0 when
        // SetString answered false.
        _exit(result ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write must answer false";
    EXPECT_EQ(testsupport::ReadHostFile(dir.HostPath("f.ini")), original);
    EXPECT_EQ(FilesIn(dir), 1u) << "the unfinished new file is removed";

    // The parent has no limit, so the same change now succeeds. Reading the last section shows
    // that the text after the changed line was carried over too.
    cKRIniFile ini(path.c_str());
    EXPECT_TRUE(ini.SetString(S("big"), S("key0"), S("changed")));
    EXPECT_EQ(Get(ini, "big", "key0"), "changed");
    EXPECT_EQ(Get(ini, "tail", "last"), "1");
}

}  // namespace

// The ini object is built without a path and must take it from the cKRFile it is given. The write
// and the read after it show that this path still holds once the file has been rewritten.
TEST(KRIniFile, AFileHandedInKeepsItsOwnPath) {
    TempFolder dir;
    WriteHost(dir.HostPath("given.ini"), "[s]\r\nk = v\r\n");
    cKRAutoRef<cKRFile> file(new cKRFile(dir.Program("given.ini").c_str()));
    cKRIniFile ini;
    ini.SetFile(file);
    EXPECT_EQ(Get(ini, "s", "k"), "v");
    EXPECT_TRUE(ini.SetString(S("s"), S("k"), S("w")));
    EXPECT_EQ(Get(ini, "s", "k"), "w");
}
