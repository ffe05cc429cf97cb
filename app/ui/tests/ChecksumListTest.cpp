/*
 * Checks the checksum set, the reader that fills it from a list's text or from a file, and the
 * marking of items against a filled set. The set is compared with a std::set that receives the
 * same insertions, and the reader is run over a table of small bodies, a large body of lines with
 * equal hash values and bodies at the size bound. The helpers before the tests build the inputs
 * that are awkward to write by hand. Every test makes its own sets, so the tests do not depend on
 * their order.
 */
#include "app/ui/KPChecksumList.h"

#include "app/items/KPItemLabels.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

// Puts the byte order mark first and then two bytes for each character: 'V' becomes 00 56 in
// big-endian and 56 00 in little-endian. The s suffix is needed on the zero byte, since "\0"s is a
// string of length one while a plain "\0" would be read as empty.
std::string UTF16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s;
    for (char c : ascii) out += bigEndian ? "\0"s + c : std::string(1, c) + '\0';
    return out;
}

// Nothing is sorted here: the hits keep the order of the candidates, so the result must be
// compared with a list built in that same order.
std::vector<std::string> Sorted(const cKPChecksumSet& set, const std::vector<std::string>& candidates) {
    std::vector<std::string> found;
    for (const std::string& c : candidates)
        if (set.Contains(c)) found.push_back(c);
    return found;
}

// The hash once used for the set: h = h * 33 + byte, from 0. Lines equal under it are the
// ones a hostile list would send.
uint32_t Times33(std::string_view text) {
    // The unsigned arithmetic wraps at 32 bits. For "0U" it gives 48 * 33 + 85 = 1669, and for
    // "14" it gives 49 * 33 + 52 = 1669.
    uint32_t h = 0;
    for (unsigned char c : text) h = h * 33u + c;
    return h;
}

// Eight four-digit blocks of hexadecimal digits that are equal under Times33 and write eight
// different values: eight blocks of them give 8^8 different checksums, all alike under it.
constexpr const char* kCollidingBlocks[8] = {"0bbb", "0bcA", "0cAb", "0cBA", "1Abb", "1AcA", "1BAb", "1BBA"};

// Every block takes three bits of n, lowest first, so each n below 8^8 gives its own text. For n =
// 9 the first two blocks are "0bcA" and the other six "0bbb". The blocks must be equally long as
// well as equal in hash, or the whole texts would not collide.
std::string CollidingChecksum(uint32_t n) {
    std::string text;
    for (int block = 0; block < 8; ++block) text += kCollidingBlocks[(n >> (3 * block)) & 7];
    return text;
}

// Sixteen two-byte blocks "0U" or "14" (alike under Times33): not a checksum unless all are "14".
std::string CollidingNonChecksum(uint32_t n) {
    // A set bit of n picks "0U", whose U is no hexadecimal digit. The text has 32 characters in
    // any case, so it is the digit and not the length that disqualifies it.
    std::string text;
    for (int block = 0; block < 16; ++block) text += (n >> block) & 1 ? "0U" : "14";
    return text;
}

// The cast is needed because tolower is undefined for negative values, which a plain char may
// hold.
std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The fixed seed makes every run draw the same checksums. With 40 values for each half there are
// at most 1600 different ones, so 5000 draws must repeat.
TEST(ChecksumSet, HoldsEachChecksumOnceWhetherAddedOneByOneOrAllAtOnce) {
    cKPChecksumSet one, all;
    std::set<std::string> model;
    std::vector<sKPChecksum> batch;
    std::mt19937 random(7);
    char text[33];
    for (int i = 0; i < 5000; ++i) {
        // A small pool, so many repeat.
        std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random() % 40),
                      static_cast<unsigned long long>(random() % 40));
        // The model's insert tells whether the text was new, and the set must give the same
        // answer.
        EXPECT_EQ(one.Insert(text), model.insert(text).second) << text;
        batch.push_back(*sKPChecksum::Parse(text));
        // The exchange hands over a batch of 1000 and leaves an empty one behind. The last
        // hand-over is at i = 4999, so no checksum stays unadded.
        if (i % 1000 == 999) all.InsertAll(std::exchange(batch, {}));
    }
    EXPECT_EQ(one.Size(), model.size());
    EXPECT_EQ(all.Size(), model.size());
    for (const std::string& t : model) EXPECT_TRUE(one.Contains(t) && all.Contains(t)) << t;
    // The high half is 0x28 = 40, one more than the largest value drawn.
    EXPECT_FALSE(one.Contains("00000000000000280000000000000000"));
    EXPECT_FALSE(one.Insert("not a checksum"));
}

TEST(ChecksumSet, ParsesExactly32HexDigitsOfEitherCase) {
    const std::optional<sKPChecksum> value = sKPChecksum::Parse("0123456789abcdefFEDCBA9876543210");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->high, 0x0123456789abcdefull);
    EXPECT_EQ(value->low, 0xfedcba9876543210ull);
    // Apart from the empty, 31-digit and 33-digit texts these have the right length. A leading
    // blank, 0x and a plus sign are what strtoull would let through, so they must be refused here.
    for (const char* text : {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                             " 123456789abcdef0123456789abcdef", "0123456789abcdeg0123456789abcdef",
                             "0x23456789abcdef0123456789abcdef", "+123456789abcdef0123456789abcdef"})
        EXPECT_FALSE(sKPChecksum::Parse(text)) << text;
}

// 100,000 different checksums alike under Times33, among lines alike under it that are no
// checksums: every checksum is held once and found in either case, nothing else is.
TEST(ChecksumList, ALineHashCollisionListIsReadWhole) {
    constexpr uint32_t kChecksums = 100000, kOthers = 1000;
    std::string body = "VelmorCRCList\n";
    const uint32_t hash = Times33(CollidingChecksum(0));
    for (uint32_t i = 0; i < kChecksums; ++i) {
        ASSERT_EQ(Times33(CollidingChecksum(i)), hash);
        body += CollidingChecksum(i) + "\n";
    }
    // Counting starts at 1 because 0 gives "14" sixteen times, which is a real checksum and would
    // raise the expected size.
    for (uint32_t i = 1; i <= kOthers; ++i) body += CollidingNonChecksum(i) + "\r\n";
    cKPChecksumSet set;
    ASSERT_EQ(KPReadChecksumList(body, set), kKPWebCheckSuccess);
    EXPECT_EQ(set.Size(), size_t(kChecksums));
    for (uint32_t i = 0; i < kChecksums; i += 7) {
        ASSERT_TRUE(set.Contains(CollidingChecksum(i))) << i;
        ASSERT_TRUE(set.Contains(Lower(CollidingChecksum(i)))) << i;
    }
    // The checksum numbered kChecksums is the first one not written to the body, and it shares the
    // hash of all those that were.
    EXPECT_FALSE(set.Contains(CollidingChecksum(kChecksums)));
    for (uint32_t i = 1; i <= kOthers; i += 37) EXPECT_FALSE(set.Contains(CollidingNonChecksum(i))) << i;
}

TEST(ChecksumList, ReadsOneChecksumPerLine) {
    const std::string a = "0123456789abcdef0123456789abcdef", b = "fedcba9876543210fedcba9876543210";
    const std::string upperA = "0123456789ABCDEF0123456789ABCDEF";
    const std::vector<std::string> probes = {a, b, "", a + " ", " " + a, upperA};
    struct Case {
        const char* name;
        std::string body;
        uint32_t result;
        std::vector<std::string> found;
        size_t size;
        uint64_t refused = 0;
    };
    // The size counts stored values and found lists the probes that hit, so two lines can give
    // three hits: capital digits name the same value. CR LF is one break; in the mixed case the CR
    // after it ends an empty line, which is the one refused. A break at the very end adds no empty
    // line.
    const Case cases[] = {
        {"LF", "VelmorCRCList\n" + a + "\n" + b + "\n", 0, {a, b, upperA}, 2},
        {"CR", "VelmorCRCList\r" + a + "\r" + b, 0, {a, b, upperA}, 2},
        {"CR LF", "VelmorCRCList\r\n" + a + "\r\n" + b + "\r\n", 0, {a, b, upperA}, 2},
        {"mixed, with an empty line", "VelmorCRCList\n" + a + "\r\n\r" + b, 0, {a, b, upperA}, 2, 1},
        {"a trailing blank makes no checksum", "VelmorCRCList\n" + a + " \n", 0, {}, 0, 1},
        {"a leading blank makes no checksum", "VelmorCRCList\n " + a, 0, {}, 0, 1},
        {"capital digits name the same checksum", "VelmorCRCList\n" + upperA, 0, {a, upperA}, 1},
        {"lines too short, too long or not hexadecimal",
         "VelmorCRCList\n" + a.substr(1) + "\n" + a + "0\n" + "g" + a.substr(1) + "\n" + b, 0, {b}, 1, 3},
        {"duplicates stored once", "VelmorCRCList\n" + a + "\n" + a + "\r\n" + upperA, 0, {a, upperA}, 1},
        {"only the first line", "VelmorCRCList", 0, {}, 0},
        {"only the first line and its break", "VelmorCRCList\r\n", 0, {}, 0},
        {"UTF-16 little-endian", UTF16("VelmorCRCList\r\n" + a + "\r\n" + b, false), 0, {a, b, upperA}, 2},
        {"UTF-16 big-endian", UTF16("VelmorCRCList\n" + a, true), 0, {a, upperA}, 1},
        {"empty body", "", kKPWebCheckNoBody, {}, 0},
        {"first line in other case", "velmorcrclist\n" + a, kKPWebCheckNotAList, {}, 0},
        {"first line with a blank", "VelmorCRCList \n" + a, kKPWebCheckNotAList, {}, 0},
        {"first line empty", "\nVelmorCRCList\n" + a, kKPWebCheckNotAList, {}, 0},
        {"UTF-16 without its mark", UTF16("VelmorCRCList\n" + a, false).substr(2), kKPWebCheckNotAList, {}, 0},
        {"a UTF-8 mark is 8-bit text", "\xEF\xBB\xBFVelmorCRCList\n" + a, kKPWebCheckNotAList, {}, 0},
    };
    for (const Case& c : cases) {
        cKPChecksumSet set;
        // Starting at 99 shows whether the reader really writes the count, as no case expects that
        // number.
        uint64_t refused = 99;
        EXPECT_EQ(KPReadChecksumList(c.body, set, &refused), c.result) << c.name;
        if (c.result == kKPWebCheckSuccess) {
            EXPECT_EQ(refused, c.refused) << c.name;
        }
        // Here expected holds what the set answered and wanted what the case asks for. Both follow
        // the order of probes, so the order within found does not matter.
        std::vector<std::string> expected = Sorted(set, probes);
        std::vector<std::string> wanted;
        for (const std::string& p : probes)
            if (std::find(c.found.begin(), c.found.end(), p) != c.found.end()) wanted.push_back(p);
        EXPECT_EQ(expected, wanted) << c.name;
        EXPECT_EQ(set.Size(), c.size) << c.name;
    }
}

TEST(ChecksumList, ABodyOverTheBoundIsNotAList) {
    std::string body = "VelmorCRCList\n";
    // The body is filled to exactly the bound, which is still accepted; one more byte makes the
    // reader refuse it and store nothing.
    body.resize(kKPChecksumListMaxBytes, 'a');
    cKPChecksumSet set;
    EXPECT_EQ(KPReadChecksumList(body, set), kKPWebCheckSuccess);
    body += 'a';
    cKPChecksumSet other;
    EXPECT_EQ(KPReadChecksumList(body, other), kKPWebCheckNotAList);
    EXPECT_EQ(other.Size(), 0u);

    TempFolder folder;
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before it is read.
    std::ofstream(folder.HostPath("big.txt"), std::ios::binary) << body;
    EXPECT_EQ(KPReadChecksumListFile(folder.Program("big.txt"), other), kKPWebCheckNotAList);
    const std::string a = "0123456789abcdef0123456789abcdef";
    std::ofstream(folder.HostPath("list.txt"), std::ios::binary) << "VelmorCRCList\r\n" << a << "\r\n";
    EXPECT_EQ(KPReadChecksumListFile(folder.Program("list.txt"), other), kKPWebCheckSuccess);
    EXPECT_TRUE(other.Contains(a));
    EXPECT_EQ(KPReadChecksumListFile(folder.Program("missing.txt"), other), kKPWebCheckNoBody);
}

TEST(ChecksumList, ItemsAreMarkedListedOrNotAndADamagedItemNeverIs) {
    const std::string a = "0123456789abcdef0123456789abcdef", b = "fedcba9876543210fedcba9876543210";
    cKPChecksumSet set;
    ASSERT_EQ(KPReadChecksumList("VelmorCRCList\n" + a + "\n\n", set), kKPWebCheckSuccess);
    std::vector<sKPItemRecord> items(4);
    items[0].checksumText = b;
    items[1].checksumText = a;
    items[2].checksumText = "";  // damaged: the list's empty line must not list it
    items[2].damaged = true;
    items[3].checksumText = a;
    items[3].listedOnWeb = false;
    items[0].listedOnWeb = true;  // a stale flag is cleared
    cKPItemLabelTokens labels(1);
    // The returned indexes count positions in this vector, not in items. The null entry at 2 is
    // passed over but keeps its place, so items[3] is reported as 4.
    std::vector<sKPItemRecord*> pointers = {&items[0], &items[1], nullptr, &items[2], &items[3]};
    EXPECT_EQ(KPMarkListedItems(pointers, set, labels), (std::vector<size_t>{1, 4}));
    const bool listed[] = {false, true, false, true};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].listedOnWeb, listed[i]) << i;
        EXPECT_EQ(items[i].webStatus, listed[i] ? "{18,30}" : "{18,31}") << i;
    }
}

}  // namespace
