/*
 * Checks the path functions and cKRPath mainly through tables of input and expected text.
 * Splitting, composing and normalising work on the characters alone, so made-up drives and servers
 * serve as input; the disk matters only for the working folder and for DirectoryExists. The
 * character forms report overflow or cut their output to fixed buffers, while other forms fill a
 * cKRString or return memory that the caller must free. The cKRPath test comes last because it
 * combines splitting, normalising and composing in one object.
 */
#include "framework/com/KRMemory.h"
#include "framework/files/KRPath.h"
#include "platform/FileSystemInfo.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The four expected parts joined in order give the path back exactly, because the directory keeps
// its last separator and the extension keeps its dot.
struct SplitCase {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
};

TEST(KRPath, SplitTable) {
    // The extension starts at the last dot after the last separator, so "dir.d/file" has none and
    // ".hidden" is all extension. A network path has no drive, and its server and share count as
    // directory.
    const SplitCase cases[] = {
        {"C:\\dir\\file.tar.bak", "C:", "\\dir\\", "file.tar", ".bak"},
        {"dir.d/file", "", "dir.d/", "file", ""},
        {"c:name", "c:", "", "name", ""},
        {"\\\\srv\\share\\a.b", "", "\\\\srv\\share\\", "a", ".b"},
        {"C:\\a\\.hidden", "C:", "\\a\\", "", ".hidden"},
        {"", "", "", "", ""},
        {"x/", "", "x/", "", ""},
        {"a/b\\c.d/e", "", "a/b\\c.d/", "e", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char drive[kKRMaxPathDrive], dir[kKRMaxPathPart], name[kKRMaxPathPart], ext[kKRMaxPathPart];
        KRSplitPathChars(c.path, drive, dir, name, ext);
        EXPECT_STREQ(drive, c.drive);
        EXPECT_STREQ(dir, c.directory);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(ext, c.extension);
        // The string form and the view form must agree with the character form on each row.
        cKRString d, di, n, e;
        KRSplitPath(cKRString(c.path), &d, &di, &n, &e);
        EXPECT_STREQ(d.CStr(), c.drive);
        EXPECT_STREQ(di.CStr(), c.directory);
        EXPECT_STREQ(n.CStr(), c.name);
        EXPECT_STREQ(e.CStr(), c.extension);
        std::string_view nameView, extensionView;
        KRSplitPathNameViews(c.path, &nameView, &extensionView);
        EXPECT_EQ(nameView, c.name);
        EXPECT_EQ(extensionView, c.extension);
    }
    // Parts longer than 255 bytes are cut in the character form.
    std::string longName(300, 'n');
    char name[kKRMaxPathPart];
    // Null outputs are skipped. Of the 300 characters 255 are kept, which leaves the result
    // terminated.
    KRSplitPathChars(("C:\\" + longName + ".x").c_str(), nullptr, nullptr, name, nullptr);
    EXPECT_EQ(std::string(name), std::string(255, 'n'));
}

TEST(KRPath, Compose) {
    char out[kKRMaxPath];
    // Missing punctuation is filled in: ':' after the drive, a separator after the directory and
    // '.' before the extension. The next call shows that punctuation already present is not
    // doubled.
    ASSERT_TRUE(KRMakePathChars(out, "d", "x", "y", "txt"));
    EXPECT_STREQ(out, "d:x\\y.txt");
    ASSERT_TRUE(KRMakePathChars(out, nullptr, "a/", "b", ".c"));
    EXPECT_STREQ(out, "a/b.c");
    std::string tooLong(300, 'x');
    EXPECT_FALSE(KRMakePathChars(out, "C", tooLong.c_str(), "n", nullptr));
    // A failed call leaves an empty string, so no half-built path can be used by mistake.
    EXPECT_STREQ(out, "");
    cKRString result, drive("C:"), dir("\\a"), name("b"), ext("txt");
    KRMakePath(result, &drive, &dir, &name, &ext);
    EXPECT_STREQ(result.CStr(), "C:\\a\\b.txt");
}

struct NormalizeCase {
    const char* relative;
    const char* root;
    const char* expected;  // null: fails
};

TEST(KRPath, NormalizeTable) {
    const NormalizeCase cases[] = {
        {"a\\.\\b\\..\\c\\", "C:\\", "C:\\a\\c\\"},
        {"..", "C:\\", nullptr},
        {"", "C:\\", "C:\\"},
        {"..\\x", "", "..\\x"},
        {"a\\..", "", nullptr},
        {"\\a\\..", "", nullptr},
        {"\\..", "", nullptr},
        {"a\\b\\..\\c", "", "a\\c"},
        {"b/../../c", "C:\\a", "C:\\c"},
        {"..\\..\\x", "C:\\a\\b", "C:\\x"},
        {"x\\.", "C:\\a", "C:\\a\\x"},
        {"sub", "\\\\srv\\share", "\\\\srv\\share\\sub"},
        {"..", "C:\\a", "C:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.relative << " under " << c.root);
        char out[kKRMaxFullPath];
        char* r = KRNormalizePath(out, c.relative, sizeof out, c.root);
        if (!c.expected) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_EQ(r, out);
        EXPECT_STREQ(out, c.expected);
    }
    // Without an output buffer the result is allocated at its exact size.
    char* allocated = KRNormalizePath(nullptr, "a\\b\\..", 0, "C:\\");
    ASSERT_NE(allocated, nullptr);
    EXPECT_STREQ(allocated, "C:\\a");
    KRMemoryFree(allocated);
    // Results that do not fit fail rather than overflow.
    char small[4];
    // C:\abc needs 7 bytes with its terminator, and only 4 are there. The 600-character path fails
    // although no buffer is given, so the length limit holds for allocated results too.
    EXPECT_EQ(KRNormalizePath(small, "abc", sizeof small, "C:\\"), nullptr);
    std::string huge(600, 'a');
    EXPECT_EQ(KRNormalizePath(nullptr, huge.c_str(), 0, "C:\\"), nullptr);
}

TEST(KRPath, FullPaths) {
    char out[kKRMaxFullPath];
    ASSERT_TRUE(KRMakeFullPathChars(out, "\\\\srv\\share\\x", sizeof out));
    EXPECT_STREQ(out, "\\\\srv\\share\\x");
    ASSERT_TRUE(KRMakeFullPathChars(out, "c:/a/./b", sizeof out));
    // The drive letter becomes upper case and the separator after it a backslash, but later
    // separators stay as they were written.
    EXPECT_STREQ(out, "C:\\a/b");
    // A relative path goes under the working folder, which enters in drive form.
    std::string cwd;
    ASSERT_TRUE(platform::WorkingFolder(cwd));
    ASSERT_TRUE(KRMakeFullPathChars(out, "sub\\f.txt", sizeof out));
    // The working folder may be a drive root that already ends in a backslash, so the separator is
    // added only where it is missing.
    EXPECT_EQ(std::string(out), cwd + (cwd.back() == '\\' ? "" : "\\") + "sub\\f.txt");

    // The test is on form alone and is strict: forward slashes fail, and so does a component that
    // begins with a dot.
    EXPECT_TRUE(KRIsFullPathChars("C:\\a\\b"));
    EXPECT_TRUE(KRIsFullPathChars("\\\\srv\\x"));
    EXPECT_FALSE(KRIsFullPathChars("C:\\a\\.hidden"));
    EXPECT_FALSE(KRIsFullPathChars("C:/a"));
    EXPECT_FALSE(KRIsFullPathChars("/home/a"));
    EXPECT_FALSE(KRIsFullPathChars("a\\b"));

    cKRString result;
    cKRString base("C:\\game\\bin\\");
    ASSERT_TRUE(KRMakeFullPathRelative(result, cKRString("..\\Data"), &base));
    EXPECT_STREQ(result.CStr(), "C:\\game\\Data");
    // A path with its own drive is already complete, so the base is ignored.
    ASSERT_TRUE(KRMakeFullPathRelative(result, cKRString("D:\\x"), &base));
    EXPECT_STREQ(result.CStr(), "D:\\x");
}

TEST(KRPath, PrefixesAndWildcards) {
    // Case and the kind of separator do not matter, but a prefix must end at a component boundary,
    // which is why C:\da does not match C:\data.
    struct {
        const char *prefix, *path;
        bool expected;
    } prefixes[] = {
        {"c:/Data", "C:\\data\\x", true}, {"C:\\da", "C:\\data", false}, {"", "anything", true},
        {"C:\\data\\", "C:\\data\\x", true}, {"C:\\data", "C:\\data", true}, {"C:\\data\\x", "C:\\data", false},
    };
    for (const auto& c : prefixes) EXPECT_EQ(KRPathHasPrefix(c.prefix, c.path), c.expected) << c.prefix << " " << c.path;

    // The text has no 'b', so the last pattern cannot match. A matcher that tried each way of
    // sharing 40 letters among the stars would take extremely long to find that out.
    const std::string manyA(40, 'a');
    struct {
        const char *text, *pattern;
        bool expected;
    } wild[] = {
        {"abc.package", "*.package", true}, {"abc", "a?", false}, {"", "*", true}, {"ab", "a?", true},
        {"abc.PACKAGE", "*.package", false}, {"aXbXc", "a*b*c", true}, {"abcbd", "a*b?", true},
        {"abc", "a*c*", true}, {"ab", "a*b*c", false}, {"", "", true}, {"a", "", false},
        {manyA.c_str(), "*a*a*a*a*a*a*a*a*a*b", false},
    };
    // '?' needs exactly one character. For "abcbd" against "a*b?" the star has to pass over the
    // first b and take "bc", so that the second b and the d fit the rest.
    for (const auto& c : wild) EXPECT_EQ(KRWildcardMatch(c.text, c.pattern), c.expected) << c.text << " " << c.pattern;
    EXPECT_TRUE(KRWildcardMatchCase(cKRString("X.PACKAGE"), cKRString("*.package"), false));
    EXPECT_FALSE(KRWildcardMatchCase(cKRString("X.PACKAGE"), cKRString("*.package"), true));
}

TEST(KRPath, Components) {
    char entries[8][kKRPathComponentSize];
    // The count goes in as the number of entries available and comes back as the number filled, so
    // it is set again before each call. Components come last first, each ending in a separator
    // even where the path had none.
    uint32_t count = 8;
    ASSERT_TRUE(KRSplitPathComponents("C:\\a\\b\\c.txt", entries, count));
    ASSERT_EQ(count, 4u);
    EXPECT_STREQ(entries[0], "c.txt\\");
    EXPECT_STREQ(entries[1], "b\\");
    EXPECT_STREQ(entries[2], "a\\");
    EXPECT_STREQ(entries[3], "C:\\");

    // With too few entries the last one takes the whole front of the path unsplit.
    count = 2;
    ASSERT_TRUE(KRSplitPathComponents("C:\\a\\b.txt", entries, count));
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(entries[0], "b.txt\\");
    EXPECT_STREQ(entries[1], "C:\\a\\");

    count = 8;
    ASSERT_TRUE(KRSplitPathComponents("abc", entries, count));
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(entries[0], "abc\\");

    count = 8;
    ASSERT_TRUE(KRSplitPathComponents("x/y/", entries, count));
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(entries[0], "y/");
    EXPECT_STREQ(entries[1], "x\\");

    count = 8;
    EXPECT_FALSE(KRSplitPathComponents("", entries, count));
    EXPECT_EQ(count, 0u);
    // With a separator and a terminator this component needs 257 bytes. Failure sets the count to
    // 0, as it does for an empty path.
    std::string longComponent = "C:\\" + std::string(255, 'x');
    count = 8;
    EXPECT_FALSE(KRSplitPathComponents(longComponent.c_str(), entries, count));
    EXPECT_EQ(count, 0u);
}

TEST(KRPath, StringHelpers) {
    cKRString out;
    EXPECT_TRUE(KRGetFileExtension(cKRString("C:\\a\\b.txt"), out));
    EXPECT_STREQ(out.CStr(), ".txt");
    EXPECT_FALSE(KRGetFileExtension(cKRString("C:\\a\\b"), out));
    KRGetFileName(cKRString("C:\\a\\b.txt"), out, true);
    EXPECT_STREQ(out.CStr(), "b.txt");
    KRGetFileName(cKRString("C:\\a\\b.txt"), out, false);
    EXPECT_STREQ(out.CStr(), "b");
    EXPECT_TRUE(KRGetDirectoryPart(cKRString("C:\\a\\b.txt"), out));
    EXPECT_STREQ(out.CStr(), "C:\\a\\");
    // The root is built from the drive alone, so a path relative to the drive gets a backslash
    // that it did not contain.
    EXPECT_TRUE(KRGetDriveRoot(cKRString("d:x\\y"), out));
    EXPECT_STREQ(out.CStr(), "d:\\");
    EXPECT_FALSE(KRGetDriveRoot(cKRString("\\x"), out));
    cKRString seps("a/b");
    // Besides converting the separators, the call makes sure that the text ends in one, even when
    // it was empty.
    KRSetPathSeparators(seps, '\\');
    EXPECT_STREQ(seps.CStr(), "a\\b\\");
    cKRString empty;
    KRSetPathSeparators(empty, '/');
    EXPECT_STREQ(empty.CStr(), "/");
}

TEST(KRPath, PathObject) {
    // The constructor normalises, so "games\.." is gone before the parts are taken.
    cKRPath path(cKRString("C:\\games\\..\\Data\\file.tar.bak"));
    EXPECT_STREQ(path.GetDrive().CStr(), "C:");
    EXPECT_STREQ(path.GetDirectory().CStr(), "\\Data\\");
    EXPECT_STREQ(path.GetName().CStr(), "file.tar");
    EXPECT_STREQ(path.GetExtension().CStr(), ".bak");
    path.SetExtension(cKRString("txt"), false);
    // Only "readme" is taken from the whole path. Its drive, directory and ".md" are dropped, so
    // the extension set just before stays, and its dot is added on composing.
    path.SetName(cKRString("X:\\other\\readme.md"), true);
    cKRString full;
    path.GetFullPath(full);
    EXPECT_STREQ(full.CStr(), "C:\\Data\\readme.txt");
    EXPECT_TRUE(path.IsFullPath());
    // Unlike the constructor's text, these parts keep their forward slashes and the lower-case
    // drive.
    path.SetDriveAndDirectory(cKRString("d:/x/y/"));
    path.GetFullPath(full);
    EXPECT_STREQ(full.CStr(), "d:/x/y/readme.txt");

    // Composition applies the part fixes.
    cKRPath parts;
    // A drive that is no letter becomes C:, and the directory gets the leading separator it lacks.
    parts.SetDriveAndDirectory(cKRString("1:a\\"));
    parts.SetNameAndExtension(cKRString("b.txt"));
    parts.GetFullPath(full);
    EXPECT_STREQ(full.CStr(), "C:\\a\\b.txt");

    cKRPath a(cKRString("C:\\Data\\x.txt")), b(cKRString("c:\\data\\X.TXT"));
    EXPECT_EQ(a.Compare(b, true), 0);
    EXPECT_EQ(a.Compare(b, false), 0);
    EXPECT_EQ(a.CompareLocation(b, false), 0);
    cKRPath c(cKRString("C:\\Data\\y.txt"));
    EXPECT_LT(a.CompareName(c), 0);
    EXPECT_EQ(KRComparePathText(cKRString("\\Data\\"), cKRString("/data/")), 0);
    EXPECT_NE(KRComparePathText(cKRString("\\Data\\"), cKRString("/datb/")), 0);

    TempFolder dir;
    // The closing backslash makes the last component part of the directory. Without it, that
    // component would be split off as the file name.
    cKRPath existing(cKRString((dir.Program() + "\\").c_str()));
    EXPECT_TRUE(existing.DirectoryExists());
    cKRPath missing(cKRString((dir.Program() + "\\nothere\\").c_str()));
    EXPECT_FALSE(missing.DirectoryExists());
}

}  // namespace
