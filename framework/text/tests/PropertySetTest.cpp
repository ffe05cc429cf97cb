/*
 * Exercises the two property sets, one keyed by number and one by name, together with the values
 * they hold. A helper creates each set with a single reference, and two more walk it with First
 * and Next so that tests can compare the order of keys. A value class with a live-object counter
 * shows when a set clones and destroys values. The name tests depend on ASCII case folding, which
 * is also checked by itself, eight bytes against one.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRPropertySet.h"
#include "framework/text/KRString.h"
#include "platform/AsciiCase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A value of a kind the sets do not know: counts how many of its kind are alive.
class Tracked final : public AnyValue {
public:
    static constexpr uint32_t kTypeId = 0x12345678;
    explicit Tracked(int value) : payload(value) { ++sAlive; }
    // Clone goes through this constructor, so it has to count as well; otherwise the destructor
    // would take away more than was added.
    Tracked(const Tracked& other) : AnyValue(other), payload(other.payload) { ++sAlive; }
    ~Tracked() override { --sAlive; }
    bool Assign(const AnyValue& other) override {
        // The downcast below is valid just for this kind, so another kind is turned away first and
        // the payload stays as it was.
        if (other.GetTypeId() != kTypeId) return false;
        payload = static_cast<const Tracked&>(other).payload;
        return true;
    }
    int32_t Compare(const AnyValue&) const override { return 0; }
    AnyValue* Clone() const override { return new Tracked(*this); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "Tracked"; }

    int payload;
    static inline int sAlive = 0;
};

template <class T>
cKRAutoRef<T> Make() {
    cKRAutoRef<T> set;
    set.Adopt(static_cast<T*>(T::Create()));
    // This adds the one reference that the holder later gives up. OtherKindsAreOwnedClones relies
    // on there being no second one: its Reset must destroy the set and the clone inside.
    set->AddRef();
    return set;
}

std::vector<uint32_t> Keys(cIKRPropertySetUint32& set) {
    std::vector<uint32_t> keys;
    uint32_t key = 0;
    AnyValue* value = nullptr;
    for (bool more = set.First(&key, &value); more; more = set.Next(&key, &value)) keys.push_back(key);
    return keys;
}

std::vector<std::string> Names(cIKRPropertySet& set) {
    std::vector<std::string> names;
    cKRString name;
    AnyValue* value = nullptr;
    for (bool more = set.First(&name, &value); more; more = set.Next(&name, &value))
        names.push_back(name.ToStdString());
    return names;
}

TEST(PropertySet, TypingKeepsTheStoredValue) {
    auto set = Make<cKRPropertySetUint32>();
    EXPECT_TRUE(set->SetProperty(7, AnyUint32(5)));
    EXPECT_FALSE(set->SetProperty(7, AnyFloat32(1.5f)));
    ASSERT_NE(set->GetProperty(7), nullptr);
    EXPECT_EQ(set->GetProperty(7)->GetTypeId(), AnyUint32::kTypeId);
    EXPECT_EQ(static_cast<AnyUint32*>(set->GetProperty(7))->Get(), 5u);
    EXPECT_TRUE(set->SetProperty(7, AnyUint32(9)));
    AnyUint32 out;
    EXPECT_TRUE(set->GetPropertyValue(7, out));
    EXPECT_EQ(out.Get(), 9u);
    // Reading into a value of another kind must fail and leave that value alone, so it still holds
    // 3 afterwards.
    AnySint32 wrong(3);
    EXPECT_FALSE(set->GetPropertyValue(7, wrong));
    EXPECT_EQ(wrong.Get(), 3);
    EXPECT_FALSE(set->GetPropertyValue(8, out));
    EXPECT_FALSE(set->HasProperty(8));

    // Strings share the caller's string object.
    AnyString text("shared");
    EXPECT_TRUE(set->SetProperty(1, text));
    text.Text() = "changed";
    EXPECT_EQ(static_cast<AnyString*>(set->GetProperty(1))->Text().ToStdString(), "changed");

    cKRString formatted;
    // 26 is 0x1a, padded to eight hex digits.
    EXPECT_STREQ(set->KeyToString(26, formatted), "0x0000001a");
    uint32_t key = 0;
    EXPECT_FALSE(set->First(nullptr, nullptr));
    set->Clear();
    AnyValue* value = nullptr;
    EXPECT_FALSE(set->First(&key, &value));
    EXPECT_EQ(set->Count(), 0u);
}

TEST(PropertySet, IdsIterateUnsignedAndRemovalContinues) {
    auto set = Make<cKRPropertySetUint32>();
    // Added out of order, with two keys that have the top bit set. Compared as signed numbers,
    // 0xFFFFFFFF and 0x80000000 would come before 1.
    for (uint32_t key : {0xFFFFFFFFu, 1u, 0x80000000u}) set->SetProperty(key, AnyBoolean(true));
    EXPECT_EQ(Keys(*set), (std::vector<uint32_t>{1, 0x80000000u, 0xFFFFFFFFu}));
    uint32_t key = 0;
    AnyValue* value = nullptr;
    ASSERT_TRUE(set->First(&key, &value));
    // Removes the entry that First has just returned. The walk must still go on to the following
    // key, neither skipping it nor ending.
    EXPECT_TRUE(set->RemoveProperty(1));
    ASSERT_TRUE(set->Next(&key, &value));
    EXPECT_EQ(key, 0x80000000u);
    EXPECT_FALSE(set->RemoveProperty(1));

    auto copy = Make<cKRPropertySetUint32>();
    // Key 42 is missing after the copy, because CopyFrom replaces the contents and doesn't merge
    // them.
    copy->SetProperty(42, AnySint32(-1));
    copy->CopyFrom(*set);
    EXPECT_EQ(Keys(*copy), (std::vector<uint32_t>{0x80000000u, 0xFFFFFFFFu}));
}

TEST(PropertySet, OtherKindsAreOwnedClones) {
    auto set = Make<cKRPropertySetUint32>();
    {
        Tracked original(4);
        EXPECT_TRUE(set->SetProperty(3, original));
        EXPECT_EQ(Tracked::sAlive, 2);
        AnyValue* stored = set->GetProperty(3);
        ASSERT_NE(stored, nullptr);
        EXPECT_NE(stored, &original);
        EXPECT_EQ(stored->GetTypeId(), Tracked::kTypeId);
        original.payload = 8;
        EXPECT_TRUE(set->SetProperty(3, original));  // the clone assigns from the new value
        EXPECT_EQ(static_cast<Tracked*>(set->GetProperty(3))->payload, 8);
        EXPECT_TRUE(set->RemoveProperty(3));
        EXPECT_EQ(Tracked::sAlive, 1);  // the set's clone went, the caller's value stays
        EXPECT_EQ(original.payload, 8);
        // Leaves a clone in the set while the original is destroyed at the end of the block. The
        // count falls to 0 after Reset only if the set owns and deletes that clone.
        set->SetProperty(5, original);
    }
    set.Reset();
    EXPECT_EQ(Tracked::sAlive, 0);
}

TEST(PropertySet, AnyAnyRefersWithoutOwning) {
    AnyUint32 a(1), b(2);
    AnyAny first(&a), second(&b);
    // The order comes from the addresses of the targets, not from their values 1 and 2. A clone
    // refers to the same target, so it compares as 0 with the value it shares that target with.
    EXPECT_EQ(first.Compare(second), &a < &b ? -1 : 1);
    EXPECT_FALSE(first.Assign(b));
    EXPECT_TRUE(first.Assign(second));
    EXPECT_EQ(first.Target(), &b);
    std::unique_ptr<AnyValue> clone(first.Clone());
    EXPECT_EQ(clone->Compare(second), 0);
    EXPECT_STREQ(clone->GetTypeName(), "AnyAny");
}

TEST(PropertySet, NamesKeepFirstUseOrder) {
    auto set = Make<cKRPropertySetString>();
    for (const char* name : {"zeta", "alpha", "mid"}) set->SetProperty(name, AnySint32(1));
    EXPECT_EQ(Names(*set), (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_TRUE(set->RemoveProperty("alpha"));
    EXPECT_FALSE(set->HasProperty("alpha"));
    EXPECT_EQ(Names(*set), (std::vector<std::string>{"zeta", "mid"}));
    // Removal forgets both the place and the kind: alpha comes back last, and may now be a float
    // although it was a sint32 before.
    set->SetProperty("alpha", AnyFloat32(2.0f));
    EXPECT_EQ(Names(*set), (std::vector<std::string>{"zeta", "mid", "alpha"}));
    EXPECT_EQ(static_cast<AnySint32*>(set->GetProperty("mid"))->Get(), 1);
    // The explicit length 3 keeps the zero byte in the view, since a plain literal would end after
    // the a. Such a name must be refused.
    EXPECT_FALSE(set->SetProperty(std::string_view("a\0b", 3), AnySint32(1)));
    EXPECT_FALSE(set->RemoveProperty("absent"));
    cKRString text;
    EXPECT_STREQ(set->KeyToString("mid", text), "mid");

    auto copy = Make<cKRPropertySetString>();
    copy->CopyFrom(*set);
    EXPECT_EQ(Names(*copy), Names(*set));
    AnyFloat32 out;
    EXPECT_TRUE(copy->GetPropertyValue("alpha", out));
    EXPECT_EQ(out.Get(), 2.0f);
}

// Peers and stored files spell names in several cases: one property, its first spelling.
TEST(PropertySet, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    auto set = Make<cKRPropertySetString>();
    EXPECT_TRUE(set->SetProperty("Volume", AnyUint32(1)));
    EXPECT_TRUE(set->SetProperty("volume", AnyUint32(2)));
    EXPECT_EQ(Names(*set), (std::vector<std::string>{"Volume"}));
    EXPECT_EQ(static_cast<AnyUint32*>(set->GetProperty("VOLUME"))->Get(), 2u);
    EXPECT_FALSE(set->SetProperty("volume", AnyBoolean(true)));
    EXPECT_EQ(static_cast<AnyUint32*>(set->GetProperty("Volume"))->Get(), 2u);
    EXPECT_TRUE(set->RemoveProperty("vOLUME"));
    EXPECT_EQ(set->Count(), 0u);
}

// The name index grows many times and is rebuilt when a name leaves the pool: every other
// name is still found, in any case, with its own value.
TEST(PropertySet, ManyNamesStayFoundAcrossGrowthAndRemoval) {
    auto set = Make<cKRPropertySetString>();
    constexpr int kNames = 1000;
    for (int i = 0; i < kNames; ++i) ASSERT_TRUE(set->SetProperty("Name" + std::to_string(i), AnySint32(i)));
    for (int i = 0; i < kNames; i += 7) ASSERT_TRUE(set->RemoveProperty("NAME" + std::to_string(i)));
    for (int i = 0; i < kNames; ++i) {
        AnyValue* value = set->GetProperty("name" + std::to_string(i));
        if (i % 7 == 0) {
            EXPECT_EQ(value, nullptr) << i;
            continue;
        }
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(static_cast<AnySint32*>(value)->Get(), i);
    }
    // Removal took indexes 0, 7, up to 994, which is (1000 + 6) / 7 = 143 names, so 857 remain.
    EXPECT_EQ(set->Count(), uint32_t(kNames - (kNames + 6) / 7));
    EXPECT_TRUE(set->SetProperty("name7", AnySint32(-7)));
    EXPECT_EQ(Names(*set).back(), "name7") << "a removed name comes back last, as it is spelled now";
}

// The word form must fold each byte as the byte form does, whatever its neighbours hold:
// every byte value in every lane, beside neighbours at the letter range's edges and above it.
TEST(AsciiCase, WordFoldMatchesByteFoldInEveryLane) {
    // The characters on either side of A to Z and a to z catch a range that is off by one. 0xc1
    // and 0xda are A and Z with the top bit set, and must not fold. High neighbours would also
    // reveal a carry from one lane into the next.
    const unsigned char neighbours[] = {0x00, '@', 'A', 'Z', '[', '`', 'a', 'z', '{', 0x7f, 0x80, 0xc1, 0xda, 0xff};
    for (int lane = 0; lane < 8; ++lane) {
        for (unsigned char around : neighbours) {
            for (int value = 0; value < 256; ++value) {
                uint64_t word = 0;
                uint64_t expected = 0;
                for (int at = 0; at < 8; ++at) {
                    const unsigned char byte = at == lane ? (unsigned char)value : around;
                    // Shifting puts byte 0 in the lowest lane whatever the machine's byte order,
                    // and the expected word is built the same way from bytes folded singly.
                    word |= uint64_t(byte) << (8 * at);
                    expected |= uint64_t(platform::FoldAscii(byte)) << (8 * at);
                }
                ASSERT_EQ(platform::FoldAsciiWord(word), expected) << "lane " << lane << " value " << value;
            }
        }
    }
}

// Names are compared eight bytes at a time: a name is found only in spellings that equal it
// without ASCII case, whichever byte of a word differs and however far the name runs past
// a word, and bytes above 0x7f never fold.
TEST(PropertySet, NamesMatchWithoutCaseInEveryByteOfAWord) {
    // Lengths 1, 7, 8, 9 and 17 fall below, on and just past a word boundary, and the empty name
    // is a valid key. In the mixed name, flipping bit 0x20 turns @ into ` and 0xc1 into 0xe1;
    // neither pair is a letter in two cases, so the lookup must fail.
    const std::string stored[] = {"a", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghijklmnopq", "x\xc1\xe1@[`{y", ""};
    for (const std::string& name : stored) {
        auto set = Make<cKRPropertySetString>();
        ASSERT_TRUE(set->SetProperty(name, AnySint32(1)));
        // Running up to and including the size also tries the whole name as a prefix, which must
        // be found, and an insertion after its last byte.
        for (size_t at = 0; at <= name.size(); ++at) {
            std::vector<std::string> lookups = {name.substr(0, at), name + "z", name.substr(0, at) + "!" + name.substr(at)};
            if (at < name.size()) {
                // For a letter, 0x20 changes the case and must still match; 0x01 gives a different
                // character, and 0x80 moves it out of ASCII.
                for (char c : {char(name[at] ^ 0x20), char(name[at] ^ 0x01), char(name[at] ^ 0x80)}) {
                    std::string changed = name;
                    changed[at] = c;
                    lookups.push_back(changed);
                }
            }
            for (const std::string& lookup : lookups)
                EXPECT_EQ(set->GetProperty(lookup) != nullptr, platform::EqualsNoCase(lookup, name))
                    << "stored " << name << " looked up " << lookup;
        }
    }
}

// Clear keeps the name pool, so names come back in the order they first entered it.
TEST(PropertySet, OrderOfNamesSurvivesClear) {
    auto set = Make<cKRPropertySetString>();
    for (const char* name : {"b", "a", "c"}) set->SetProperty(name, AnySint32(0));
    EXPECT_EQ(Names(*set), (std::vector<std::string>{"b", "a", "c"}));
    set->Clear();
    EXPECT_EQ(set->Count(), 0u);
    set->SetProperty("a", AnySint32(1));
    // B finds the pooled b, so it appears under the old spelling and ahead of a, though it was set
    // later. RemoveProperty differs, as it drops the name from the pool and so loses its place.
    set->SetProperty("B", AnySint32(2));
    EXPECT_EQ(Names(*set), (std::vector<std::string>{"b", "a"}));
}

// The numbers an emptied set let go are used again for its next entries: each entry still
// holds its own value of its own kind, whatever kinds and how many came before.
TEST(PropertySet, NumbersSetAfterClearHoldTheirOwnValues) {
    auto set = Make<cKRPropertySetString>();
    set->SetProperty("a", AnyUint32(1));
    set->SetProperty("b", AnyFloat32(2.5f));
    set->SetProperty("c", AnyBoolean(true));
    set->Clear();
    // The three old names return with other kinds than before, for instance a goes from uint32 to
    // float32. This must succeed, because Clear also ends the rule that a stored value keeps its
    // kind.
    set->SetProperty("c", AnyUint32(7));
    set->SetProperty("a", AnyFloat32(-1.0f));
    set->SetProperty("d", AnyUint32(8));
    set->SetProperty("e", AnySint32(-9));
    set->SetProperty("b", AnyBoolean(false));
    ASSERT_EQ(set->Count(), 5u);
    AnyUint32 number;
    ASSERT_TRUE(set->GetPropertyValue("c", number));
    EXPECT_EQ(number.Get(), 7u);
    ASSERT_TRUE(set->GetPropertyValue("d", number));
    EXPECT_EQ(number.Get(), 8u);
    AnyFloat32 real;
    ASSERT_TRUE(set->GetPropertyValue("a", real));
    EXPECT_EQ(real.Get(), -1.0f);
    AnySint32 whole;
    ASSERT_TRUE(set->GetPropertyValue("e", whole));
    EXPECT_EQ(whole.Get(), -9);
    // Starts as true, so reading false proves that the getter wrote it.
    AnyBoolean flag(true);
    ASSERT_TRUE(set->GetPropertyValue("b", flag));
    EXPECT_FALSE(flag.Get());
    // Two live entries of the same kind must not end up sharing one reused value.
    EXPECT_NE(set->GetProperty("c"), set->GetProperty("d"));
}

TEST(PropertySet, InterfacesAnswerTheirIds) {
    auto ids = Make<cKRPropertySetUint32>();
    auto names = Make<cKRPropertySetString>();
    cKRAutoRef<cIKRPropertySetUint32> a;
    cKRAutoRef<cIKRPropertySet> b;
    EXPECT_TRUE(ids->QueryInterface(0xEBB10CDD, a.ReceiveVoid()));
    EXPECT_TRUE(names->QueryInterface(0x4BB0D269, b.ReceiveVoid()));
    EXPECT_FALSE(ids->QueryInterface(0x4BB0D269, b.ReceiveVoid()));
}

}  // namespace
