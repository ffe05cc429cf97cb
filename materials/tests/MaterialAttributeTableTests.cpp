// The material attribute table lays named typed values out by type id, then by name of
// any case, and finds them again.
#include "framework/com/KRCOM.h"
#include "materials/shaders/KRMaterialAttributeTable.h"
#include "materials/tests/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Two small kinds whose ids order as the names say: one word and three words.
constexpr uint32_t kKindOne = 1;
constexpr uint32_t kKindThree = 3;

// The floats sit behind the cKRTypedValue base, and AddAttribute takes only that base, so the size
// registered for the kind has to match the array: 4 bytes here, 12 for sValue3.
struct sValue1 : cKRTypedValue {
    float v[1];
};
struct sValue3 : cKRTypedValue {
    float v[3];
};

// The kind is a parameter because the same one-word value serves both kKindOne and kKRTypedFloat1;
// pass only kinds with 4 bytes of data.
sValue1 One(uint32_t kind, float a) {
    sValue1 value;
    value.kind = kind;
    value.v[0] = a;
    return value;
}
// Pass a kind of 12 bytes. The result also serves as the buffer that GetDefaultValue fills.
sValue3 Three(uint32_t kind, float a, float b, float c) {
    sValue3 value;
    value.kind = kind;
    value.v[0] = a;
    value.v[1] = b;
    value.v[2] = c;
    return value;
}

cKRAutoRef<cKRMaterialAttributeTable> NewTable() {
    cKRAutoRef<cKRMaterialAttributeTable> table(
        static_cast<cKRMaterialAttributeTable*>(static_cast<cIKRMaterialAttributeTable*>(cKRMaterialAttributeTable::Create())));
    return table;
}

// A null name stands for "not found". The ASSERT leaves only this helper, so after a missing name
// the index, size and offset go unchecked while the calling test carries on.
void ExpectLocation(const sKRAttributeLocation& got, const char* name, int32_t index, int32_t size, int32_t offset) {
    if (name == nullptr) {
        EXPECT_EQ(got.name, nullptr);
    } else {
        ASSERT_NE(got.name, nullptr);
        EXPECT_STREQ(got.name, name);
    }
    EXPECT_EQ(got.index, index);
    EXPECT_EQ(got.dataSize, size);
    EXPECT_EQ(got.offset, offset);
}

// The attributes are added as b, z, A, so that insertion order cannot pass for the sorted one.
// Expected layout: z at bytes 0 to 3, A at 4 to 15, b at 16 to 27, 28 bytes in total.
TEST(MaterialAttributeTable, LayoutByTypeThenNameOfAnyCase) {
    // Both kinds must be registered before the first AddAttribute, which refuses a value whose
    // kind is unknown.
    KRRegisterTypedValueKind(kKindOne, 4);
    KRRegisterTypedValueKind(kKindThree, 12);
    cKRAutoRef<cKRMaterialAttributeTable> table = NewTable();
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_EQ(table->GetTotalByteSize(), 0u);
    EXPECT_EQ(table->GetName(), nullptr);
    ASSERT_TRUE(table->AddAttribute("b", Three(kKindThree, 1, 2, 3)));
    ASSERT_TRUE(table->AddAttribute("z", One(kKindOne, 9)));
    ASSERT_TRUE(table->AddAttribute("A", Three(kKindThree, 4, 5, 6)));
    EXPECT_EQ(table->GetTypeCount(), 2u);
    EXPECT_EQ(table->GetTypeAt(0), kKindOne);
    EXPECT_EQ(table->GetTypeAt(1), kKindThree);
    // One past the last type gives 0.
    EXPECT_EQ(table->GetTypeAt(2), 0u);
    ExpectLocation(table->GetAttributeAt(kKindOne, 0), "z", 0, 4, 0);
    ExpectLocation(table->GetAttributeAt(kKindThree, 0), "A", 0, 12, 4);
    ExpectLocation(table->GetAttributeAt(kKindThree, 1), "b", 1, 12, 16);
    // The search ignores case but returns the name as it was added. The offset is the 4 bytes of
    // kKindOne plus the 12 of "A".
    ExpectLocation(table->FindAttribute("B", kKindThree), "b", 1, 12, 4 + 12);
    EXPECT_EQ(table->GetCountForType(kKindThree), 2u);
    EXPECT_EQ(table->GetByteSizeForType(kKindThree), 24u);
    EXPECT_EQ(table->GetTotalByteSize(), 28u);

    // Absent types, names and indices: zeros, nothing read out of bounds.
    ExpectLocation(table->FindAttribute("q", kKindThree), nullptr, 0, 0, 0);
    // "z" exists, but under kKindOne: name and kind must both match.
    ExpectLocation(table->FindAttribute("z", kKindThree), nullptr, 0, 0, 0);
    ExpectLocation(table->FindAttribute("z", 77), nullptr, 0, 0, 0);
    ExpectLocation(table->FindAttribute(nullptr, kKindOne), nullptr, 0, 0, 0);
    ExpectLocation(table->GetAttributeAt(kKindThree, 2), nullptr, 0, 0, 0);
    ExpectLocation(table->GetAttributeAt(77, 0), nullptr, 0, 0, 0);
    EXPECT_EQ(table->GetCountForType(77), 0u);
    EXPECT_EQ(table->GetByteSizeForType(77), 0u);

    // Defaults come back by index within the value's own type.
    sValue3 value = Three(kKindThree, 0, 0, 0);
    // The kind inside the buffer picks the type, and index 1 there is "b", so its 1, 2, 3 replace
    // the zeros.
    ASSERT_TRUE(table->GetDefaultValue(&value, 1));
    EXPECT_EQ(value.v[0], 1.0f);
    EXPECT_EQ(value.v[2], 3.0f);
    EXPECT_FALSE(table->GetDefaultValue(&value, 2));
    // The failed call for index 2 left the buffer as it was.
    EXPECT_EQ(value.v[0], 1.0f);

    // A value of an unknown kind or without a name is not kept.
    cKRTypedValue unknown{0x12345679};
    EXPECT_FALSE(table->AddAttribute("u", unknown));
    EXPECT_FALSE(table->AddAttribute(nullptr, One(kKindOne, 1)));
    // The total is still 28, so the two refused values took no space.
    EXPECT_EQ(table->GetTotalByteSize(), 28u);
}

TEST(MaterialAttributeTable, TheFloatKindsAreKnownAndOrderedByTheirIds) {
    for (auto [kind, size] : {std::pair{kKRTypedFloat1, 4u}, {kKRTypedFloat2, 8u}, {kKRTypedFloat3, 12u},
                              {kKRTypedFloat4, 16u}}) {
        // Starting from 0 makes a lookup that writes nothing show up as a wrong size.
        uint32_t dataSize = 0;
        EXPECT_TRUE(KRGetTypedValueDataSize(kind, &dataSize));
        EXPECT_EQ(dataSize, size);
    }
    cKRAutoRef<cKRMaterialAttributeTable> table = NewTable();
    table->SetName("shinyMaterial");
    ASSERT_TRUE(table->AddAttribute("alpha", One(kKRTypedFloat1, 0.5f)));
    ASSERT_TRUE(table->AddAttribute("tint", Three(kKRTypedFloat3, 1, 1, 1)));
    EXPECT_STREQ(table->GetName(), "shinyMaterial");
    // float3's id (0x7b5b330c) is below float1's (0xbb22dd17).
    ExpectLocation(table->FindAttribute("TINT", kKRTypedFloat3), "tint", 0, 12, 0);
    // "alpha" was added first and sorts first by name, yet it lands behind the 12 bytes of "tint":
    // the type id outranks the name.
    ExpectLocation(table->FindAttribute("alpha", kKRTypedFloat1), "alpha", 0, 4, 12);
}

// Creation by class id goes through KRCreateInstance and runs under this fixture; the tests above
// call Create directly and do without one.
class MaterialAttributeTableClass : public materialtest::MaterialFixture {};

TEST_F(MaterialAttributeTableClass, IsMadeByClassId) {
    cKRAutoRef<cIKRMaterialAttributeTable> table;
    ASSERT_TRUE(KRCreateInstance(cKRMaterialAttributeTable::kCLSID, table.Receive()));
    EXPECT_TRUE(table->IsEmpty());
}

}  // namespace
