/*
 * Builds string-table and catalog records byte by byte, puts them in an in-memory segment and
 * checks what the readers make of them. A Body gathers the bytes, Record sets them behind a
 * 64-byte header, and the StringTables fixture stores the result and hands out a table object that
 * reads from the same segment. The cases cover each stored form of a table, language fallback,
 * damaged records, preloading, and the record source and catalog texts built on top.
 */
#include "properties/KPCatalogStrings.h"
#include "properties/KPPackageRecordSource.h"
#include "properties/KPStringSetResource.h"
#include "framework/com/KRAutoRef.h"
#include "resdb/segments/KRDBMemoryRecord.h"
#include "resdb/tests/MemorySegment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kGroup = 0x7f000001;
constexpr uint32_t kSTR = 0x53545223;
constexpr uint32_t kCTSS = 0x43545353;
constexpr uint32_t kCATS = 0x43415453;
// Both sequences are three bytes long in UTF-8, so swapping one for the other keeps a text's byte
// length.
const std::string kBullet = "\xe2\x80\xa2";
const std::string kZeroWidthSpace = "\xe2\x80\x8b";

// A body in the making: little-endian numbers, zero-terminated or counted texts.
struct Body {
    std::vector<uint8_t> bytes;
    // The appending calls return the body itself so that a record can be written as one chain.
    Body& U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first: 0xfffd is stored as fd ff.
    Body& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    Body& Z(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return U8(0);
    }
    // Adds no terminator, which suits texts with a length in front and texts meant to be cut off.
    Body& Raw(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // A typed-stream string: 7-bit count, then the bytes.
    Body& Counted(const std::string& text) {
        // Seven bits go out at a time, lowest first, with 0x80 set while more follow: a length of
        // 200 becomes c8 01. The test sits inside the loop so that a length of 0 still writes one
        // zero byte.
        for (size_t n = text.size();; n >>= 7) {
            U8(uint8_t((n & 0x7f) | (n >= 0x80 ? 0x80 : 0)));
            if (n < 0x80) break;
        }
        return Raw(text);
    }
};

// The 64-byte header holding the table's name, then the body.
std::vector<uint8_t> Record(const std::string& name, const Body& body) {
    // Zero filling pads the name to the end of the header. The name must be shorter than 64 bytes,
    // or the body would be copied over its tail.
    std::vector<uint8_t> record(64 + body.bytes.size(), 0);
    std::copy(name.begin(), name.end(), record.begin());
    std::copy(body.bytes.begin(), body.bytes.end(), record.begin() + 64);
    return record;
}

// A null list and an empty one both come out empty here, so tests that care about the difference
// check the pointer first.
std::vector<std::string> Texts(const std::vector<cKRString>* list) {
    std::vector<std::string> out;
    if (list)
        for (const cKRString& text : *list) out.push_back(text.ToStdString());
    return out;
}

class StringTables : public ::testing::Test {
protected:
    // Cleared before and after each test, so that a language settled in one test cannot decide the
    // answers of the next.
    StringTables() : mPackage(new MemorySegment(kGroup)) { KRForgetResolvedLanguage(); }
    ~StringTables() override { KRForgetResolvedLanguage(); }

    void Put(uint32_t type, uint32_t instance, std::vector<uint8_t> record) {
        mPackage->Put(cKRResKey(type, kGroup, instance, 0), std::move(record));
    }
    // Each call makes a new object with nothing read yet. The record is looked up when texts are
    // asked for, so it may be put into the package after this call.
    cKRAutoRef<cKPStringSetResource> Table(uint32_t instance, uint32_t type = kSTR) {
        cKRAutoRef<cKPStringSetResource> set(new cKPStringSetResource);
        set->SetPackage(mPackage.Get());
        set->SetKey(cKRResKey(type, kGroup, instance, 0));
        return set;
    }
    std::string String(cKPStringSetResource& set, int32_t n, int8_t language) {
        cKRString text;
        return set.GetString(&text, n, language) ? text.ToStdString() : "<none>";
    }

    cKRAutoRef<MemorySegment> mPackage;
};

TEST_F(StringTables, PerLanguageEntriesGoToTheirLanguage) {
    // After the marker and the count, each entry is a language byte, a text and a comment. The
    // byte is one above the language asked for: 1 is read back as language 0 and 2 as language 1.
    Put(kSTR, 1, Record("Labels", Body().U16(0xfffd).U16(3).U8(1).Z("first").Z("c1").U8(2).Z("second").Z("c2").U8(1).Z(
                                          "third").Z("c3")));
    auto set = Table(1);
    EXPECT_EQ(Texts(set->GetLanguageTexts(0)), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(Texts(set->GetLanguageTexts(1)), (std::vector<std::string>{"second"}));
    // A language without entries has a list that is empty but not null.
    ASSERT_NE(set->GetLanguageTexts(5), nullptr);
    EXPECT_TRUE(set->GetLanguageTexts(5)->empty());
    EXPECT_EQ(String(*set, 1, 5), "first");  // the default language answers
    EXPECT_EQ(Texts(set->GetLanguageComments(0)), (std::vector<std::string>{"c1", "c3"}));
    cKRString name;
    set->GetName(&name);
    EXPECT_EQ(name.ToStdString(), "Labels");
}

TEST_F(StringTables, SingleLanguageTablesServeLanguageZeroOnly) {
    // The marker 0xffff announces texts alone, 0xfffe texts each followed by a comment. Neither
    // stores a language, so any language but 0 gives null here rather than an empty list.
    Put(kSTR, 2, Record("t", Body().U16(0xffff).U16(2).Z("one").Z("two")));
    auto set = Table(2);
    EXPECT_EQ(set->GetLanguageTexts(3), nullptr);
    EXPECT_EQ(Texts(set->GetLanguageTexts(0)), (std::vector<std::string>{"one", "two"}));
    ASSERT_NE(set->GetLanguageComments(0), nullptr);
    EXPECT_TRUE(set->GetLanguageComments(0)->empty());
    Put(kSTR, 3, Record("t", Body().U16(0xfffe).U16(1).Z("text").Z("note")));
    auto withComments = Table(3);
    EXPECT_EQ(Texts(withComments->GetLanguageComments(0)), (std::vector<std::string>{"note"}));
    EXPECT_EQ(withComments->GetLanguageComments(2), nullptr);
}

TEST_F(StringTables, ClassicTablesAreTakenByteForByte) {
    // No marker here: the count is high byte first (00 02) and each text has one length byte. The
    // line break and the byte e9 must come back unchanged, unlike in the forms with a marker.
    Put(kSTR, 4, Record("t", Body().U8(0x00).U8(0x02).U8(4).Raw("A\r\nB").U8(4).Raw("caf\xe9")));
    auto set = Table(4);
    EXPECT_EQ(Texts(set->GetLanguageTexts(0)), (std::vector<std::string>{"A\r\nB", "caf\xe9"}));
    EXPECT_EQ(set->GetLanguageTexts(1), nullptr);
}

TEST_F(StringTables, TextsAreDecodedLineBreaksJoinedAndBulletsHiddenForLanguage18) {
    Body body;
    // The second and third entries hold the same word, once as a single byte e9 and once already
    // in UTF-8; both must read as the two bytes c3 a9. Language byte 19 stands for language 18,
    // where the bullet is replaced.
    body.U16(0xfffd).U16(5);
    body.U8(1).Z("A\r\nB").Z("kept\r\n");
    body.U8(1).Z("caf\xe9").Z("");
    body.U8(1).Z("caf\xc3\xa9").Z("");
    body.U8(1).Z("a" + kBullet + "b").Z("");
    body.U8(19).Z("a" + kBullet + "b").Z("");
    Put(kSTR, 5, Record("t", body));
    auto set = Table(5);
    EXPECT_EQ(Texts(set->GetLanguageTexts(0)),
              (std::vector<std::string>{"A\rB", "caf\xc3\xa9", "caf\xc3\xa9", "a" + kBullet + "b"}));
    EXPECT_EQ(Texts(set->GetLanguageTexts(18)), (std::vector<std::string>{"a" + kZeroWidthSpace + "b"}));
    // Comments stay as stored.
    EXPECT_EQ(Texts(set->GetLanguageComments(0))[0], "kept\r\n");
}

TEST_F(StringTables, BlockTablesGiveTheSetOfTheLanguage) {
    Body body;
    // Two blocks follow the marker, each with a language byte, a count and its strings. Here the
    // byte is the language itself, 18 for language 18, not one above it as in the 0xfffd form. Two
    // bytes precede each text and comment.
    body.U16(0xfff6).U16(2);
    body.U8(0).U16(2).U8(0).U8(0).Counted("zero one").Counted("n1").U8(0).U8(0).Counted("zero two").Counted("n2");
    body.U8(18).U16(1).U8(0).U8(0).Counted("x" + kBullet + "\r\ny").Counted("n");
    Put(kSTR, 6, Record("t", body));
    auto set = Table(6);
    EXPECT_EQ(Texts(set->GetLanguageTexts(0)), (std::vector<std::string>{"zero one", "zero two"}));
    EXPECT_EQ(Texts(set->GetLanguageTexts(18)), (std::vector<std::string>{"x" + kZeroWidthSpace + "\ry"}));
    EXPECT_EQ(Texts(set->GetLanguageComments(0)), (std::vector<std::string>{"n1", "n2"}));
    ASSERT_NE(set->GetLanguageTexts(7), nullptr);
    EXPECT_TRUE(set->GetLanguageTexts(7)->empty());
}

// A failed read is not cached: the default language still answers the second time, and a
// record that appears later is found.
TEST_F(StringTables, FailedReadsAreNotCached) {
    Put(kSTR, 7, Record("t", Body().U16(0xffff).U16(1).Z("default")));
    auto set = Table(7);
    // Language 3 has no texts of its own in this form, so each round depends on the default
    // language; a cached failure would show in the second round.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(String(*set, 1, 3), "default") << round;
        EXPECT_EQ(set->GetStringCount(3), 1) << round;
    }
    auto missing = Table(8);
    EXPECT_EQ(missing->GetLanguageTexts(0), nullptr);
    Put(kSTR, 8, Record("t", Body().U16(0xffff).U16(1).Z("late")));
    EXPECT_EQ(Texts(missing->GetLanguageTexts(0)), (std::vector<std::string>{"late"}));
}

TEST_F(StringTables, DamagedTablesGiveWhatTheyHoldAndNoMore) {
    // A count far beyond the body; the last text runs to the end of the record.
    Put(kSTR, 9, Record("t", Body().U16(0xffff).U16(30000).Z("whole").Raw("cut")));
    auto set = Table(9);
    EXPECT_EQ(Texts(set->GetLanguageTexts(0)), (std::vector<std::string>{"whole", "cut"}));
    // A record no longer than its header has no body.
    Put(kSTR, 10, std::vector<uint8_t>(40, 'n'));
    EXPECT_EQ(Table(10)->GetLanguageTexts(0), nullptr);
    // A 7-bit length past the end.
    Put(kSTR, 11, Record("t", Body().U16(0xfff6).U16(1).U8(0).U16(1).U8(0).U8(0).U8(0xff).U8(0x7f).Raw("x")));
    // The length bytes ff 7f mean 127 + 127 * 128 = 16383, with a single byte left. Such a text
    // makes the read fail, while a zero-terminated one is taken up to the record's end.
    EXPECT_EQ(Table(11)->GetLanguageTexts(0), nullptr);
}

TEST_F(StringTables, PreloadReadsEveryLanguageAndKeepsTheName) {
    // Language byte 44 is language 43, asked for below after the record has been emptied.
    Put(kSTR, 12, Record("Named", Body().U16(0xfffd).U16(2).U8(1).Z("en").Z("").U8(44).Z("last").Z("")));
    auto set = Table(12);
    cKRString name;
    // The name is read before preloading and again after it, to show that the preload keeps it.
    set->GetName(&name);
    EXPECT_EQ(name.ToStdString(), "Named");
    set->Preload();
    mPackage->Put(cKRResKey(kSTR, kGroup, 12, 0), {});  // later reads would find nothing
    EXPECT_EQ(String(*set, 1, 43), "last");
    EXPECT_EQ(String(*set, 1, 0), "en");
    set->GetName(&name);
    EXPECT_EQ(name.ToStdString(), "Named");
}

// Preloading opens the table's record once (a missing one is tried once) and gives every
// language the texts and comments a read of that language alone gives.
TEST_F(StringTables, PreloadOpensTheTableOnceAndReadsEachLanguageAsAloneWould) {
    Body blocks;
    blocks.U16(0xfff6).U16(2);
    blocks.U8(0).U16(1).U8(0).U8(0).Counted("zero").Counted("n0");
    blocks.U8(18).U16(1).U8(0).U8(0).Counted("x" + kBullet + "\r\ny").Counted("n18");
    const std::vector<std::vector<uint8_t>> kTables = {
        Record("per language", Body().U16(0xfffd).U16(3).U8(1).Z("en").Z("c").U8(19).Z("b" + kBullet).Z("").U8(44).Z(
                                   "last").Z("")),
        Record("single", Body().U16(0xfffe).U16(1).Z("text").Z("note")),
        Record("blocks", blocks),
        Record("damaged", Body().U16(0xffff).U16(30000).Z("whole").Raw("cut")),
        std::vector<uint8_t>(40, 'n'),
        {},  // no record at all
    };
    // Covers languages 0 to 43; 43 is the highest one the tables above use.
    constexpr int kLanguages = 44;
    for (size_t t = 0; t < kTables.size(); ++t) {
        const uint32_t instance = 100 + uint32_t(t);
        if (!kTables[t].empty()) Put(kSTR, instance, kTables[t]);
        // This object reads one language at a time and supplies the expected texts; a second
        // object is preloaded, so neither can answer from the other's cache.
        auto alone = Table(instance);
        std::vector<std::vector<std::string>> expected;
        for (int language = 0; language < kLanguages; ++language)
            expected.push_back(Texts(alone->GetLanguageTexts(int8_t(language))));
        const std::vector<std::string> comments = Texts(alone->GetLanguageComments(0));
        auto preloaded = Table(instance);
        // Opens made by the first object are left out by taking the difference. The 40-byte table
        // counts as opened although it has no body.
        const int opensBefore = mPackage->openCalls;
        // It answers whether the table's record opened.
        EXPECT_EQ(preloaded->Preload(), !kTables[t].empty()) << "table " << t;
        EXPECT_EQ(mPackage->openCalls - opensBefore, 1) << "table " << t;
        mPackage->Put(cKRResKey(kSTR, kGroup, instance, 0), {});  // later reads would find nothing
        for (int language = 0; language < kLanguages; ++language)
            EXPECT_EQ(Texts(preloaded->GetLanguageTexts(int8_t(language))), expected[size_t(language)])
                << "table " << t << " language " << language;
        EXPECT_EQ(Texts(preloaded->GetLanguageComments(0)), comments) << "table " << t;
    }
}

TEST_F(StringTables, TheRecordSourceKeepsItsOptionsAndMasksInstances) {
    cKRAutoRef<cKPPackageRecordSource> source(new cKPPackageRecordSource);
    source->SetOptions(0xffffffffu);
    source->SetGroup(kGroup, 4);
    // The group's second argument lands in bits 1 to 4 and bit 15 is cleared: 0xffffffff becomes
    // 0xffff7fe9 for the value 4.
    EXPECT_EQ(source->GetOptions(), (0xffffffffu & ~(0xfu << 1) & ~(1u << 15)) | (4u << 1));
    source->SetPackage(mPackage.Get());
    Put(kCATS, 0x2345, Record("c", Body().Z("description")));
    cKRAutoRef<cIKRDBMemoryRecord> record;
    // 0x12345 is cut to its low 16 bits and finds the record 0x2345.
    ASSERT_TRUE(source->OpenRecord(kCATS, 0x12345, record.Receive()));
    EXPECT_EQ(record->GetBaseOffset(), 64u);
    EXPECT_EQ(record->GetPosition(), 0u);
    // Position and size do not count the 64-byte header: 11 letters and the terminator make 12.
    EXPECT_EQ(record->GetDataSize(), 12u);
    source->CloseRecord(record);
    EXPECT_FALSE(source->OpenRecord(kCATS, 0x2346, record.Receive()));
}

TEST_F(StringTables, CatalogTextsComeFromTheCatalogRecordOrTheTable) {
    cKRAutoRef<cKPPackageRecordSource> source(new cKPPackageRecordSource);
    source->SetPackage(mPackage.Get());
    source->SetGroup(kGroup, 4);
    cKRAutoRef<cKPCatalogStrings> texts(new cKPCatalogStrings);
    // Calls a getter chosen by member pointer and returns its text, empty when the getter leaves
    // the string alone.
    auto get = [&](bool (cKRCatalogStrings::*getter)(cIKRString*)) {
        cKRString out;
        ((*texts).*getter)(&out);
        return out.ToStdString();
    };
    Put(kCATS, 1, Record("c", Body().Z("only a description")));
    texts->Load(*source, 1);
    EXPECT_EQ(get(&cKRCatalogStrings::GetDescription), "only a description");
    EXPECT_EQ(get(&cKRCatalogStrings::GetName), "");
    // The name comes second and may end with the record instead of a terminator.
    Put(kCATS, 2, Record("c", Body().Z("description").Raw("name")));
    texts->Load(*source, 2);
    EXPECT_EQ(get(&cKRCatalogStrings::GetName), "name");
    // No catalog record: the table of the id's low 16 bits, in the current language.
    Put(kCTSS, 0x2345, Record("c", Body().U16(0xfffe).U16(3).Z("Chair").Z("").Z("Sits one").Z("").Z("extra").Z("")));
    texts->Load(*source, 0x12345);
    EXPECT_EQ(get(&cKRCatalogStrings::GetName), "Chair");
    EXPECT_EQ(get(&cKRCatalogStrings::GetDescription), "Sits one");
    EXPECT_EQ(get(&cKRCatalogStrings::GetThirdText), "extra");
    // Neither kind of record exists for 99, so the texts of the load before must be gone.
    texts->Load(*source, 99);
    EXPECT_EQ(get(&cKRCatalogStrings::GetName), "");
}

}  // namespace
