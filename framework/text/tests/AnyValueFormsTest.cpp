/*
 * Checks the typed values in three stages: comparing, copying and set order in memory, conversion
 * to and from text, and the binary stream form. Text made by the parser is checked by turning the
 * value back into text, and stream tests read back the bytes that were put in a memory stream.
 * Compare has two conventions that run through the tests: equal strings and scalars give 0, while
 * sets with the same members give 1.
 */
#include "framework/files/KRMemoryStream.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRAnyValueStream.h"
#include "framework/text/KRAnyValueText.h"
#include "framework/text/KRString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Uses EXPECT, not ASSERT, because a fatal assertion can't be used in a function that returns a
// value; a failed conversion is recorded and the test goes on.
std::string TextOf(const AnyValue& value) {
    cKRString text;
    EXPECT_TRUE(KRAnyValueToText(value, text));
    return text.ToStdString();
}

float FloatFromBits(uint32_t bits) {
    float value = 0;
    // Copies the bit pattern unchanged; reading the integer through a float pointer would break
    // the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A memory stream with its own reference, for writing and reading back.
struct Stream {
    // The member initializer runs before this body, so the stream exists here. Use the struct as a
    // local and don't copy it: the destructor of a copy would release the same reference again.
    Stream() { stream->AddRef(); }
    ~Stream() { stream->Release(); }
    cKRMemoryStream* stream = new cKRMemoryStream;
};

TEST(AnyValue, AssignRefusesAnotherKind) {
    AnyUint32 number(7);
    // A refused Assign must leave the old value in place, so 7 is checked again afterwards.
    EXPECT_FALSE(number.Assign(AnySint32(-1)));
    EXPECT_EQ(number.Get(), 7u);
    EXPECT_TRUE(number.Assign(AnyUint32(9)));
    EXPECT_EQ(number.Get(), 9u);
}

TEST(AnyValue, StringsCompareWithAnySign) {
    EXPECT_LT(AnyString("abc").Compare(AnyString("abd")), 0);
    // When one string is the start of the other, the result is the difference in length: 3 - 2 = 1
    // here and 3 - 1 = 2 below. Callers may rely on the sign, not on -1 or 1.
    EXPECT_EQ(AnyString("abc").Compare(AnyString("ab")), 1);
    EXPECT_EQ(AnyString("abc").Compare(AnyString("a")), 2);
    EXPECT_NE(AnyString("ABC").Compare(AnyString("abc")), 0);
    EXPECT_EQ(AnyString("x").Compare(AnyString("x")), 0);
    // Another kind orders by type id, as every kind does.
    EXPECT_EQ(AnyString("x").Compare(AnyUint32(1)), -1);
}

TEST(AnyValue, CloneOfAStringSharesItsObject) {
    AnyString first("before");
    std::unique_ptr<AnyValue> clone(first.Clone());
    // Writes into the text object that the clone also holds, so the change shows through both
    // values.
    first.Text() = "after";
    EXPECT_EQ(static_cast<AnyString&>(*clone).Text().ToStdString(), "after");
    cKRString source("copied");
    // The cast picks the constructor that takes the string interface; that one copies the bytes,
    // so the later change to source doesn't reach the value.
    AnyString copy(static_cast<const cIKRString&>(source));
    source = "changed";
    EXPECT_EQ(copy.Text().ToStdString(), "copied");
}

// For sets, Compare answers whether the members are the same, in any order of addition: 1 for yes,
// 0 for no. It gives no ordering.
TEST(AnyValue, StringSetsCompareByMembers) {
    AnyStringSet a, b, empty;
    for (const char* m : {"x", "y", "z"}) a.Add(m);
    for (const char* m : {"z", "x", "y"}) b.Add(m);
    EXPECT_EQ(a.Compare(b), 1);
    AnyStringSet one;
    one.Add("only");
    // Tested in both directions, since an empty set has no member that could be absent from the
    // other; a check that walks just one side would call them equal.
    EXPECT_EQ(empty.Compare(one), 0);
    EXPECT_EQ(one.Compare(empty), 0);
    EXPECT_FALSE(a.Add("x"));
    EXPECT_EQ(a.Count(), 3u);
    EXPECT_TRUE(a.Contains("y"));
    EXPECT_FALSE(a.Contains("Y"));
    // Self-assignment must keep the three members; clearing the target before copying would lose
    // them.
    EXPECT_TRUE(a.Assign(a));
    EXPECT_EQ(a.Count(), 3u);
    EXPECT_TRUE(one.Assign(a));
    EXPECT_EQ(one.Compare(a), 1);
    std::unique_ptr<AnyValue> clone(a.Clone());
    EXPECT_EQ(clone->Compare(a), 1);
    EXPECT_STREQ(clone->GetTypeName(), "AnyStringSet");
}

TEST(AnyValue, StringSetGrowsAndKeepsEveryMember) {
    AnyStringSet set;
    // With 100 buckets doubling at two members each, 1000 additions pass three growths, at 200,
    // 400 and 800 members.
    for (int i = 0; i < 1000; ++i) set.Add("member" + std::to_string(i));
    EXPECT_EQ(set.Count(), 1000u);
    EXPECT_EQ(set.Members().size(), 1000u);
    for (int i = 0; i < 1000; i += 97) EXPECT_TRUE(set.Contains("member" + std::to_string(i)));
    EXPECT_TRUE(set.Remove("member5"));
    EXPECT_FALSE(set.Contains("member5"));
    // Bytes count as signed in the hash.
    EXPECT_EQ(AnyStringSet::Hash("\xff"), 0xffffffffu);
    // The hash starts from 0 and multiplies by 33 before adding the next byte: 33 * 97 + 98 =
    // 3299.
    EXPECT_EQ(AnyStringSet::Hash("ab"), 33u * 'a' + 'b');
}

// The set's order is a chained hash table's: 100 buckets at first, doubled when the members
// reach twice the buckets, kept by Clear; within a bucket, order of addition. A small model
// of such a table checks the order through growth, removals and a Clear.
TEST(AnyValue, StringSetOrderIsAChainedTablesThroughGrowthRemovalAndClear) {
    struct ChainedModel {
        std::vector<std::vector<std::string>> buckets = std::vector<std::vector<std::string>>(100);
        size_t count = 0;
        void Add(const std::string& member) {
            // Growth is tested before the insertion, so the 201st member is the one that doubles
            // 100 buckets to 200.
            if (count >= 2 * buckets.size()) {
                std::vector<std::vector<std::string>> old(buckets.size() * 2);
                // After the swap, buckets is the empty, larger table and old holds the members.
                // They are moved bucket by bucket, front to back, which fixes their order in the
                // new buckets.
                old.swap(buckets);
                for (auto& bucket : old)
                    for (auto& m : bucket) buckets[AnyStringSet::Hash(m) % buckets.size()].push_back(m);
            }
            buckets[AnyStringSet::Hash(member) % buckets.size()].push_back(member);
            ++count;
        }
        void Remove(const std::string& member) {
            auto& bucket = buckets[AnyStringSet::Hash(member) % buckets.size()];
            // The member must be present, as erase may not be given the end iterator; the test
            // asserts the set's own Remove first.
            bucket.erase(std::find(bucket.begin(), bucket.end(), member));
            --count;
        }
        std::vector<std::string> Members() const {
            std::vector<std::string> out;
            for (const auto& bucket : buckets) out.insert(out.end(), bucket.begin(), bucket.end());
            return out;
        }
    };
    auto members = [](const AnyStringSet& set) {
        std::vector<std::string> out;
        for (std::string_view m : set.Members()) out.emplace_back(m);
        return out;
    };
    AnyStringSet set;
    ChainedModel model;
    for (int i = 0; i < 900; ++i) {
        // 7919 and 1000 share no factor, so the 900 names are all different: m0, m919, m838 and so
        // on. Add therefore has to succeed at each step.
        const std::string member = "m" + std::to_string(i * 7919 % 1000);
        ASSERT_TRUE(set.Add(member));
        model.Add(member);
        if (i % 5 == 4) {
            // Removes the member added two steps earlier, such as m838 at step 4, so gaps arise
            // within the buckets while the table grows.
            const std::string gone = "m" + std::to_string((i - 2) * 7919 % 1000);
            ASSERT_TRUE(set.Remove(gone));
            model.Remove(gone);
        }
        // The checkpoints cover 4 members before any removal, 121 before growth, 337 after the
        // first doubling and 720 after the second.
        if (i == 3 || i == 150 || i == 420 || i == 899) {
            ASSERT_EQ(members(set), model.Members()) << i;
        }
    }
    set.Clear();
    // Empties the buckets but keeps their number, 400 by now, so the next members are placed by
    // hash modulo 400 and not modulo 100.
    model.buckets.assign(model.buckets.size(), {});
    model.count = 0;
    for (const char* member : {"after", "the", "clear", "z"}) {
        set.Add(member);
        model.Add(member);
    }
    EXPECT_EQ(members(set), model.Members()) << "the grown bucket count stays";
    std::unique_ptr<AnyValue> clone(set.Clone());
    // The clone is checked for its number of members, not for their order.
    EXPECT_EQ(members(static_cast<const AnyStringSet&>(*clone)).size(), 4u);
}

// The float texts of the table were computed with Python's exact decimal arithmetic.
TEST(AnyValueText, FloatTextsMatchExactDecimals) {
    std::ifstream table(KR_TEST_DATA_DIR "/float_texts.txt");
    ASSERT_TRUE(table) << "float_texts.txt is missing";
    std::string line;
    int rows = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string hex, expected;
        fields >> hex >> expected;
        // Rows hold the float's bits in hexadecimal, then the expected text, so the input doesn't
        // depend on decimal parsing.
        const float value = FloatFromBits(uint32_t(std::stoul(hex, nullptr, 16)));
        EXPECT_EQ(TextOf(AnyFloat32(value)), expected) << "bits " << hex;
        ++rows;
    }
    // Without this count an empty or shortened table would pass, as the loop would simply check
    // fewer rows.
    EXPECT_EQ(rows, 400);
}

TEST(AnyValueText, ScalarTexts) {
    EXPECT_EQ(TextOf(AnyUint32(4294967295u)), "4294967295");
    EXPECT_EQ(TextOf(AnySint32(-12)), "-12");
    EXPECT_EQ(TextOf(AnyBoolean(true)), "true");
    EXPECT_EQ(TextOf(AnyBoolean(false)), "false");
    EXPECT_EQ(TextOf(AnyString(" keep ")), " keep ");
    EXPECT_EQ(TextOf(AnyFloat32(-INFINITY)), "-inf");
    cKRString out;
    // Sets and AnyAny have no text form, so the conversion reports false.
    EXPECT_FALSE(KRAnyValueToText(AnyStringSet(), out));
    EXPECT_FALSE(KRAnyValueToText(AnyAny(), out));
}

struct sParseCase {
    uint32_t kind;
    const char* text;
    const char* expected;  // the value's text form, or null when nothing is stored
};

TEST(AnyValueText, ParsingFollowsEachKindsRule) {
    // Floats and unsigned numbers fall back to 0 when no number is found, while signed ones yield
    // no value, also when out of range. Unsigned text takes a 0x prefix, reads 010 as decimal ten
    // and stops at 4294967295; -1 ends there too. For booleans just the word true counts, so 1 is
    // false, unlike in KRTextToBool. Strings lose outer blanks and tabs but keep newlines.
    const sParseCase cases[] = {
        {AnyFloat32::kTypeId, "1.5e2", "150"},
        {AnyFloat32::kTypeId, "abc", "0"},
        {AnyFloat32::kTypeId, " -2.5", "-2.5"},
        {AnyFloat32::kTypeId, "1e400", "inf"},
        {AnyFloat32::kTypeId, "25E-1x", "2.5"},
        {AnyUint32::kTypeId, "0x10", "16"},
        {AnyUint32::kTypeId, "0X1f", "31"},
        {AnyUint32::kTypeId, "010", "10"},
        {AnyUint32::kTypeId, "4294967296", "4294967295"},
        {AnyUint32::kTypeId, "99999999999999999999", "4294967295"},
        {AnyUint32::kTypeId, "-1", "4294967295"},
        {AnyUint32::kTypeId, "\t 42 \t", "42"},
        {AnyUint32::kTypeId, "x", "0"},
        {AnySint32::kTypeId, "12abc", "12"},
        {AnySint32::kTypeId, "abc", nullptr},
        {AnySint32::kTypeId, "-2147483648", "-2147483648"},
        {AnySint32::kTypeId, "2147483648", nullptr},
        {AnySint32::kTypeId, "", nullptr},
        {AnyBoolean::kTypeId, "TRUE", "true"},
        {AnyBoolean::kTypeId, "True", "true"},
        {AnyBoolean::kTypeId, " true\t", "true"},
        {AnyBoolean::kTypeId, "1", "false"},
        {AnyBoolean::kTypeId, "yes", "false"},
        {AnyString::kTypeId, "  padded\t", "padded"},
        {AnyString::kTypeId, "\n line \n", "\n line \n"},
        {AnyStringSet::kTypeId, "a", nullptr},
        {AnyAny::kTypeId, "a", nullptr},
    };
    for (const sParseCase& c : cases) {
        std::unique_ptr<AnyValue> value = KRAnyValueFromText(c.kind, c.text);
        if (!c.expected) {
            EXPECT_EQ(value, nullptr) << c.text;
            // There is no value to look at, so the checks below, which dereference it, are
            // skipped.
            continue;
        }
        ASSERT_NE(value, nullptr) << c.text;
        EXPECT_EQ(value->GetTypeId(), c.kind) << c.text;
        EXPECT_EQ(TextOf(*value), c.expected) << "kind " << std::hex << c.kind << " text '" << c.text << "'";
    }
}

TEST(AnyValueStream, EveryKindRoundTrips) {
    AnyStringSet set;
    for (const char* m : {"one", "", "three"}) set.Add(m);
    const AnyUint32 u(0xdeadbeef);
    const AnySint32 s(-5);
    const AnyFloat32 f(0.1f);
    const AnyBoolean b(true);
    // The explicit length keeps the zero byte and what follows: 4 + 1 + 4 = 9 bytes.
    const AnyString text(std::string_view("with\0zero", 9));
    const AnyValue* values[] = {&u, &s, &f, &b, &text, &set};
    Stream memory;
    for (const AnyValue* value : values) ASSERT_TRUE(KRWriteAnyValue(*memory.stream, *value));
    // The byte layout: little-endian numbers, one byte for a boolean, counted strings.
    const uint8_t* bytes = memory.stream->GetData();
    // Offset 0 holds the lowest byte of 0xdeadbeef. Three four-byte numbers put the boolean at 12
    // and the string's count at 13.
    EXPECT_EQ(bytes[0], 0xef);
    EXPECT_EQ(bytes[12], 1);
    EXPECT_EQ(bytes[13], 9);
    // The sum is 50. The set writes its member count, then a length before each member, so the
    // empty member still takes four bytes.
    EXPECT_EQ(memory.stream->GetSize(), 4u + 4 + 4 + 1 + 4 + 9 + 4 + (4 + 3) + 4 + (4 + 5));

    cKRAnyValueReader reader(*memory.stream);
    // The stream holds no type ids, so values must be read in the order they were written, with
    // the kind supplied by the caller.
    for (const AnyValue* value : values) {
        if (value == &set) {
            AnyStringSet read;
            ASSERT_TRUE(reader.ReadMembers(read));
            EXPECT_EQ(read.Compare(set), 1);
            continue;
        }
        std::unique_ptr<AnyValue> read = reader.ReadScalar(value->GetTypeId());
        ASSERT_NE(read, nullptr) << value->GetTypeName();
        EXPECT_EQ(read->Compare(*value), 0) << value->GetTypeName();
    }
    EXPECT_EQ(reader.BytesLeft(), 0u);
    EXPECT_FALSE(KRWriteAnyValue(*memory.stream, AnyAny()));
}

TEST(AnyValueStream, AnyNonZeroByteIsTrue) {
    Stream memory;
    // The writer stores 1 for true; the reader must accept other non-zero bytes as well.
    memory.stream->WriteUint8(7);
    cKRAnyValueReader reader(*memory.stream);
    std::unique_ptr<AnyValue> value = reader.ReadScalar(AnyBoolean::kTypeId);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(static_cast<AnyBoolean&>(*value).Get());
}

TEST(AnyValueStream, LyingCountsFailBeforeAllocating) {
    Stream memory;
    // The first number is taken as the string's length, the second leaves just four bytes behind
    // it.
    memory.stream->WriteUint32(0xffffffffu);
    memory.stream->WriteUint32(1);
    cKRAnyValueReader reader(*memory.stream);
    EXPECT_EQ(reader.ReadScalar(AnyString::kTypeId), nullptr);
    EXPECT_NE(reader.Problem().View().find("4294967295 bytes needed, 4 left"), std::string_view::npos)
        << reader.Problem().CStr();

    Stream sets;
    // At four bytes of length per member this count needs 2^32 bytes, which wraps to 0 in 32-bit
    // arithmetic; the size check has to be done wider to refuse it.
    sets.stream->WriteUint32(0x40000000u);
    cKRAnyValueReader setReader(*sets.stream);
    AnyStringSet set;
    EXPECT_FALSE(setReader.ReadMembers(set));
    EXPECT_EQ(set.Count(), 0u);
}

}  // namespace
