/*
 * Tests the small pieces that catalog records are built from: GUID texts, typed property access,
 * resource keys in property sets and key lists. GUID texts are checked against an independent
 * implementation, Python's uuid module, which runs as a child process and writes its answers to a
 * temporary file. The property and key tests start outputs at values the set does not hold, so a
 * read that should leave its output alone is caught when it does not.
 */
#include "catalogs/records/NQCatalogGUID.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/records/NQResKeyProperties.h"
#include "catalogs/tests/CatalogTestSupport.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <random>

// Handed to posix_spawn so that the child runs with this process's environment.
extern char** environ;

namespace {

std::string ToText(const cNQGUID& guid) {
    cKRString text;
    GUIDToString(guid, text);
    return text.CStr();
}

// Python's uuid text of each GUID (the 128-bit number w0 w1 w2 w3, most significant first).
std::vector<std::string> PythonTexts(const std::vector<cNQGUID>& guids) {
    TempFolder folder;
    const std::string out = folder.HostPath("uuids.txt");
    // The first entry is the program's own name. Under "-c" Python puts "-c" in sys.argv[0], so
    // the output path is sys.argv[1] and the words begin at sys.argv[2].
    std::vector<std::string> args = {
        KR_PYTHON, "-c",
        "import sys, uuid\n"
        "w = [int(x, 16) for x in sys.argv[2:]]\n"
        "with open(sys.argv[1], 'w') as f:\n"
        "    for i in range(0, len(w), 4):\n"
        "        f.write(str(uuid.UUID(int=w[i] << 96 | w[i+1] << 64 | w[i+2] << 32 | w[i+3])) + '\\n')\n",
        out};
    char word[16];
    for (const cNQGUID& guid : guids)
        for (uint32_t w : guid.mWords) {
            // Written without leading zeros, which Python's int(x, 16) reads back to the same
            // number. At most 8 digits and the terminator go into the 16 characters.
            std::snprintf(word, sizeof word, "%x", w);
            args.push_back(word);
        }
    // The pointers lead into the strings of args, which must not change or grow from here until
    // the spawn. The null at the end marks the end of the list for posix_spawn.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    // A child that cannot be started or waited for gives an empty list. One that starts but fails
    // in the script shows as too few lines, so callers must compare the count before they use an
    // index.
    if (posix_spawn(&pid, KR_PYTHON, nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid)
        return {};
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(CatalogGUID, TextsOfRandomWordsEqualPythonsUUIDAndParseBack) {
    // The fixed seed gives the same words on each run, so a failing index can be reproduced.
    std::mt19937 random(105);
    auto next = [&] { return uint32_t(random()); };
    std::vector<cNQGUID> guids = {{{1, 0, 0, 0}}, {{2, 0, 0, 0}}, {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}}};
    // The calls inside braces run from left to right, so the order of the words does not depend on
    // the compiler.
    for (int i = 0; i < 200; ++i) guids.push_back({{next(), next(), next(), next()}});
    const std::vector<std::string> expected = PythonTexts(guids);
    // This has to stop the test on a mismatch, because the lines below index expected by position.
    ASSERT_EQ(expected.size(), guids.size());
    // Pins the word order of the Python side itself: a first word of 1 must appear in the leading
    // group and not at the end.
    EXPECT_EQ(expected[0], "00000001-0000-0000-0000-000000000000");
    for (size_t i = 0; i < guids.size(); ++i) {
        EXPECT_EQ(ToText(guids[i]), expected[i]) << i;
        EXPECT_EQ(GUIDFromString(expected[i].c_str()), guids[i]) << expected[i];
    }
}

TEST(CatalogGUID, BracesCapitalsAndShortTexts) {
    const cNQGUID words = {{0x8d3e51a0, 0x77b24c1f, 0x9e0a1b2c, 0x3d4e5f60}};
    // Pairs of a text and the words it must parse to. The first three differ in braces, capitals
    // and hyphens but mean the same GUID.
    struct sCase {
        const char* text;
        cNQGUID guid;
    } cases[] = {
        {"8d3e51a0-77b2-4c1f-9e0a-1b2c3d4e5f60", words},
        {"{8D3E51A0-77B2-4C1F-9E0A-1B2C3D4E5F60}", words},
        {"{8d3e51a077b24c1f9e0a1b2c3d4e5f60}", words},
        // A last run shorter than eight characters is dropped; unreached words are 0.
        {"8d3e51a0-77b2-4c1f-9e0a", {{0x8d3e51a0, 0x77b24c1f, 0, 0}}},
        {"8d3e51a0-77b2", {{0x8d3e51a0, 0, 0, 0}}},
        {"", {}},
        // Digits stop each run at its first non-hexadecimal character.
        {"0000001z-0000-0000-0000-000000000000", {{1, 0, 0, 0}}},
    };
    // A full parse first: a later short text keeps nothing of it.
    EXPECT_EQ(GUIDFromString(cases[0].text), words);
    for (const sCase& c : cases) EXPECT_EQ(GUIDFromString(c.text), c.guid) << c.text;
    // A null text is accepted and gives the null GUID, as the empty text above does.
    EXPECT_EQ(GUIDFromString(nullptr), GetNullGUID());
    EXPECT_TRUE(GetNullGUID().IsNull());
}

// Each scalar read takes a value of its own kind only; otherwise it answers false and
// leaves the output as it was.
TEST(CatalogProperties, ScalarReadsTakeOnlyTheirOwnKind) {
    auto set = NewSet();
    NQWriteUint32(*set, "u", 7);
    NQWriteSint32(*set, "s", -7);
    NQWriteFloat32(*set, "f", 0.5f);
    NQWriteBoolean(*set, "b", true);
    // A string of digits, to show that the number reads do not parse text.
    NQWriteString(*set, "t", "7");
    // Each of the first four names suits exactly one of the four reads below; "t" and "missing"
    // suit none.
    for (const std::string key : {"u", "s", "f", "b", "t", "missing"}) {
        // No property holds 99, so an output still at 99 was not written. The bool starts at false
        // because the stored value is true.
        uint32_t u = 99;
        int32_t s = 99;
        float f = 99;
        bool b = false;
        EXPECT_EQ(NQReadUint32(*set, key.c_str(), u), key == "u") << key;
        EXPECT_EQ(NQReadSint32(*set, key.c_str(), s), key == "s") << key;
        EXPECT_EQ(NQReadFloat32(*set, key.c_str(), f), key == "f") << key;
        EXPECT_EQ(NQReadBoolean(*set, key.c_str(), b), key == "b") << key;
        EXPECT_EQ(u, key == "u" ? 7u : 99u) << key;
        EXPECT_EQ(s, key == "s" ? -7 : 99) << key;
        EXPECT_EQ(f, key == "f" ? 0.5f : 99.0f) << key;
        EXPECT_EQ(b, key == "b") << key;
    }
}

TEST(ResKeyProperties, OnlyPresentWordsChangeAndWritesReplace) {
    auto set = NewSet();
    // Only the instance word has a property, so the type and group words have nothing to read.
    NQWriteUint32(*set, "resourceid", 0x1234);
    cKRResKey key(7, 8, 9, 10);
    EXPECT_TRUE(ReadResKeyProperties(key, "resource", *set));
    // The instance goes from 9 to 0x1234. The high word stays 10, as it has no property.
    EXPECT_EQ(key, cKRResKey(7, 8, 0x1234, 10));

    EXPECT_TRUE(WriteResKeyProperties(cKRResKey(0xa, 0xb, 0xc, 0xd), "stringset", *set));
    // The second write uses the same prefix, so its values must take the place of the first ones.
    EXPECT_TRUE(WriteResKeyProperties(cKRResKey(0x1, 0x2, 0x3, 0x4), "stringset", *set));
    cKRResKey read;
    ReadResKeyProperties(read, "stringset", *set);
    // The high word 4 was not stored, so the new key keeps its 0 there.
    EXPECT_EQ(read, cKRResKey(1, 2, 3, 0));
    EXPECT_TRUE(set->HasProperty("stringsetrestypeid") && set->HasProperty("stringsetgroupid"));
    // A value of another kind is not taken.
    NQWriteString(*set, "resourcerestypeid", "1");
    cKRResKey untouched(5, 5, 5, 5);
    ReadResKeyProperties(untouched, "resource", *set);
    // The type word stays 5 although its property exists, because that is a string. The instance
    // still comes from the "resourceid" written at the start.
    EXPECT_EQ(untouched, cKRResKey(5, 5, 0x1234, 5));
}

// Property names are found whatever their case, in both directions, while the case of a string
// value is kept.
TEST(ResKeyProperties, KeysMatchWithoutCaseButTypeWordsKeepIt) {
    auto set = NewSet();
    NQWriteString(*set, "material", "floor");
    std::string value;
    EXPECT_TRUE(NQReadString(*set, "MATERIAL", value));
    EXPECT_EQ(value, "floor");
    auto upper = NewSet();
    NQWriteString(*upper, "MATERIAL", "Floor");
    // The variable still holds "floor" from the first set, so the capital in the next check proves
    // that this read wrote it.
    EXPECT_TRUE(NQReadString(*upper, "material", value));
    EXPECT_EQ(value, "Floor");
}

TEST(ResKeyProperties, FindOrAddAppendsOnce) {
    const cKRResKey key(1, 2, 3, 4);
    EXPECT_EQ(FindOrAddResourceKey(key, nullptr), 0u);
    // The entry differs from the key in the high instance word alone. A comparison without that
    // word would find it and answer 0 instead of appending at 1.
    cKRResKeyList list = {cKRResKey(1, 2, 3, 5)};
    EXPECT_EQ(FindOrAddResourceKey(key, &list), 1u);
    EXPECT_EQ(FindOrAddResourceKey(key, &list), 1u);
    EXPECT_EQ(FindOrAddResourceKey(cKRResKey(1, 2, 3, 5), &list), 0u);
    // Three lookups added one entry in total: the first appended, and the other two found what was
    // there.
    EXPECT_EQ(list.size(), 2u);
}
