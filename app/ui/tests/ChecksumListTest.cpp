#include "app/ui/KPChecksumList.h"

#include "app/items/KPItemLabels.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::string UTF16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s;
    for (char c : ascii) out += bigEndian ? "\0"s + c : std::string(1, c) + '\0';
    return out;
}

std::vector<std::string> Sorted(const cKPChecksumSet& set, const std::vector<std::string>& candidates) {
    std::vector<std::string> found;
    for (const std::string& c : candidates)
        if (set.Contains(c)) found.push_back(c);
    return found;
}

TEST(ChecksumSet, HashIsTimes33PlusEachByte) {
    EXPECT_EQ(cKPChecksumSet::Hash(""), 0u);
    EXPECT_EQ(cKPChecksumSet::Hash("a"), 97u);
    EXPECT_EQ(cKPChecksumSet::Hash("ab"), 97u * 33 + 98);
    EXPECT_EQ(cKPChecksumSet::Hash("\xFF"), 255u);  // bytes count without sign
}

TEST(ChecksumSet, HoldsEachTextOnceAndGrowsThroughPrimes) {
    cKPChecksumSet set;
    std::set<std::string> model;
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Short texts over a small alphabet, so many repeat.
        std::string text(random() % 4, 'a');
        for (char& c : text) c = char('a' + random() % 5);
        EXPECT_EQ(set.Insert(text), model.insert(text).second) << text;
    }
    EXPECT_EQ(set.Size(), model.size());
    for (const std::string& text : model) EXPECT_TRUE(set.Contains(text)) << text;
    EXPECT_FALSE(set.Contains("aaaaa"));
    EXPECT_GE(set.BucketCount(), set.Size());
    for (size_t d = 2; d * d <= set.BucketCount(); ++d) ASSERT_NE(set.BucketCount() % d, 0u) << set.BucketCount();
}

TEST(ChecksumList, ReadsTheListsLinesExactly) {
    const std::string a = "0123456789abcdef0123456789abcdef", b = "fedcba9876543210fedcba9876543210";
    const std::vector<std::string> probes = {a, b, "", a + " ", " " + a, "0123456789ABCDEF0123456789ABCDEF"};
    struct Case {
        const char* name;
        std::string body;
        uint32_t result;
        std::vector<std::string> found;
        size_t size;
    };
    const Case cases[] = {
        {"LF", "VelmorCRCList\n" + a + "\n" + b + "\n", 0, {a, b}, 2},
        {"CR", "VelmorCRCList\r" + a + "\r" + b, 0, {a, b}, 2},
        {"CR LF", "VelmorCRCList\r\n" + a + "\r\n" + b + "\r\n", 0, {a, b}, 2},
        {"mixed, with an empty line", "VelmorCRCList\n" + a + "\r\n\r" + b, 0, {a, b, ""}, 3},
        {"a trailing blank is part of the text", "VelmorCRCList\n" + a + " \n", 0, {a + " "}, 1},
        {"duplicates stored once", "VelmorCRCList\n" + a + "\n" + a + "\r\n" + a, 0, {a}, 1},
        {"only the first line", "VelmorCRCList", 0, {}, 0},
        {"only the first line and its break", "VelmorCRCList\r\n", 0, {}, 0},
        {"UTF-16 little-endian", UTF16("VelmorCRCList\r\n" + a + "\r\n" + b, false), 0, {a, b}, 2},
        {"UTF-16 big-endian", UTF16("VelmorCRCList\n" + a, true), 0, {a}, 1},
        {"empty body", "", kKPWebCheckNoBody, {}, 0},
        {"first line in other case", "velmorcrclist\n" + a, kKPWebCheckNotAList, {}, 0},
        {"first line with a blank", "VelmorCRCList \n" + a, kKPWebCheckNotAList, {}, 0},
        {"first line empty", "\nVelmorCRCList\n" + a, kKPWebCheckNotAList, {}, 0},
        {"UTF-16 without its mark", UTF16("VelmorCRCList\n" + a, false).substr(2), kKPWebCheckNotAList, {}, 0},
        {"a UTF-8 mark is 8-bit text", "\xEF\xBB\xBFVelmorCRCList\n" + a, kKPWebCheckNotAList, {}, 0},
    };
    for (const Case& c : cases) {
        cKPChecksumSet set;
        EXPECT_EQ(KPReadChecksumList(c.body, set), c.result) << c.name;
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
    body.resize(kKPChecksumListMaxBytes, 'a');
    cKPChecksumSet set;
    EXPECT_EQ(KPReadChecksumList(body, set), kKPWebCheckSuccess);
    body += 'a';
    cKPChecksumSet other;
    EXPECT_EQ(KPReadChecksumList(body, other), kKPWebCheckNotAList);
    EXPECT_EQ(other.Size(), 0u);

    TempFolder folder;
    std::ofstream(folder.HostPath("big.txt"), std::ios::binary) << body;
    EXPECT_EQ(KPReadChecksumListFile(folder.Program("big.txt"), other), kKPWebCheckNotAList);
    std::ofstream(folder.HostPath("list.txt"), std::ios::binary) << "VelmorCRCList\r\nabc\r\n";
    EXPECT_EQ(KPReadChecksumListFile(folder.Program("list.txt"), other), kKPWebCheckSuccess);
    EXPECT_TRUE(other.Contains("abc"));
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
    std::vector<sKPItemRecord*> pointers = {&items[0], &items[1], nullptr, &items[2], &items[3]};
    EXPECT_EQ(KPMarkListedItems(pointers, set, labels), (std::vector<size_t>{1, 4}));
    const bool listed[] = {false, true, false, true};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].listedOnWeb, listed[i]) << i;
        EXPECT_EQ(items[i].webStatus, listed[i] ? "{18,30}" : "{18,31}") << i;
    }
}

}  // namespace
