/*
 * Checks the registry in two layers: the text format, by parsing samples into a RegistryHive,
 * writing one out and parsing that again, and the handle calls, by running them against a prefix
 * folder made for each test. The format tests hold their own hives and share nothing. The handle
 * tests share the process's loaded registry and its environment, so the files and WINEPREFIX must
 * be in place before ReloadRegistry, and a file changed later needs another reload to show.
 * Expected strings carry their closing zero, which is why many are built with an explicit length.
 */
#include "platform/Registry.h"
#include "platform/RegistryFile.h"
#include "platform/tests/EnvironmentOverride.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace platform;

// A sample as a 64-bit prefix writes it: escapes, every value form, continued hex lines.
constexpr const char* kSystemSample = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wordpad.exe] 1700000000
#time=1d9a0b2c3d4e5f6
@="C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe"

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zums2.exe] 1700000001
@="C:\\Program Files (x86)\\Zeb Games\\The Zums 2\\TZ\\Zums2.exe"
"Game Registry"="Software\\Zeb Games\\The Zums 2"
"Installed"=dword:00000001
"Path"="C:\\Program Files (x86)\\Zeb Games\\The Zums 2"

[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zums2.exe] 1700000002
"Path"="C:\\plain view"
"OnlyPlain"="plain"

[Software\\Wow6432Node\\Forms] 1700000003
"Quoted"="say \"hi\"\ttab\nline\\end"
"Accent"="caf\x00e9 \x41"
"Octal"="a\001b"
"Expand"=str(2):"%SystemRoot%\\system32"
"Multi"=str(7):"one\0two\0"
"MultiHex"=hex(7):6f,00,6e,00,65,00,00,00,\
  74,00,77,00,6f,00,00,00,00,00
"Binary"=hex:00,01,fe,ff,\
  10
"Qword"=hex(b):01,02,03,04,05,06,07,08
"EmptyText"=hex(1):
"Unterminated"=hex(1):61,00,62,00
"Dword"=dword:deadbeef
)";

// Takes ints so that the callers can write plain numbers in braces; each is cut to its low eight
// bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(uint8_t(b));
    return out;
}

// The bytes of a registry string: two per UTF-16 unit, low byte first, then a zero unit. The euro
// sign U+20AC becomes AC 20, and an empty text still gives two bytes.
std::vector<uint8_t> Utf16(std::u16string_view text) {
    std::vector<uint8_t> out;
    for (char16_t c : text) out.push_back(uint8_t(c & 0xFF)), out.push_back(uint8_t(c >> 8));
    out.push_back(0), out.push_back(0);
    return out;
}

// The text with the zero the registry adds.
std::string Z(std::string text) {
    text.push_back('\0');
    return text;
}

// Demands a parse without a single skipped line, not just a successful one, since damaged lines
// alone do not make ParseRegistryText fail. It uses EXPECT because ASSERT returns without a value
// and so cannot stand in a function that returns a hive.
RegistryHive ParseOrFail(std::string_view text) {
    RegistryHive hive;
    std::string error;
    std::vector<std::string> skipped;
    EXPECT_TRUE(ParseRegistryText(text, hive, error, &skipped)) << error;
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(skipped.empty()) << skipped.front();
    return hive;
}

TEST(RegistryFile, ReadsEveryValueForm) {
    // Keys and values are looked up here in another case than the file has, while the record must
    // keep the file's own spelling in its path. Quoted text gains a terminator on reading; hex
    // data keeps exactly the bytes given, so EmptyText stays at zero bytes and Unterminated at
    // four. The two multi-string forms must meet in the same 18 bytes: eight units written out and
    // one closing zero.
    RegistryHive hive = ParseOrFail(kSystemSample);
    EXPECT_TRUE(hive.IsWin64());
    const RegistryKeyRecord* key = hive.FindKey(u"SOFTWARE\\wow6432node\\forms");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->path, u"Software\\Wow6432Node\\Forms");
    struct Case {
        const char16_t* name;
        uint32_t type;
        std::vector<uint8_t> data;
    } cases[] = {
        {u"quoted", kRegTypeString, Utf16(u"say \"hi\"\ttab\nline\\end")},
        {u"Accent", kRegTypeString, Utf16(u"caf\u00e9 A")},
        {u"Octal", kRegTypeString, Utf16(u"a\u0001b")},
        {u"Expand", kRegTypeExpandString, Utf16(u"%SystemRoot%\\system32")},
        {u"Multi", kRegTypeMultiString, Utf16(std::u16string(u"one\0two\0", 8))},
        {u"MultiHex", kRegTypeMultiString, Utf16(std::u16string(u"one\0two\0", 8))},
        {u"Binary", kRegTypeBinary, Bytes({0x00, 0x01, 0xfe, 0xff, 0x10})},
        {u"Qword", kRegTypeQword, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {u"EmptyText", kRegTypeString, {}},
        {u"Unterminated", kRegTypeString, Bytes({0x61, 0, 0x62, 0})},
        {u"Dword", kRegTypeDword, Bytes({0xef, 0xbe, 0xad, 0xde})},
    };
    for (const Case& c : cases) {
        const RegistryValue* value = key->FindValue(c.name);
        // Stops the test before the null pointer would be read in the two checks below.
        ASSERT_NE(value, nullptr) << (int)c.type;
        EXPECT_EQ(value->type, c.type) << value->data.size();
        EXPECT_EQ(value->data, c.data) << value->data.size();
    }
    const RegistryKeyRecord* wordpad = hive.FindKey(u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WORDPAD.EXE");
    ASSERT_NE(wordpad, nullptr);
    // The file's "@" line is the key's default value, stored under the empty name.
    ASSERT_NE(wordpad->FindValue(u""), nullptr);
    EXPECT_EQ(wordpad->FindValue(u"")->data, Utf16(u"C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe"));
    // Parents exist though the file names only the keys that hold values.
    EXPECT_NE(hive.FindKey(u"Software\\Microsoft\\Windows"), nullptr);
}

// Puts one damaged line between two good ones and expects exactly one report, with both neighbours
// kept. In the case with the misplaced quote the name read is "Bad=", and the x after it is found
// where the equals sign belongs.
TEST(RegistryFile, DamagedLinesAreSkippedWithTheirReason) {
    struct Case {
        const char* line;
        const char* reason;
    } cases[] = {
        {"\"Bad\"=hex:01,zz", "hex byte 'zz' is not hexadecimal"},
        {"\"Bad\"=hex:01;02", "expected ',' between hex bytes, found ';'"},
        {"\"Bad\"=dword:123456789", "dword value '123456789' is not 1 to 8 hexadecimal digits"},
        {"\"Bad\"=\"open", "string value not closed by '\"'"},
        {"\"Bad=\"x\"", "expected '=' after the value name"},
        {"\"Bad\"=float:1.0", "unknown value data 'float:1.0'"},
        {"\"Bad\"=str(zz):\"x\"", "value type 'zz' is not hexadecimal"},
        {"[Unclosed\\\\Key", "key path not closed by ']'"},
        {"garbage", "line begins with neither"},
    };
    for (const Case& c : cases) {
        std::string text = std::string("WINE REGISTRY Version 2\n[K]\n\"Before\"=dword:1\n") + c.line +
                           "\n[K]\n\"After\"=dword:2\n";
        RegistryHive hive;
        std::string error;
        std::vector<std::string> skipped;
        ASSERT_TRUE(ParseRegistryText(text, hive, error, &skipped)) << c.line;
        ASSERT_EQ(skipped.size(), 1u) << c.line;
        // Searches for a part of the message, so a case may give only the beginning of a long
        // reason.
        EXPECT_NE(skipped[0].find(std::string("line 4: ") + c.reason), std::string::npos) << skipped[0];
        const RegistryKeyRecord* key = hive.FindKey(u"K");
        ASSERT_NE(key, nullptr);
        EXPECT_NE(key->FindValue(u"Before"), nullptr) << c.line;
        EXPECT_NE(key->FindValue(u"After"), nullptr) << c.line;
        // A value that breaks off halfway leaves nothing behind: "hex:01,zz" must not store the
        // byte 01 it had already read.
        EXPECT_EQ(key->FindValue(u"Bad"), nullptr) << c.line;
    }
    RegistryHive hive;
    std::string error;
    std::vector<std::string> skipped;
    ASSERT_TRUE(ParseRegistryText("WINE REGISTRY Version 2\n\"Lost\"=dword:1\n\"Hex\"=hex:01,\\\n", hive, error, &skipped));
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0], "line 2: value outside any key");
    EXPECT_EQ(skipped[1], "line 3: hex data continues past the end of the file");
}

// A wrong first line fails the whole parse through the return value and the error text, unlike
// damage further down. An empty text has no first line to match and is refused too.
TEST(RegistryFile, OtherFilesAreRefused) {
    RegistryHive hive;
    std::string error;
    EXPECT_FALSE(ParseRegistryText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n", hive, error));
    EXPECT_EQ(error, "not a registry file: first line is 'REGEDIT4', expected 'WINE REGISTRY Version 2'");
    EXPECT_FALSE(ParseRegistryText("", hive, error));
}

// Adds to the sample the keys and values that are hardest to write, then compares the hive with
// what its own text gives back.
TEST(RegistryFile, WrittenTextReadsBackTheSameHive) {
    RegistryHive hive = ParseOrFail(kSystemSample);
    RegistryKeyRecord& odd = hive.CreateKey(u"Software\\Odd [name]\\caf\u00e9");
    // Each escaped character that a hex digit follows tests where the escape ends. The name is
    // "ctl", U+0001, U+0010 and the digit 1; an escape written too short would take that digit in
    // and read back as another character. The quote and the backslash at the end of the data need
    // escapes of their own.
    odd.SetValue({u"ctl\u0001\u00101", kRegTypeString, Utf16(u"\u0007\u00081\u20ac9\u00e9f\"q\\")});
    odd.SetValue({u"long", kRegTypeBinary, std::vector<uint8_t>(300, 0xab)});
    // One byte is half a UTF-16 unit, so this string cannot be written as quoted text without
    // changing its data. The two-byte dword below likewise does not fit the eight-digit form,
    // which stands for four bytes.
    odd.SetValue({u"odd", kRegTypeString, Bytes({0x61})});
    odd.SetValue({u"short dword", kRegTypeDword, Bytes({1, 2})});
    // A key with neither values nor subkeys must be written for its own sake, or the count of keys
    // below would differ.
    hive.CreateKey(u"Software\\Empty leaf");
    // The empty path names the root of the hive, which can hold values like other keys.
    hive.CreateKey(u"").SetValue({u"at the root", kRegTypeDword, Bytes({1, 0, 0, 0})});

    std::string text = FormatRegistryText(hive, "\\\\Machine");
    RegistryHive again = ParseOrFail(text);
    EXPECT_EQ(again.IsWin64(), hive.IsWin64());
    // With equal counts, finding each key of the first hive in the second also proves that the
    // second has no extra ones.
    ASSERT_EQ(again.Keys().size(), hive.Keys().size()) << text;
    for (const auto& [folded, key] : hive.Keys()) {
        const RegistryKeyRecord* other = again.FindKey(key.path);
        ASSERT_NE(other, nullptr) << text;
        EXPECT_EQ(other->path, key.path);
        ASSERT_EQ(other->values.size(), key.values.size());
        // Compares by position, so the order of the values must survive as well as their content.
        for (size_t i = 0; i < key.values.size(); ++i) {
            EXPECT_EQ(other->values[i].name, key.values[i].name);
            EXPECT_EQ(other->values[i].type, key.values[i].type);
            EXPECT_EQ(other->values[i].data, key.values[i].data);
        }
    }
    // Long hex data is broken into continued lines as the prefix's files have it.
    EXPECT_NE(text.find(",\\\n  ab,"), std::string::npos);
}

// A prefix folder with the sample as its "system.reg", chosen through WINEPREFIX.
class RegistryPrefix : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile("system.reg", kSystemSample);
        WriteFile("user.reg", "WINE REGISTRY Version 2\n#arch=win64\n[Software\\\\Zeb Games\\\\The Zums 2]\n"
                              "\"Region\"=\"Europe\"\n");
        env_.Set("WINEPREFIX", prefix_.Host().c_str());
        // Comes last, so that the registry is read from the new prefix and not from what an
        // earlier test left loaded.
        ReloadRegistry();
    }
    void TearDown() override { ReloadRegistry(); }
    void WriteFile(const std::string& name, const std::string& text) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before a reload reads it.
        std::ofstream(prefix_.HostPath(name), std::ios::binary) << text;
    }
    std::string ReadFile(const std::string& hostPath) {
        std::ifstream in(hostPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The value as text, or the error code in brackets.
    std::string Text(RegistryHandle hive, const char* key, const char* name, uint32_t capacity = 260) {
        RegistryHandle handle = 0;
        uint32_t result = RegistryOpenKey(hive, key, kRegistryRead, handle);
        if (result != kRegistrySuccess) return "[" + std::to_string(result) + "]";
        std::vector<uint8_t> buffer(capacity);
        // Goes in as the room in the buffer and comes out as the number of bytes written, which
        // sets the length of the returned string. A closing zero is therefore part of the result.
        uint32_t size = capacity;
        uint32_t type = 0;
        result = RegistryQueryValue(handle, name, &type, buffer.data(), &size);
        // Closed before the result is looked at, so a failed query does not leave the handle open.
        RegistryCloseKey(handle);
        if (result != kRegistrySuccess) return "[" + std::to_string(result) + "]";
        return std::string(reinterpret_cast<char*>(buffer.data()), size);
    }

    // Members are destroyed in reverse order, so env_ goes while the folder it points to still
    // exists.
    TempFolder prefix_;
    EnvironmentOverride env_;
};

// Ends in a backslash so that a program's name can be appended directly.
constexpr const char* kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

TEST_F(RegistryPrefix, LocalMachineSoftwareLooksUnderWow6432NodeFirst) {
    std::string zums = std::string(kAppPaths) + "zums2.EXE";
    EXPECT_EQ(Text(kRegistryLocalMachine, zums.c_str(), "path"),
              Z("C:\\Program Files (x86)\\Zeb Games\\The Zums 2"));
    // The key found under Wow6432Node hides the plain one as a whole.
    EXPECT_EQ(Text(kRegistryLocalMachine, zums.c_str(), "OnlyPlain"), "[2]");
    // Keys only the plain view holds are found there.
    std::string wordpad = std::string(kAppPaths) + "wordpad.exe";
    // A null name asks for the default value, like the empty name in the hive.
    EXPECT_EQ(Text(kRegistryLocalMachine, wordpad.c_str(), nullptr).substr(0, 3), "C:\\");
    // A key named with Wow6432Node is taken as it is; the user hive is never redirected.
    EXPECT_EQ(Text(kRegistryLocalMachine, "Software\\Wow6432Node\\Forms", "Dword").size(), 4u);
    EXPECT_EQ(Text(kRegistryCurrentUser, "Software\\Zeb Games\\The Zums 2", "Region"), std::string("Europe\0", 7));
    EXPECT_EQ(Text(kRegistryLocalMachine, "Software\\Missing", "x"), "[2]");

    // In a 32-bit prefix there is no second view.
    WriteFile("system.reg", std::string(kSystemSample).replace(std::string(kSystemSample).find("#arch=win64"), 11, ""));
    // Cutting the eleven characters of "#arch=win64" leaves an empty line and a hive that no
    // longer counts as 64-bit. The same key path, which gave the Wow6432Node path above, must now
    // give the plain key's value.
    ReloadRegistry();
    EXPECT_EQ(Text(kRegistryLocalMachine, zums.c_str(), "Path"), std::string("C:\\plain view\0", 14));
}

// Stored text is UTF-16 and comes back with one byte for each of these characters. The accented e,
// two bytes in the hive, becomes the single byte E9, and missing terminators are added on the way
// out.
TEST_F(RegistryPrefix, TextComesInTheAnsiCodePageAlwaysTerminated) {
    const char* forms = "Software\\Forms";
    EXPECT_EQ(Text(kRegistryLocalMachine, forms, "Accent"), std::string("caf\xe9 A\0", 7));
    EXPECT_EQ(Text(kRegistryLocalMachine, forms, "EmptyText"), std::string("\0", 1));
    EXPECT_EQ(Text(kRegistryLocalMachine, forms, "Unterminated"), std::string("ab\0", 3));
    // The 18 stored bytes are nine units and come back as nine bytes, with the empty string that
    // closes the list.
    EXPECT_EQ(Text(kRegistryLocalMachine, forms, "Multi"), std::string("one\0two\0\0", 9));
    // Binary data passes through unchanged: no conversion and no added zero.
    EXPECT_EQ(Text(kRegistryLocalMachine, forms, "Binary"), std::string("\x00\x01\xfe\xff\x10", 5));
    // A buffer one byte short fails and names the size it needs; the exact size fits.
    EXPECT_EQ(Text(kRegistryLocalMachine, forms, "Expand", 21), "[234]");
    // The needed size counts converted bytes, not stored ones: 21 characters and the zero make 22,
    // where the hive holds 44. The variable in the text is not replaced by its value.
    EXPECT_EQ(Text(kRegistryLocalMachine, forms, "Expand", 22).size(), 22u);

    RegistryHandle handle = 0;
    ASSERT_EQ(RegistryOpenKey(kRegistryLocalMachine, forms, kRegistryRead, handle), kRegistrySuccess);
    uint32_t size = 3, type = 0;
    uint8_t small[3] = {7, 7, 7};
    EXPECT_EQ(RegistryQueryValue(handle, "Expand", &type, small, &size), kRegistryMoreData);
    EXPECT_EQ(size, 22u);
    // A failed query leaves the caller's buffer as it was.
    EXPECT_EQ(small[0], 7);
    size = 0;
    // A null buffer asks only for type and size, which succeeds even though the size passed in is
    // 0.
    EXPECT_EQ(RegistryQueryValue(handle, "Dword", &type, nullptr, &size), kRegistrySuccess);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, uint32_t(kRegTypeDword));
    RegistryCloseKey(handle);
    // A handle stops working once closed, even for a value that was there a moment ago.
    EXPECT_EQ(RegistryQueryValue(handle, "Dword", &type, nullptr, &size), kRegistryInvalidHandle);
}

TEST_F(RegistryPrefix, WritesGoToTheOverlayAndSurviveAReload) {
    std::string systemBefore = ReadFile(prefix_.HostPath("system.reg"));
    RegistryHandle readOnly = 0;
    ASSERT_EQ(RegistryOpenKey(kRegistryLocalMachine, "Software\\Forms", kRegistryRead, readOnly), kRegistrySuccess);
    // The rights asked for at opening decide this, not the key, which is opened again below with
    // full access and takes a write.
    EXPECT_EQ(RegistrySetValue(readOnly, "x", kRegTypeDword, Bytes({1, 0, 0, 0}).data(), 4), kRegistryAccessDenied);
    RegistryCloseKey(readOnly);

    RegistryHandle key = 0;
    ASSERT_EQ(RegistryCreateKey(kRegistryLocalMachine, "Software\\Zeb Games\\New", kRegistryAllAccess, key),
              kRegistrySuccess);
    const char text[] = "d\xe9j\xe0";
    // Passes 4 bytes, leaving out the terminator of the array; the value must read back with 5.
    ASSERT_EQ(RegistrySetValue(key, "Greeting", kRegTypeString, reinterpret_cast<const uint8_t*>(text), 4),
              kRegistrySuccess);
    RegistryHandle forms = 0;
    ASSERT_EQ(RegistryOpenKey(kRegistryLocalMachine, "Software\\Forms", kRegistryAllAccess, forms), kRegistrySuccess);
    // The prefix holds this value as deadbeef, so the later read shows which of the two sources
    // wins.
    ASSERT_EQ(RegistrySetValue(forms, "Dword", kRegTypeDword, Bytes({2, 0, 0, 0}).data(), 4), kRegistrySuccess);
    RegistryCloseKey(key);
    RegistryCloseKey(forms);

    EXPECT_EQ(ReadFile(prefix_.HostPath("system.reg")), systemBefore);
    std::string overlayPath = RegistryOverlayPath(kRegistryLocalMachine);
    std::string overlay = ReadFile(overlayPath);
    // The new key was asked for without Wow6432Node but is stored under it, as the lookup in a
    // 64-bit prefix expects. Bytes above ASCII are written as escapes.
    EXPECT_NE(overlay.find("[Software\\\\Wow6432Node\\\\Zeb Games\\\\New]\n\"Greeting\"=\"d\\xe9j\\xe0\"\n"),
              std::string::npos)
        << overlay;
    // No work file named after the overlay and this process may remain once the writes are done.
    EXPECT_FALSE(std::filesystem::exists(overlayPath + ".new-" + std::to_string(getpid())));

    // Drops the values held in memory, so the reads below prove what reached the disk.
    ReloadRegistry();
    EXPECT_EQ(Text(kRegistryLocalMachine, "Software\\Zeb Games\\New", "greeting"), std::string("d\xe9j\xe0\0", 5));
    EXPECT_EQ(Text(kRegistryLocalMachine, "Software\\Forms", "Dword"), std::string("\2\0\0\0", 4));
    // Values the overlay does not hold still come from the prefix.
    EXPECT_EQ(Text(kRegistryLocalMachine, "Software\\Forms", "Octal"), std::string("a\1b\0", 4));
}

TEST(Registry, WithoutAPrefixTheHivesHoldNoGame) {
    TempFolder home;
    EnvironmentOverride env;
    env.Set("WINEPREFIX", nullptr);
    // An empty home keeps the real user's settings out of the test, and with XDG_CONFIG_HOME unset
    // the overlay path falls back to .config below it.
    env.Set("HOME", home.Host().c_str());
    env.Set("XDG_CONFIG_HOME", nullptr);
    ReloadRegistry();
    RegistryHandle handle = 0;
    EXPECT_EQ(RegistryOpenKey(kRegistryLocalMachine, "Software\\Microsoft", kRegistryRead, handle), kRegistryNotFound);
    EXPECT_EQ(RegistryOverlayPath(kRegistryCurrentUser), home.Host() + "/.config/nq2keepall/nq2keepall-user.reg");
    ReloadRegistry();
}

}  // namespace
