/*
 * Checks how the variant stores, converts, copies, compares and prints values, and how two text
 * parsers fill it. In the table tests a lambda puts a value into a fresh variant, then the loop
 * below the table runs the call under test and compares the outcome with the row. Storage tests
 * look at array addresses and counts, and component tests watch a reference count that a helper
 * class exposes. The locale test changes process-wide state and puts it back on exit.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/text/KRString.h"
#include "framework/text/KRVariant.h"
#include "framework/text/KRVariantText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Text(const cIKRVariant& variant, uint32_t flags = 0, char separator = ' ') {
    cKRString out;
    variant.GetAsString(out, flags, separator);
    return out.ToStdString();
}

// Makes the reference count readable. A new object starts at 0, so a test that keeps one on the
// stack calls AddRef first; that reference stops the count from falling to 0 when variants release
// theirs.
class Counted final : public cKRUnknownBase {
public:
    uint32_t Count() const { return GetRefCount(); }
};

// Every conversion the checked getters make, as (what, source, getter result, success).
TEST(Variant, ConversionsBetweenTypes) {
    struct Case {
        const char* what;
        std::function<void(cKRVariant&)> make;
        std::function<bool(const cKRVariant&, std::string&)> get;
        std::string expected;
        bool ok;
    };
    // The start value 99 matches no expected text in the table, so a getter that reports success
    // without writing its result makes the row fail.
    auto asSint32 = [](const cKRVariant& v, std::string& s) {
        int32_t x = 99;
        bool ok = v.GetSint32(x);
        s = std::to_string(x);
        return ok;
    };
    auto asUint32 = [](const cKRVariant& v, std::string& s) {
        uint32_t x = 99;
        bool ok = v.GetUint32(x);
        s = std::to_string(x);
        return ok;
    };
    auto asUint8 = [](const cKRVariant& v, std::string& s) {
        uint8_t x = 99;
        bool ok = v.GetUint8(x);
        s = std::to_string(x);
        return ok;
    };
    auto asBool = [](const cKRVariant& v, std::string& s) {
        bool x = false;
        bool ok = v.GetBool(x);
        s = x ? "true" : "false";
        return ok;
    };
    auto asFloat64 = [](const cKRVariant& v, std::string& s) {
        double x = 99;
        bool ok = v.GetFloat64(x);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", x);
        s = buffer;
        return ok;
    };
    auto asPointer = [](const cKRVariant& v, std::string& s) {
        void* x = nullptr;
        bool ok = v.GetPointer(x);
        s = x ? "set" : "null";
        return ok;
    };
    // Narrowing keeps the low bits: 0x1234 to uint8 leaves 0x34, which is 52, and the text -3
    // becomes 256 - 3 = 253. Conversion to bool looks at the whole value, since the low byte of
    // 256 is 0 and the row still expects true. Numbers and text are refused as pointers.
    const std::vector<Case> cases = {
        {"float64 -2.7 to sint32 truncates", [](cKRVariant& v) { v.SetFloat64(-2.7); }, asSint32, "-2", true},
        {"uint16 256 to bool", [](cKRVariant& v) { v.SetUint16(256); }, asBool, "true", true},
        {"uint32 0x1234 to uint8 keeps low bits", [](cKRVariant& v) { v.SetUint32(0x1234); }, asUint8, "52", true},
        {"empty to uint32 parses empty text", [](cKRVariant&) {}, asUint32, "0", true},
        {"sint8 -1 to uint32 sign-extends", [](cKRVariant& v) { v.SetSint8(-1); }, asUint32, "4294967295", true},
        {"uint64 max to float64 exactly", [](cKRVariant& v) { v.SetUint64(UINT64_MAX); }, asFloat64, "1.84467e+19",
         true},
        {"float64 nan to sint32", [](cKRVariant& v) { v.SetFloat64(std::nan("")); }, asSint32, "0", true},
        {"string 42 to uint32 through text", [](cKRVariant& v) { v.SetString(cKRString("42")); }, asUint32, "42",
         true},
        {"string 0x1F to float64", [](cKRVariant& v) { v.SetString(cKRString("0x1F")); }, asFloat64, "31", true},
        {"string -3 to uint8", [](cKRVariant& v) { v.SetString(cKRString("-3")); }, asUint8, "253", true},
        {"char array to sint32", [](cKRVariant& v) { v = cKRVariant("1.5"); }, asSint32, "1", true},
        {"raw bytes have no text: 0", [](cKRVariant& v) { v.SetBytes("ab", 2); }, asUint32, "0", true},
        {"pointer from pointer", [](cKRVariant& v) { v.SetPointer(&v); }, asPointer, "set", true},
        {"pointer never from a number", [](cKRVariant& v) { v.SetUint32(0x1000); }, asPointer, "null", false},
        {"pointer never from text", [](cKRVariant& v) { v.SetString(cKRString("0x1000")); }, asPointer, "null",
         false},
    };
    for (const Case& c : cases) {
        cKRVariant variant;
        c.make(variant);
        std::string got;
        const bool ok = c.get(variant, got);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(got, c.expected) << c.what;
        }
    }
    cKRVariant number;
    number.SetUint32(0x1000);
    EXPECT_EQ(number.GetPointer(), nullptr);  // the plain getter answers 0 on failure
}

// A second array of three elements must overwrite the existing storage at the same address. With
// four elements the address may change, so the test then checks count and contents instead.
TEST(Variant, ArrayBlockIsReusedOnlyForTheSameCount) {
    cKRVariant variant;
    const uint32_t first[] = {1, 2, 3}, second[] = {4, 5, 6}, third[] = {7, 8, 9, 10};
    variant.SetUint32Array(first, 3);
    const void* block = variant.GetArrayData();
    variant.SetUint32Array(second, 3);
    EXPECT_EQ(variant.GetArrayData(), block);
    EXPECT_EQ(variant.GetArrayAs<uint32_t>()[2], 6u);
    variant.SetUint32Array(third, 4);
    EXPECT_EQ(variant.GetCount(), 4u);
    EXPECT_EQ(variant.GetArrayAs<uint32_t>()[3], 10u);
    EXPECT_EQ(variant.GetType(), 0x8006);
    variant.SetString(cKRString("text"));
    EXPECT_TRUE(variant.Clear());
    EXPECT_EQ(variant.GetType(), kKRVariantEmpty);
    EXPECT_EQ(variant.GetArrayData(), nullptr);
}

// Arrays up to and past the size kept inside the variant: contents through setting, the
// same count again, setting from its own data, copying, cloning, comparing and clearing.
TEST(Variant, ArraysOfEverySmallSizeKeepTheirContents) {
    // Seventeen letters are needed because the loop also takes 16 letters starting at index 1, and
    // one letter at index 16.
    const std::string source = "abcdefghijklmnopq";
    for (uint32_t count = 1; count <= 16; ++count) {
        SCOPED_TRACE(count);
        const std::string text = source.substr(0, count);
        cKRVariant variant;
        variant.SetString(cKRString(text.c_str()));
        ASSERT_EQ(variant.GetCount(), count);
        EXPECT_EQ(std::string(variant.StringData(), count), text);
        // Shifted by one letter, so it has the same count but differs in every position: for count
        // 3, "abc" becomes "bcd". Bytes left over from the first value would show.
        const std::string other = source.substr(1, count);
        variant.SetArray(kKRVariantStringChar, other.data(), count);
        EXPECT_EQ(std::string(variant.StringData(), count), other);
        // The source pointer lies in the variant's own storage while the count changes, so the
        // setter must take the bytes before it frees or overwrites that storage. For count 1 this
        // asks for zero elements, and the data pointer must then be null.
        variant.SetArray(kKRVariantChar, variant.GetArrayData(), count - 1);  // its own bytes, one fewer
        EXPECT_EQ(variant.GetCount(), count - 1);
        EXPECT_EQ(std::string(static_cast<const char*>(variant.GetArrayData()), count - 1), other.substr(0, count - 1));
        EXPECT_EQ(variant.GetArrayData() == nullptr, count == 1);

        cKRVariant a, b;
        a.SetString(cKRString(text.c_str()));
        b.CopyFrom(a);
        EXPECT_TRUE(b.IsEqual(a));
        EXPECT_NE(b.GetArrayData(), a.GetArrayData());
        cKRVariant constructed(a);
        EXPECT_TRUE(constructed.IsEqual(a));
        cIKRVariant* clone = nullptr;
        ASSERT_TRUE(a.Clone(&clone));
        EXPECT_TRUE(clone->IsEqual(a));
        // Clearing the source before the clone is read shows that the clone doesn't borrow its
        // bytes. Clone hands over one reference, and the caller's Release brings the count to 0.
        a.Clear();
        EXPECT_EQ(std::string(static_cast<const char*>(clone->GetArrayData()), count), text);
        EXPECT_EQ(clone->Release(), 0u);
        b.SetString(cKRString(source.substr(count, 1).c_str()));
        EXPECT_FALSE(b.IsEqual(constructed));

        std::vector<char> bytes(count, 'x');
        cKRVariant raw;
        raw.SetBytes(text.data(), count);
        uint32_t size = count;
        ASSERT_TRUE(raw.GetBytes(bytes.data(), size));
        EXPECT_EQ(std::string(bytes.data(), size), text);
        raw.SetUint32(7);
        EXPECT_EQ(raw.GetArrayData(), nullptr);
        EXPECT_EQ(raw.GetUint32(), 7u);
    }
    const uint64_t wide[] = {0x0102030405060708ull, 9};
    cKRVariant numbers;
    numbers.SetUint64Array(wide, 1);
    EXPECT_EQ(numbers.GetArrayAs<uint64_t>()[0], wide[0]);
    numbers.SetUint64Array(wide, 2);
    EXPECT_EQ(numbers.GetArrayAs<uint64_t>()[1], 9u);
}

TEST(Variant, EqualityCopiesAndComponents) {
    cKRVariant a, b;
    a.SetBytes("xy", 2);
    b.SetBytes("xy", 2);
    EXPECT_FALSE(a.IsEqual(b));  // raw bytes never compare equal
    a.SetString(cKRString("same"));
    b.SetString(cKRString("same"));
    EXPECT_TRUE(a.IsEqual(b));
    b.SetString(cKRString("other"));
    EXPECT_TRUE(a.IsNotEqual(b));
    // 0.5 is exact in both float types, so the values agree and the type alone makes the variants
    // unequal.
    a.SetFloat32(0.5f);
    b.SetFloat64(0.5);
    EXPECT_FALSE(a.IsEqual(b));  // types differ
    EXPECT_TRUE(cKRVariant().IsEqual(cKRVariant()));

    Counted component;
    component.AddRef();
    {
        cKRVariant holder(static_cast<cIKRUnknown*>(&component));
        EXPECT_EQ(component.Count(), 2u);
        holder.SetComponent(&component);
        EXPECT_EQ(component.Count(), 2u);  // the same pointer changes nothing
        cKRVariant copy;
        EXPECT_TRUE(copy.CopyFrom(holder));
        EXPECT_EQ(component.Count(), 3u);
        EXPECT_TRUE(copy.IsEqual(holder));
        // The auto reference gives up the queried interface at the end of the block, where both
        // variants release theirs too, so the count must return to 1.
        cKRAutoRef<cIKRUnknown> queried;
        EXPECT_TRUE(holder.QueryComponent(cIKRUnknown::kIID, queried.ReceiveVoid()));
    }
    EXPECT_EQ(component.Count(), 1u);

    void* pointers[] = {&a, &b};
    cKRVariant pointerArray;
    pointerArray.SetPointerArray(pointers, 2);
    cKRVariant copied;
    // Starts with a value so the failed copy can be seen to leave the target empty, not holding
    // the old 1.
    copied.SetUint8(1);
    EXPECT_FALSE(copied.CopyFrom(pointerArray));  // pointer arrays are not copied by CopyFrom
    EXPECT_TRUE(copied.IsEmpty());
    cKRVariant constructed(pointerArray);  // ... but by the copy constructor
    EXPECT_EQ(constructed.GetCount(), 2u);

    cIKRVariant* clone = nullptr;
    a.SetSint64(-5);
    ASSERT_TRUE(a.Clone(&clone));
    EXPECT_TRUE(clone->IsEqual(a));
    EXPECT_EQ(clone->Release(), 0u);
}

TEST(VariantText, TextForms) {
    struct Case {
        const char* what;
        std::function<void(cKRVariant&)> make;
        uint32_t flags;
        char separator;
        std::string expected;
    };
    const uint32_t numbers[] = {1, 2, 3};
    const double reals[] = {0.5, -2};
    const char16_t wide[] = {u'a', 0xE9, 0x4E2D};
    // Hex output is padded to the width of the type: 10 as uint16 prints 0x000a, 1 as uint32
    // prints 0x00000001. A single float drops needless zeros, so 3.0 prints 3, whereas array
    // elements have six decimals, so 0.5 prints 0.500000. The separator has no effect on a string.
    const std::vector<Case> cases = {
        {"bool as word", [](cKRVariant& v) { v.SetBool(true); }, kKRVariantTextBoolWords, ' ', "True"},
        {"bool as digit", [](cKRVariant& v) { v.SetBool(true); }, 0, ' ', "1"},
        {"uint16 hex", [](cKRVariant& v) { v.SetUint16(10); }, kKRVariantTextHex, ' ', "0x000a"},
        {"uint16 decimal", [](cKRVariant& v) { v.SetUint16(10); }, 0, ' ', "10"},
        {"uint8 hex", [](cKRVariant& v) { v.SetUint8(255); }, kKRVariantTextHex, ' ', "0xff"},
        {"sint64", [](cKRVariant& v) { v.SetSint64(INT64_MIN); }, 0, ' ', "-9223372036854775808"},
        {"float64 0.5", [](cKRVariant& v) { v.SetFloat64(0.5); }, 0, ' ', "0.5"},
        {"float64 3", [](cKRVariant& v) { v.SetFloat64(3.0); }, 0, ' ', "3"},
        {"float64 -1.25", [](cKRVariant& v) { v.SetFloat64(-1.25); }, 0, ' ', "-1.25"},
        {"float64 too long for fixed", [](cKRVariant& v) { v.SetFloat64(1e300); }, 0, ' ', "1e+300"},
        {"wide char above 255", [](cKRVariant& v) { v.SetWideChar(0x4E2D); }, 0, ' ', "?"},
        {"uint32 array with commas", [&](cKRVariant& v) { v.SetUint32Array(numbers, 3); }, 0, ',', "1,2,3"},
        {"uint32 array hex", [&](cKRVariant& v) { v.SetUint32Array(numbers, 2); }, kKRVariantTextHex, ' ',
         "0x00000001 0x00000002"},
        {"float64 array", [&](cKRVariant& v) { v.SetFloat64Array(reals, 2); }, 0, ';', "0.500000;-2.000000"},
        {"wide array", [&](cKRVariant& v) { v.SetWideCharArray(wide, 3); }, 0, ' ', "a??"},
        {"string bytes", [](cKRVariant& v) { v.SetString(cKRString("a b")); }, 0, ',', "a b"},
        {"raw bytes print nothing", [](cKRVariant& v) { v.SetBytes("ab", 2); }, 0, ' ', ""},
        {"empty", [](cKRVariant&) {}, 0, ' ', ""},
        {"string component", [](cKRVariant& v) {
             // No other reference is taken here, so the variant keeps the string alive, and the
             // text printed is that of the component it holds.
             auto* s = new cKRString("held");
             v.SetComponent(s);
         }, 0, ' ', "held"},
    };
    for (const Case& c : cases) {
        cKRVariant variant;
        c.make(variant);
        EXPECT_EQ(Text(variant, c.flags, c.separator), c.expected) << c.what;
    }
}

// Numbers print and parse with a point whatever the process's numeric locale is.
TEST(VariantText, NumbersIgnoreTheNumericLocale) {
    // The locale belongs to the whole process. A destructor puts it back even when an ASSERT
    // leaves the test early, which keeps a decimal comma out of the tests that run afterwards.
    struct RestoreLocale {
        ~RestoreLocale() { std::setlocale(LC_NUMERIC, "C"); }
    } restore;
    // setlocale returns null if the locale is absent. Going on would then check the output under a
    // locale with a decimal point and prove nothing.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the German locale is installed by scripts/setup";
    cKRVariant variant;
    variant.SetFloat64(-1.25);
    EXPECT_EQ(Text(variant), "-1.25");
    ASSERT_TRUE(variant.SetFromString("2.5", kKRVariantFloat32, 0, ' '));
    EXPECT_EQ(variant.GetFloat32(), 2.5f);
    const double reals[] = {0.5, -2};
    variant.SetFloat64Array(reals, 2);
    EXPECT_EQ(Text(variant, 0, ';'), "0.500000;-2.000000");
    // Assigning text keeps the current type, so the variant is made a sint32 first; 7.75e1 is 77.5
    // and is truncated to 77.
    variant.SetSint32(0);
    ASSERT_TRUE(KRVariantAssignText("7.75e1", variant));
    EXPECT_EQ(variant.GetSint32(), 77);
    variant.SetString(cKRString("3.5"));
    EXPECT_EQ(variant.GetFloat64(), 3.5);
}

TEST(VariantText, SetFromString) {
    struct Case {
        const char* text;
        uint16_t type;
        uint32_t count;
        char separator;
        bool ok;
        std::string printed;  // the result's text form, comma-joined
    };
    // A count larger than the number of fields repeats the last one, so 1,2 with count 4 fills
    // 1,2,2,2; count 0 takes the size from the text. Quotes hold a b together as one field, which
    // has no number and gives 0, so 3 lands in the second element. For bool, FALSE gives false and
    // a word such as no gives true.
    const std::vector<Case> cases = {
        {"1,2", 0x8006, 4, ',', true, "1,2,2,2"},
        {"", 0x8007, 0, ',', true, ""},
        {"  ", 0x8007, 2, ',', false, ""},
        {"5 6\t7", 0x8007, 0, ' ', false, ""},  // a tab splits too, so the fields do not fit
        {"\"a b\" 3", 0x8006, 0, ' ', true, "0,3,0"},
        {"FALSE", kKRVariantBool, 0, ' ', true, "0"},
        {"no", kKRVariantBool, 0, ' ', true, "1"},
        {" 0x10 ", kKRVariantUint16, 0, ' ', true, "16"},
        {"-7", kKRVariantSint8, 0, ' ', true, "-7"},
        {"1.5e2", kKRVariantFloat64, 0, ' ', true, "150"},
        {"xyz", kKRVariantChar, 0, ' ', true, "x"},
        {"", kKRVariantUint32, 0, ' ', false, ""},
        {" keep  blanks ", kKRVariantString, 0, ' ', true, " keep  blanks "},
        {"0x1000", kKRVariantPointer, 0, ' ', false, ""},
        {"0x1000", kKRVariantComponent, 0, ' ', false, ""},
        {"a,b", kKRVariantCharArray, 0, ',', false, ""},
    };
    for (const Case& c : cases) {
        cKRVariant variant;
        // The earlier uint8 must be replaced by the requested type. Rows that fail stop after the
        // return value, so the state left by a failure isn't fixed here.
        variant.SetUint8(9);
        EXPECT_EQ(variant.SetFromString(c.text, c.type, c.count, c.separator), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(variant.GetType(), c.type) << c.text;
        EXPECT_EQ(Text(variant, 0, ','), c.printed) << c.text;
    }
}

TEST(VariantText, AssignTextKeepsTheType) {
    struct Case {
        const char* text;
        std::function<void(cKRVariant&)> make;
        bool ok;
        uint16_t type;
        std::string printed;
    };
    // The number read is converted to the type already held, and 1.2.3 stops at 1.2. The largest
    // uint64 must not pass through a double, which would round it to 2^64. The boolean rule is
    // unlike that of SetFromString: TRUE gives false here. An array takes its size from the new
    // text, so two elements shrink to one.
    const std::vector<Case> cases = {
        {"1.5", [](cKRVariant& v) { v.SetSint32(7); }, true, kKRVariantSint32, "1"},
        {"-3", [](cKRVariant& v) { v.SetUint8(7); }, true, kKRVariantUint8, "253"},
        {"0x1F", [](cKRVariant& v) { v.SetFloat64(0); }, true, kKRVariantFloat64, "31"},
        {"true", [](cKRVariant& v) { v.SetBool(false); }, true, kKRVariantBool, "1"},
        {"TRUE", [](cKRVariant& v) { v.SetBool(true); }, true, kKRVariantBool, "0"},  // lower case only
        {"1e3", [](cKRVariant& v) { v.SetUint32(0); }, true, kKRVariantUint32, "1000"},
        {"1.2.3", [](cKRVariant& v) { v.SetFloat64(0); }, true, kKRVariantFloat64, "1.2"},
        {"-12", [](cKRVariant& v) { v.SetSint64(0); }, true, kKRVariantSint64, "-12"},
        {"18446744073709551615", [](cKRVariant& v) { v.SetUint64(0); }, true, kKRVariantUint64,
         "18446744073709551615"},
        {"4", [](cKRVariant& v) { const uint16_t x[] = {1, 2}; v.SetUint16Array(x, 2); }, true, 0x8004, "4"},
        {"hi", [](cKRVariant& v) { v = cKRVariant("old"); }, true, kKRVariantCharArray, "hi"},
        {"hi", [](cKRVariant& v) { v.SetString(cKRString("old")); }, true, kKRVariantString, "hi"},
        {"5", [](cKRVariant& v) { v.SetBytes("x", 1); }, false, kKRVariantSint32, "0"},
        {"5", [](cKRVariant&) {}, false, kKRVariantSint32, "0"},
        {"0x1000", [](cKRVariant& v) { v.SetPointer(nullptr); }, false, kKRVariantPointer, "0x00000000"},
    };
    // Failed rows are checked in full too. Empty and raw-byte variants end up as sint32 0, while a
    // pointer keeps its type and stays null.
    for (const Case& c : cases) {
        cKRVariant variant;
        c.make(variant);
        EXPECT_EQ(KRVariantAssignText(c.text, variant), c.ok) << c.text;
        EXPECT_EQ(variant.GetType(), c.type) << c.text;
        EXPECT_EQ(Text(variant, 0, ','), c.printed) << c.text;
    }

    // A string component takes the text; any other component keeps its reference.
    cKRAutoRef<cKRString> string(new cKRString("before"));
    cKRVariant holder(static_cast<cIKRUnknown*>(string.Get()));
    EXPECT_TRUE(KRVariantAssignText("after", holder));
    EXPECT_EQ(string->ToStdString(), "after");
    Counted plain;
    plain.AddRef();
    holder.SetComponent(&plain);
    EXPECT_FALSE(KRVariantAssignText("0x1234", holder));
    EXPECT_EQ(holder.GetComponent(), &plain);
    // plain was declared after holder and so is destroyed first. The variant has to let go of it
    // now, or it would release an object that no longer exists.
    holder.Clear();
}

TEST(VariantText, JoinArray) {
    const int16_t values[] = {-1, 2, 30};
    // One output string serves the three calls, so each must replace the earlier text, and a count
    // of 0 must empty it, not leave 1.50 behind.
    cKRString out;
    KRJoinArray(values, 3, "<%d>", '|', out);
    EXPECT_EQ(out.ToStdString(), "<-1>|<2>|<30>");
    const float reals[] = {1.5f};
    KRJoinArray(reals, 1, "%.2f", ',', out);
    EXPECT_EQ(out.ToStdString(), "1.50");
    KRJoinArray(values, 0, "%d", ',', out);
    EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
