/*
 * Tests typed values, records made of a 32-bit kind followed by a payload whose size depends on
 * that kind. A table of the built-in kinds drives the size checks and a clone test on buffers of
 * exactly the reported size. The remaining tests cover assignment between values, unknown kinds,
 * null storage, the kind without a payload and a missed lookup in the event type table.
 */
#include "framework/com/KRConnectionTable.h"
#include "framework/com/KREventTypeTable.h"
#include "framework/com/KRTypedValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Every built-in kind with the payload size its receivers read.
struct sKindCase {
    uint32_t kind;
    uint32_t dataSize;
};

const sKindCase kBuiltIn[] = {
    {kKRTypedFloat1, 4},
    {kKRTypedFloat2, 8},
    {kKRTypedFloat3, 12},
    {kKRTypedFloat4, 16},
    {kKRTypedNone, 0},
    {kKRTypedWord, 4},
    {kKRTypedCanvasEvent, 4},
    {kKRTypedDeviceEvent, 4},
    {kKRTypedDeviceRenderSceneEvent, 4},
    {kKRTypedKeyEvent, 16},
    {kKRTypedCanvasSizeMoveEvent, 20},
    {kKRTypedMouseEvent, 28},
    {kKRTypedMaterialBindings, 4},
    // Pointer-carrying records register their real payload on this machine.
    {kKRTypedGraphConnection, uint32_t(sizeof(sKRGraphConnectionLayout) - 4)},
    {kKRTypedSubordinateList, 8},
    {kKRTypedConnectionChange, uint32_t(sizeof(sKRConnectionChanged) - 4)},
};

TEST(TypedValueTest, EveryKindIsKnownWithObjectSizeDataSizePlusFour) {
    EXPECT_EQ(std::size(kBuiltIn), 16u);
    for (const sKindCase& c : kBuiltIn) {
        // Preset to a size that no kind has, so a lookup that succeeds without writing the result
        // is noticed.
        uint32_t size = 99;
        ASSERT_TRUE(KRGetTypedValueDataSize(c.kind, &size)) << std::hex << c.kind;
        EXPECT_EQ(size, c.dataSize) << std::hex << c.kind;
        EXPECT_EQ(KRTypedValueObjectSize(c.kind), c.dataSize + 4) << std::hex << c.kind;
    }
    // An unknown kind reports 0, which cannot be mistaken for a real size, as even an empty
    // payload gives 4.
    EXPECT_EQ(KRTypedValueObjectSize(0x12345678), 0u);
}

TEST(TypedValueTest, CloneIntoObjectSizeBytesCopiesEveryKindWhole) {
    for (const sKindCase& c : kBuiltIn) {
        // A source of exactly ObjectSize bytes with a recognisable payload, cloned into
        // exactly ObjectSize bytes: ASan reports any read or write past either.
        const uint32_t size = KRTypedValueObjectSize(c.kind);
        auto source = std::make_unique<uint32_t[]>(size / 4);
        source[0] = c.kind;
        // Word 0 holds the kind and the rest a counting pattern: a key event of 16 + 4 bytes has
        // five words, 0xA5000001 to 0xA5000004 after the kind. For the kind without a payload the
        // loop does not run.
        for (uint32_t i = 1; i < size / 4; ++i) source[i] = 0xA5000000u + i;
        auto storage = std::make_unique<uint32_t[]>(size / 4);
        cKRTypedValue* value = reinterpret_cast<cKRTypedValue*>(source.get());
        cKRTypedValue* copy = CloneInto(*value, storage.get());
        ASSERT_EQ(static_cast<void*>(copy), static_cast<void*>(storage.get())) << std::hex << c.kind;
        EXPECT_EQ(std::memcmp(source.get(), storage.get(), size), 0) << std::hex << c.kind;
    }
}

TEST(TypedValueTest, CloneIntoNullStorageAnswersTheValueAndUnknownKindsNothing) {
    cKRTypedFloat4 colour(0.25f, 0.5f, 0.75f, 1.0f);
    // With no storage there is no copy: the caller gets the address of the original, so the result
    // is not always a separate object.
    EXPECT_EQ(CloneInto(colour, nullptr), &colour);
    cKRTypedValueOf<1> unknown{{0x12345678}, {7}};
    uint32_t storage[2] = {0xdeadbeef, 0xdeadbeef};
    EXPECT_EQ(CloneInto(unknown, storage), nullptr);
    // The kind is checked before anything is written, so the storage keeps its fill value.
    EXPECT_EQ(storage[0], 0xdeadbeefu);
}

TEST(TypedValueTest, FloatKindsBuildFromTheirFloatsAndAssignByKind) {
    const float three[3] = {1.0f, 2.0f, 3.0f};
    cKRTypedFloat3 position(three), target;
    EXPECT_EQ(position.kind, kKRTypedFloat3);
    // Assignment needs equal kinds on both sides; target got its kind from its default
    // constructor.
    ASSERT_TRUE(KRAssignTypedValue(&target, position));
    EXPECT_EQ(std::memcmp(target.values, three, sizeof three), 0);
    EXPECT_EQ(cKRTypedFloat1(2.5f).values[0], 2.5f);
    // Two floats plus the kind: 8 + 4 bytes, with no padding.
    EXPECT_EQ(sizeof(cKRTypedFloat2), 12u);
    cKRTypedFloat4 colour(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(colour.values[3], 0.4f);
    // Kinds differ: nothing copied.
    cKRTypedFloat4 other;
    EXPECT_FALSE(KRAssignTypedValue(&other, position));
    EXPECT_EQ(other.values[0], 0.0f);
}

TEST(TypedValueTest, TheValueWithoutPayloadLeavesItsTargetUnchanged) {
    // Has the kind without a payload but one spare word behind it, so a copy reaching past the
    // kind would show.
    cKRTypedValueOf<1> target{{kKRTypedNone}, {0x1234}};
    cKRTypedNone none;
    EXPECT_TRUE(KRAssignTypedValue(&target, none));
    EXPECT_EQ(target.words[0], 0x1234u);
    EXPECT_EQ(sizeof(cKRTypedNone), 4u);
}

TEST(TypedValueTest, AnUnknownAttributeGivesTheEmptyDescription) {
    cKREventTypeTable table;
    KRAddEventType(table, kKREventConnectionChanged);
    // The table holds a different event, so the search misses and answers a zeroed record by value
    // instead of failing.
    const cKRAttributeInfo info = KRFindEventType(table, 0x69c7eb40);
    EXPECT_EQ(info.id, 0u);
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(info.parameterType, 0u);
}

}  // namespace
