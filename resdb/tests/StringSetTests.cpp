/*
 * Tests string sets from the raw record up to the resources built on them. The first helpers write
 * each stored layout byte by byte, and the record tests feed those bodies to the reader, whole and
 * damaged. The StringSetTest fixture then puts such records into an in-memory segment behind a
 * resource manager and covers language fallback, editing, saving, sorting and single labels
 * fetched by key. Text and comment numbers in the resource calls count from 1. The last test
 * covers the pool that shares equal strings.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRSharedStringRef.h"
#include "resdb/persist/KRStringSetRecord.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/persist/KRStringSetResourceFactory.h"
#include "resdb/tests/MemorySegment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kGroup = 0x7f000001;

// Writes the bytes alone; the caller adds the ending zero or the leading count that its layout
// needs.
void Put(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
void Put16(Bytes& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Language counts from 0, the default. Only PerLanguage stores it from here: Blocks takes the
// language from the block, and DefaultLayout stores none.
struct Entry {
    int language;
    std::string text, comment;
};

// One count covers the entries of all languages, which may be mixed in any order. The language
// byte is stored one higher than the language, so {3, "x", ""} becomes 04 78 00 00.
Bytes PerLanguage(const std::vector<Entry>& entries) {
    Bytes body;
    Put16(body, kKRStringSetPerLanguage);
    Put16(body, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        body.push_back(uint8_t(e.language + 1));
        // The zeros are added as characters because a string literal of "\0" would add nothing.
        Put(body, e.text + '\0' + e.comment + '\0');
    }
    return body;
}

Bytes DefaultLayout(uint16_t format, const std::vector<Entry>& entries) {
    Bytes body;
    Put16(body, format);
    Put16(body, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        Put(body, e.text + '\0');
        if (format == kKRStringSetDefaultWithComments) Put(body, e.comment + '\0');
    }
    return body;
}

// Each block names its language once, and here the byte is the language itself, not one more as in
// PerLanguage. Texts and comments carry a leading count instead of an ending zero.
Bytes Blocks(const std::vector<std::pair<int, std::vector<Entry>>>& blocks) {
    Bytes body;
    Put16(body, kKRStringSetBlocks);
    Put16(body, uint16_t(blocks.size()));
    for (const auto& [language, entries] : blocks) {
        body.push_back(uint8_t(language));
        Put16(body, uint16_t(entries.size()));
        for (const Entry& e : entries) {
            body.push_back(0);
            body.push_back(0);
            // One byte is enough for a count up to 127. A set high bit would mean that more count
            // bytes follow, so longer texts cannot be written this way.
            body.push_back(uint8_t(e.text.size()));
            Put(body, e.text);
            body.push_back(uint8_t(e.comment.size()));
            Put(body, e.comment);
        }
    }
    return body;
}

// This layout has no format word and opens with the entry count, high byte first, unlike the other
// layouts. Two texts therefore begin with 00 02.
Bytes Legacy(const std::vector<std::string>& texts) {
    Bytes body{uint8_t(texts.size() >> 8), uint8_t(texts.size())};
    for (const auto& text : texts) {
        body.push_back(uint8_t(text.size()));
        Put(body, text);
    }
    return body;
}

// The name sits in a field of fixed size filled up with zeros, and the body starts right after it.
// The name must not be longer than that field.
Bytes Record(const Bytes& body, const std::string& name = "labels") {
    Bytes record(kKRStringSetNameSize, 0);
    std::copy(name.begin(), name.end(), record.begin());
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

std::vector<std::string> Read(const Bytes& body, int language, bool comments = false) {
    std::vector<cKRString> texts;
    cKRString problem;
    if (KRReadStringSetTexts(body.data(), body.size(), language, comments, texts, problem) !=
        eKRStringSetRead::Found) {
        return {"<none>"};
    }
    std::vector<std::string> out;
    for (const auto& text : texts) out.emplace_back(text.CStr(), text.Length());
    return out;
}

using Texts = std::vector<std::string>;

TEST(StringSetRecord, EveryLayoutGivesItsLanguagesTextsAndComments) {
    const std::vector<Entry> two = {{0, "one", "first"}, {0, "two", "second"}};
    struct Case {
        const char* name;
        Bytes body;
        int language;
        bool comments;
        Texts expected;
    } cases[] = {
        {"per-language default", PerLanguage({{0, "a", "ca"}, {3, "x", ""}, {0, "b", "cb"}}), 0, false, {"a", "b"}},
        {"per-language comments", PerLanguage({{0, "a", "ca"}, {3, "x", "cx"}, {0, "b", "cb"}}), 0, true, {"ca", "cb"}},
        {"per-language other", PerLanguage({{0, "a", ""}, {3, "x", ""}}), 3, false, {"x"}},
        {"per-language absent", PerLanguage({{0, "a", ""}}), 5, false, {}},
        {"with comments", DefaultLayout(kKRStringSetDefaultWithComments, two), 0, false, {"one", "two"}},
        {"with comments, comments", DefaultLayout(kKRStringSetDefaultWithComments, two), 0, true, {"first", "second"}},
        {"with comments, language 1", DefaultLayout(kKRStringSetDefaultWithComments, two), 1, false, {"<none>"}},
        {"texts only", DefaultLayout(kKRStringSetDefaultOnly, two), 0, false, {"one", "two"}},
        {"texts only, comments", DefaultLayout(kKRStringSetDefaultOnly, two), 0, true, {}},
        {"blocks", Blocks({{0, {{0, "d", "cd"}}}, {3, {{3, "t1", "c1"}, {3, "t2", ""}}}}), 3, false, {"t1", "t2"}},
        {"blocks comments", Blocks({{0, {{0, "d", "cd"}}}, {3, {{3, "t1", "c1"}}}}), 0, true, {"cd"}},
        {"legacy 00 02", Legacy({"hello", "world"}), 0, false, {"hello", "world"}},
        {"legacy, language 2", Legacy({"hello"}), 2, false, {"<none>"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.body, c.language, c.comments), c.expected) << c.name;
}

// Covers the changes made to a text while it is read: runs of line ends shrink to a single
// carriage return, bullets are replaced for one language, and stray bytes are converted to UTF-8.
TEST(StringSetRecord, TextFixesAndEncodings) {
    // The UTF-8 bytes of U+2022 and U+200B.
    const std::string bullet = "\xe2\x80\xa2", zeroWidth = "\xe2\x80\x8b";
    // Line ends, at every depth of repetition.
    EXPECT_EQ(Read(PerLanguage({{0, "a\r\nb\r\n\nc", ""}}), 0), Texts{"a\rb\rc"});
    // Bullets become zero-width spaces only in the bullet language of the per-language layouts.
    const Bytes bullets = PerLanguage({{0, bullet + "x", ""}, {18, bullet + "x", ""}});
    // The same body is read twice, so only the language asked for decides whether the bullet is
    // replaced.
    EXPECT_EQ(Read(bullets, 18), Texts{zeroWidth + "x"});
    EXPECT_EQ(Read(bullets, 0), Texts{bullet + "x"});
    EXPECT_EQ(Read(Blocks({{18, {{18, bullet, ""}}}}), 18), Texts{zeroWidth});
    // Bytes that are not UTF-8 are the 1252 code page in the per-language layout only.
    EXPECT_EQ(Read(PerLanguage({{0, "caf\xe9", "\xe9"}}), 0), Texts{"caf\xc3\xa9"});
    EXPECT_EQ(Read(PerLanguage({{0, "caf\xe9", "\xe9"}}), 0, true), Texts{"\xe9"}) << "comments are kept";
    // C0 AF is not valid UTF-8, so each byte is converted on its own as code page 1252: C0 gives
    // C3 80 and AF gives C2 AF.
    EXPECT_EQ(Read(PerLanguage({{0, "\xc0\xaf", ""}}), 0), Texts{"\xc3\x80\xc2\xaf"}) << "overlong form";
    EXPECT_EQ(Read(PerLanguage({{0, "caf\xc3\xa9", ""}}), 0), Texts{"caf\xc3\xa9"});
    // In this layout the lone E9 byte stays as it was stored.
    EXPECT_EQ(Read(DefaultLayout(kKRStringSetDefaultWithComments, {{0, "caf\xe9", ""}}), 0), Texts{"caf\xe9"});
}

TEST(StringSetRecord, DamagedBodiesStopAtTheFaultAndSayWhere) {
    Bytes truncatedText = PerLanguage({{0, "a", ""}, {0, "bcd", ""}});
    // Cuts off the last letter and both zeros, which leaves "bc" without an end. The first entry
    // is still whole, so one text is read before the fault.
    truncatedText.resize(truncatedText.size() - 3);
    Bytes negative;
    Put16(negative, kKRStringSetPerLanguage);
    // As a signed 16-bit count this is -32767, the number expected in the message.
    Put16(negative, 0x8001);
    Bytes longCount = Blocks({{0, {{0, "abc", ""}}}});
    // Offset 9 follows the format word, the block count, the language byte, the entry count and
    // two zero bytes.
    longCount[9] = 0x7f;  // the text's count claims 127 bytes
    Bytes endlessCount = Blocks({{0, {{0, "abc", ""}}}});
    // Every FF says that another count byte follows. Five bytes are overwritten and four more
    // added, so the count runs past its limit of 5 while there is still data to read.
    for (size_t i = 9; i < endlessCount.size(); ++i) endlessCount[i] = 0xff;
    endlessCount.insert(endlessCount.end(), 4, 0xff);
    struct Case {
        const char* name;
        Bytes body;
        size_t textsBefore;
        const char* field;
    } cases[] = {
        {"empty", {}, 0, "format word"},
        {"count cut", {0xfd, 0xff, 0x01}, 0, "entry count"},
        {"text without its zero", truncatedText, 1, "text at offset"},
        {"negative count", negative, 0, "entry count -32767 is negative"},
        {"7-bit count past the end", longCount, 0, "text"},
        {"7-bit count without end", endlessCount, 0, "text count has more than 5 bytes"},
        {"legacy count past the end", Legacy({"ab", "cd"}), 1, "legacy text"},
    };
    // Case 6 loses its last byte, so its second text claims two bytes and has one. The index
    // depends on the order of the table.
    cases[6].body.resize(cases[6].body.size() - 1);
    for (const Case& c : cases) {
        std::vector<cKRString> texts;
        cKRString problem;
        EXPECT_EQ(KRReadStringSetTexts(c.body.data(), c.body.size(), 0, false, texts, problem),
                  eKRStringSetRead::Damaged)
            << c.name;
        // Texts read before the fault stay in the output, so a caller must look at the result and
        // not only at the list.
        EXPECT_EQ(texts.size(), c.textsBefore) << c.name;
        EXPECT_NE(std::string(problem.CStr()).find(c.field), std::string::npos) << c.name << ": " << problem.CStr();
    }
    cKRString name, problem;
    size_t body = 0;
    const Bytes shortRecord(63, 'x');
    EXPECT_FALSE(KRSplitStringSetRecord(shortRecord.data(), shortRecord.size(), name, body, problem));
    EXPECT_NE(std::string(problem.CStr()).find("63 bytes"), std::string::npos);
}

// String sets through the resource manager service of a fresh framework.
class StringSetTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // Called here and again in TearDown, so that a language resolved in one test does not
        // carry over into the next.
        KRForgetResolvedLanguage();
        mManager = new cKRPersistResourceManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
        mSegment = new MemorySegment(kGroup);
        ASSERT_TRUE(mManager->AddSegment(mSegment));
        ASSERT_TRUE(mManager->RegisterFactory(cKRStringSetResourceFactory::kCLSID, kKRStringSetType,
                                              static_cast<cKRPersistResourceFactory*>(
                                                  cKRStringSetResourceFactory::Create())));
    }
    void TearDown() override {
        // The fixture's own reference to the segment goes before the framework is taken down.
        mSegment.Reset();
        FrameWorkFixture::TearDown();
        KRForgetResolvedLanguage();
    }
    // Stores the record, then returns a resource that was given only the key, so its texts have to
    // come from the segment through the manager. A test that needs just the record can ignore the
    // result.
    cKRAutoRef<cKRStringSetResource> Set(uint32_t instance, const Bytes& body, const std::string& name = "labels") {
        const cKRResKey key(kKRStringSetType, kGroup, instance);
        mSegment->Put(key, Record(body, name));
        cKRAutoRef<cKRStringSetResource> set(new cKRStringSetResource);
        set->SetKey(key);
        return set;
    }
    // An entry number out of range leaves the starting text in place, which the tests see as
    // "untouched".
    static std::string Text(cIKRStringSet* set, int32_t n, int8_t language) {
        cKRString out("untouched");
        set->GetString(&out, n, language);
        return out.CStr();
    }

    cKRPersistResourceManager* mManager = nullptr;
    cKRAutoRef<MemorySegment> mSegment;
};

TEST_F(StringSetTest, LanguagesFallBackToTheDefault) {
    // The default language holds "zero" and "one". Language 3 holds "drei" and an empty text, so
    // its entry 1 is its own and its entry 2 comes from the default.
    auto set = Set(1, PerLanguage({{0, "zero", "c0"}, {3, "drei", ""}, {0, "one", "c1"}, {3, "", ""}}));
    EXPECT_EQ(Text(set, 1, 3), "drei");
    EXPECT_EQ(Text(set, 2, 3), "one") << "an empty translation falls back";
    EXPECT_EQ(Text(set, 2, 7), "one") << "a missing language falls back";
    EXPECT_EQ(Text(set, 1, -1), "zero") << "no locale service: the default language";
    EXPECT_EQ(Text(set, 3, 0), "untouched");
    EXPECT_FALSE(set->GetString(nullptr, 0, 0));
    EXPECT_EQ(set->GetStringRef(9, 3).Length(), 0u);
    // The empty translation counts as an entry although reading it falls back to the default.
    EXPECT_EQ(set->GetStringCount(3), 2);
    EXPECT_EQ(set->GetStringCount(5), 0) << "language 5 is present but empty";
    cKRString comment, name;
    EXPECT_TRUE(set->GetComment(&comment, 2));
    EXPECT_STREQ(comment.CStr(), "c1");
    EXPECT_FALSE(set->GetComment(&comment, 3));
    EXPECT_TRUE(set->GetName(&name));
    EXPECT_STREQ(name.CStr(), "labels");

    auto legacy = Set(2, Legacy({"only"}));
    // The legacy layout stores one language only, so a request for language 4 is answered from the
    // default.
    EXPECT_EQ(Text(legacy, 1, 4), "only");
    cKRAutoRef<cKRStringSetResource> nowhere(new cKRStringSetResource);
    // Group 0 leads to no record, and the set then behaves as an empty one.
    nowhere->SetKey(cKRResKey(kKRStringSetType, 0, 1));
    EXPECT_EQ(nowhere->GetStringCount(0), 0);
    nowhere->SetKey(cKRResKey());
    EXPECT_EQ(nowhere->Key().mType, kKRStringSetType) << "a type of 0 is a string set";
}

TEST_F(StringSetTest, InsertEntryReachesEveryLanguageAndTheComments) {
    auto set = Set(1, PerLanguage({{0, "a", "ca"}, {0, "b", "cb"}, {0, "c", "cc"}, {1, "A", ""}, {1, "B", ""},
                                   {1, "C", ""}}));
    // Puts "t" at position 2 in each language, so what was second moves to third. The comments
    // move along with the texts and get an empty one at position 2.
    set->InsertEntry(cKRString("t"), 2);
    for (int8_t language : {0, 1}) {
        EXPECT_EQ(set->GetStringCount(language), 4);
        EXPECT_EQ(Text(set, 2, language), "t");
        EXPECT_EQ(Text(set, 3, language), language ? "B" : "b");
    }
    // These languages had no texts. They are filled up with one empty entry so that "t" still
    // lands at 2, which explains the count of 2, and reading entry 1 falls back to "a".
    for (int8_t language = 2; language < kKRStringSetLanguageCount; ++language) {
        ASSERT_EQ(set->GetStringCount(language), 2) << int(language);
        EXPECT_EQ(Text(set, 1, language), "a");
        EXPECT_EQ(Text(set, 2, language), "t");
    }
    cKRString comment;
    EXPECT_TRUE(set->GetComment(&comment, 2));
    EXPECT_STREQ(comment.CStr(), "");
    EXPECT_TRUE(set->GetComment(&comment, 3));
    EXPECT_STREQ(comment.CStr(), "cb");

    // Removing an entry also shifts all languages and the comments: "t" moves from 2 to 1 and
    // takes its empty comment with it.
    set->RemoveEntry(1);
    EXPECT_EQ(Text(set, 1, 1), "t");
    EXPECT_EQ(set->GetStringCount(0), 3);
    EXPECT_TRUE(set->GetComment(&comment, 1));
    EXPECT_STREQ(comment.CStr(), "");
}

TEST_F(StringSetTest, SaveWritesThePerLanguageLayoutAndReadsBack) {
    // Starts from a layout that can hold only the default language, so saving the texts of
    // language 1 has to change the layout.
    auto set = Set(1, DefaultLayout(kKRStringSetDefaultWithComments, {{0, "one", "first"}, {0, "two", "second"}}));
    set->SetString(cKRString("deux"), 2, 1);
    // Skips entry 3, which must be saved as an empty text to keep "quatre" at position 4.
    set->SetString(cKRString("quatre"), 4, 1);
    // No language has a fifth text, so this comment has nothing to be stored with.
    set->SetComment(cKRString("fifth"), 5);
    EXPECT_TRUE(set->CanSave());
    ASSERT_EQ(set->Save(), 0);

    const Bytes stored = mSegment->Get(set->Key());
    ASSERT_GT(stored.size(), kKRStringSetNameSize + 4);
    // The name field is filled up with zeros, so building a string from the pointer stops at the
    // end of the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data())), "labels");
    const Bytes body(stored.begin() + kKRStringSetNameSize, stored.end());
    EXPECT_EQ(body[0], 0xfd);
    EXPECT_EQ(body[1], 0xff);
    EXPECT_EQ(body[2], 6) << "two default entries and four of language 1";
    EXPECT_EQ(Read(body, 0), (Texts{"one", "two"}));
    // Entry 1 was never set for language 1 and comes back with the default "one". Entry 3 has no
    // default text to take and stays empty.
    EXPECT_EQ(Read(body, 1), (Texts{"one", "deux", "", "quatre"}));
    EXPECT_EQ(Read(body, 1, true), (Texts{"first", "second", "", ""})) << "the default comments, padded";
    EXPECT_EQ(Read(body, 0, true), (Texts{"first", "second"})) << "comments beyond the texts are not stored";

    cKRAutoRef<cKRStringSetResource> copy(new cKRStringSetResource);
    ASSERT_TRUE(copy->CopyFrom(static_cast<cIKRStringSet*>(set.Get())));
    // The copy has the texts but not the group of its source, so it does not stand for the same
    // record.
    EXPECT_EQ(copy->Key().mGroup, 0u);
    EXPECT_EQ(Text(copy, 4, 1), "quatre");
}

TEST_F(StringSetTest, SaveWithNoSegmentWritesNothingAndSaysSo) {
    cKRAutoRef<cKRStringSetResource> set(new cKRStringSetResource);
    // No segment was added for this group, so there is nowhere to write. Save has to report -1 and
    // must not use the segment of another group.
    set->SetKey(cKRResKey(kKRStringSetType, 0x7f0000ff, 3));
    set->SetString(cKRString("x"), 1, 0);
    EXPECT_FALSE(set->CanSave());
    EXPECT_EQ(set->Save(), -1);
    EXPECT_FALSE(mSegment->Holds(set->Key()));
    // A set new to a group is written into the group's segment.
    EXPECT_EQ(set->SaveTo(kGroup, 0x10003), 0);
    EXPECT_TRUE(mSegment->Holds(cKRResKey(kKRStringSetType, kGroup, 3)));
}

TEST_F(StringSetTest, SortedIndexOrdersByBytes) {
    auto set = Set(1, DefaultLayout(kKRStringSetDefaultOnly, {{0, "pear", ""}, {0, "\xc3\xa9t\xc3\xa9", ""},
                                                              {0, "apple", ""}, {0, "app", ""}}));
    set->BuildSortedIndex();
    std::vector<int32_t> order;
    // Index 0 is no entry and maps to itself. "app" comes before the longer "apple", then "pear",
    // and the accented word is last because its first byte, C3, is above any ASCII letter.
    // Comparing signed bytes would put it first.
    for (int32_t i = 0; i <= 4; ++i) order.push_back(set->GetSortedIndex(i));
    EXPECT_EQ(order, (std::vector<int32_t>{0, 4, 3, 1, 2}));
    set->ResetSortedIndex();
    // After the reset a position stands for itself again, so 3 gives 3 and no longer 1.
    EXPECT_EQ(set->GetSortedIndex(3), 3);
}

TEST_F(StringSetTest, LabelsAreEntriesOfSetsFetchedByKey) {
    // Only the stored record matters here. The labels below reach the set through the manager, so
    // the returned resource is dropped.
    Set(5, PerLanguage({{0, "Open", "open the file"}, {0, "Close", "close it"}, {2, "Ouvrir", ""}, {2, "Fermer", ""}}));
    ASSERT_TRUE(mManager->RegisterFactory(cKRStringResourceFactory::kCLSID, cKRStringResourceFactory::kType,
                                          static_cast<cKRPersistResourceFactory*>(cKRStringResourceFactory::Create())));
    // Makes one label and returns its text. "?" means the object cannot create by key, "-" that
    // there is no such label.
    const auto label = [&](cIKRUnknown* made, const cKRResKey& key, uint32_t language) {
        cKRAutoRef<cIKRPersistResourceKeyFactory> factory;
        if (!made->QueryInterface(cIKRPersistResourceKeyFactory::kIID, factory.ReceiveVoid())) return std::string("?");
        cKRAutoRef<cIKRString> text;
        if (!factory->CreateResourceForKey(key, cIKRString::kIID, text.ReceiveVoid(), language, 0)) return std::string("-");
        return std::string(text->CStr());
    };
    cKRAutoRef<cIKRPersistResourceFactory> strings, comments;
    ASSERT_TRUE(mManager->GetFactoryForType(cKRStringResourceFactory::kType, strings.Receive()));
    // This factory is never registered with the manager; the test calls it directly.
    comments = static_cast<cKRPersistResourceFactory*>(cKRDefaultStringResourceFactory::Create());
    // A label's instance holds the set's instance in its high 16 bits and the entry number, from
    // 1, in the low 16. This one is entry 2 of set 5.
    const cKRResKey second(cKRStringResourceFactory::kType, kGroup, (5 << 16) + 2);
    // Languages in these calls are one higher than in the set, since 0 is taken for the current
    // language: 3 reads language 2 and 1 reads the default.
    EXPECT_EQ(label(strings, second, 3), "Fermer");
    EXPECT_EQ(label(strings, second, 1), "Close");
    EXPECT_EQ(label(strings, second, 0), "Close") << "0: the current language";
    // The comment is the default language's, although language 2 was asked for and its own comment
    // is empty.
    EXPECT_EQ(label(comments, second, 3), "close it");
    // Set 5 has no third entry, and the next call names a set that does not exist; both must fail
    // without giving a text.
    EXPECT_EQ(label(strings, cKRResKey(cKRStringResourceFactory::kType, kGroup, (5 << 16) + 3), 1), "-");
    EXPECT_EQ(label(strings, cKRResKey(cKRStringResourceFactory::kType, kGroup, (6 << 16) + 1), 1), "-");
    void* none = nullptr;
    // A type alone does not say which set and entry are meant, so creating a label without a key
    // has to fail.
    EXPECT_FALSE(strings->CreateResource(cKRStringResourceFactory::kType, cIKRString::kIID, &none, 0, 0));
    // The manager asks the key factory for a label that has no record of its own.
    cKRAutoRef<cIKRString> fetched;
    ASSERT_TRUE(mManager->GetResource(second, cIKRString::kIID, fetched.ReceiveVoid(), 3, 0));
    EXPECT_STREQ(fetched->CStr(), "Fermer");
    EXPECT_FALSE(mManager->GetResource(cKRResKey(cKRStringResourceFactory::kType, kGroup, (6 << 16) + 1),
                                       cIKRString::kIID, fetched.ReceiveVoid(), 1, 0));
}

}  // namespace

namespace {

TEST(SharedStringPool, OneObjectPerTextUntilTheLastHolderGoes) {
    cKRSharedStringPool& pool = cKRSharedStringPool::Global();
    // The pool is shared by the whole process and may already hold strings, so the checks compare
    // with this count and not with 0.
    const size_t before = pool.GetCount();
    {
        cKRSharedStringRef first("pooled name");
        cKRSharedStringRef second("pooled name");
        // Equal addresses show that both holders share one object, which a comparison of the texts
        // would not prove.
        EXPECT_EQ(&first.Text(), &second.Text());
        EXPECT_EQ(pool.GetCount(), before + 1);
        cKRSharedStringRef copy = first;
        // The assignment gives up one hold on "pooled name", which first and second still keep
        // alive. The new text adds one object, so the pool is now two above the start.
        copy = cKRSharedStringRef("other name");
        EXPECT_EQ(copy.Text().ToStdString(), "other name");
        EXPECT_EQ(pool.GetCount(), before + 2);
    }
    // All three holders went out of scope, and both texts have left the pool with them.
    EXPECT_EQ(pool.GetCount(), before);
    cKRSharedStringRef released("gone");
    released.Release();
    // After Release the holder can still be read and gives an empty text.
    EXPECT_TRUE(released.Text().IsEmpty());
}

}  // namespace
