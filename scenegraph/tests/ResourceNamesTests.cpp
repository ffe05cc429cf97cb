/*
 * Checks how resource names become keys and how keys become names again. Key() runs the
 * name-to-key conversion and Text() the reverse, and both report a failed conversion as a test
 * failure. One test compares a thousand names with a table printed by a Python script, so the
 * hashes are judged by a second implementation. The others pin single rules of the name syntax:
 * group prefixes, type suffixes, letter case, number parsing and the top byte of the instance.
 */
#include "framework/text/KRString.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// The type that the "_txtr" suffix gives; KeysToText reuses it as a plain group number.
constexpr uint32_t kImageType = 0x1c4a276c;

// With type 0 the name's suffix decides the type, if it has a known one.
cKRResKey Key(const char* name, uint32_t type = 0, const char* package = nullptr) {
    cKRResKey key{};
    EXPECT_TRUE(SGResourceNameToKey(&key, name, type, package));
    return key;
}

std::string Text(const char* name, uint32_t group, const char* groupName = nullptr) {
    cKRString out;
    EXPECT_TRUE(SGResourceKeyToName(&out, name, group, groupName));
    return out.CStr();
}

// Takes two digits per byte, so "4a6f" gives "Jo"; a last unpaired digit is dropped.
std::string BytesOfHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(ResourceNames, AThousandNamesAgreeWithCrcmod) {
    const std::string table = RunTestScript("sgnames.py", {"1000"});
    ASSERT_FALSE(table.empty()) << "sgnames.py (python3-crcmod) gave nothing";
    std::istringstream lines(table);
    std::string hex;
    uint32_t group, instance, high, type;
    int count = 0;
    // std::hex stays set on the stream, so the four numbers of later rows are read as hexadecimal
    // too. The loop ends at the first row that does not parse.
    while (lines >> hex >> std::hex >> group >> instance >> high >> type) {
        const std::string name = BytesOfHex(hex);
        SCOPED_TRACE(name);
        const cKRResKey key = Key(name.c_str());
        EXPECT_EQ(key.mGroup, group);
        EXPECT_EQ(key.mInstance, instance);
        EXPECT_EQ(key.mHighInstance, high);
        EXPECT_EQ(key.mType, type);
        ++count;
    }
    // Catches a table that is short or breaks off at a bad row, which would otherwise pass.
    EXPECT_EQ(count, 1000);
}

TEST(ResourceNames, GroupsCaseAndSuffixes) {
    const cKRResKey plain = Key("abc_txtr");
    EXPECT_EQ(plain.mGroup, kSGDefaultGroup);
    EXPECT_EQ(plain.mType, kImageType);
    // An empty group prefix means the default group. The upper-case name must be given its type,
    // since its suffix is not recognized.
    for (const cKRResKey& same : {Key("!abc_txtr"), Key("ABC_TXTR", kImageType)}) {
        EXPECT_EQ(same.mGroup, plain.mGroup);
        EXPECT_EQ(same.mInstance, plain.mInstance);
        EXPECT_EQ(same.mHighInstance, plain.mHighInstance);
        EXPECT_EQ(same.mType, kImageType);
    }
    EXPECT_EQ(Key("ABC_TXTR").mType, 0u) << "suffixes compare with case";
    const cKRResKey abc = Key("abc");
    EXPECT_EQ(abc.mInstance, 0xffba1c7bu);
    EXPECT_EQ(abc.mHighInstance, 0x9b73448cu);
    EXPECT_EQ(Key("#0x1234!abc").mGroup, 0x1234u);
    EXPECT_EQ(Key("##0x1234!abc").mGroup, 0x1234u);
    // Without "0x" the number is decimal: 1234 is 0x4d2.
    EXPECT_EQ(Key("#1234!abc").mGroup, 0x4d2u);
    const cKRResKey empty = Key("grp!");
    EXPECT_EQ(empty.mInstance, 0u);
    EXPECT_EQ(empty.mHighInstance, 0u);
    EXPECT_EQ(Key("sun_lght").mType, 0u);
    EXPECT_EQ(Key("sun_lght", 0xc9c81ba3).mType, 0xc9c81ba3u);
}

// Without a resource manager, group names hash; "*" is a group name unless a package
// is given.
TEST(ResourceNames, GroupNamesWithoutARegistryHash) {
    // A hashed group has 0x7f as its top byte and the low 24 bits of the name's instance below it.
    EXPECT_EQ(Key("grp!abc").mGroup, 0x7f000000u | (Key("grp").mInstance & 0x00ffffffu));
    EXPECT_EQ(Key("*!abc").mGroup, Key("*!x", 0, "").mGroup);
    EXPECT_EQ(Key("*!abc", 0, "pkg").mGroup, Key("pkg!abc").mGroup);
}

// Group numbers are 32 bits; wider text saturates (a 64-bit conversion would keep the
// low bits and name another group).
TEST(ResourceNames, WideGroupNumbersSaturate) {
    EXPECT_EQ(SGParseGroupNumber("0x1ffffffff"), 0xffffffffu);
    // This is 2^32, whose low 32 bits are all 0, so it tells saturating from cutting off.
    EXPECT_EQ(SGParseGroupNumber("4294967296"), 0xffffffffu);
    EXPECT_EQ(SGParseGroupNumber("4294967295"), 0xffffffffu);
    // Parsing stops at the first character that is no digit of the base, here "!" and below "a".
    EXPECT_EQ(SGParseGroupNumber("0xFFfe!x"), 0xfffeu);
    EXPECT_EQ(SGParseGroupNumber("12a"), 12u);
    EXPECT_EQ(SGParseGroupNumber(""), 0u);
}

TEST(ResourceNames, FourteenNamesKeepA24BitInstance) {
    const char* names[] = {
        "paintinghorizontallandscape_canvasback_txmt", "aftophalter-dots0_lifo",
        "aftophalter-dots1_lifo", "afhairmeg_black_txmt", "ambodysuperchef_japanblack_reflected_txmt",
        "a-teach-see_anim", "o2a-counter-sandwich2tray-door-counter-animation_anim",
        "o-accessorytoolswrench-maintain-stop-lhand_anim", "afhairhatfirefighter_kinky_red_txmt",
        "wall-wallpaperwcoffer-bump_txtr", "afhairmeg_blond_txmt", "amhairpgskater_black_alpha3_txmt",
        "wall-wallpaperwcoffer-bump0_lifo", "wall-wallpaperwcoffer-bump1_lifo"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Key(name).mInstance >> 24, 0u);
        std::string upper(name);
        // The cast keeps toupper's argument in the range it accepts where char is signed.
        for (char& c : upper) c = char(toupper(uint8_t(c)));
        EXPECT_EQ(Key(upper.c_str()).mInstance >> 24, 0u) << "compared without case";
    }
    EXPECT_EQ(Key("wall-wallpaperwcoffer-bump_txtr").mInstance, 0x00879a2fu);
    EXPECT_EQ(Key("#0x5!wall-wallpaperwcoffer-bump_txtr").mInstance, 0x00879a2fu);
}

TEST(ResourceNames, KeysToText) {
    EXPECT_EQ(Text("abc", kImageType), "#0x1c4a276c!abc");
    EXPECT_EQ(Text("abc", kSGDefaultGroup), "abc");
    EXPECT_EQ(Text("abc", 0), "abc");
    EXPECT_EQ(Text("grp!abc", 0), "abc");
    // The given group replaces the prefix in the text, but a "##" prefix stays, as the next case
    // shows.
    EXPECT_EQ(Text("grp!abc", 0x42), "#0x00000042!abc");
    EXPECT_EQ(Text("##0x1!abc", 0x42), "##0x1!abc");
    EXPECT_EQ(Text("a##b!c", 0), "a##b!c") << "no prefix is removed after a \"##\"";
    EXPECT_EQ(Text(nullptr, 0x42), "#0x00000042!");
    EXPECT_EQ(Text(nullptr, 0), "");
    EXPECT_EQ(Text("abc", 0, "grp"), "#0x" + [] {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", Key("grp!x").mGroup);
        return std::string(hex);
    }() + "!abc");
}

}  // namespace
