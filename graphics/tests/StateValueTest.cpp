/*
 * Checks that state records can be copied as raw-storage objects and packed one after another in a
 * growing list. Each kind is built in a slot, filled with a byte pattern, cloned into a second
 * slot, compared and added to a shared list, whose order and offsets are checked at the end. The
 * remaining tests cover the list itself: mixed kinds, growth, copying, self-assignment and reuse
 * after clearing. Pointers into a list are used before the next addition, since growing may move
 * the records.
 */
#include "graphics/state/KRGraphic4StateRecordList.h"
#include "graphics/state/KRGraphic4StateValue.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

using namespace nKRGraphic4;

using AllRecords =
    std::tuple<cRenderTargetsState, cViewportState, cDepthRangeState, cClippingState, cCullModeState, cFillModeState,
               cShadeModeState, cColorWriteEnableState, cFogState, cFFLightingState, cFFLightState,
               cFFActiveLightsState, cFFMaterialState, cFFMaterialSourceState, cFFTextureCoordsSourceState,
               cFFTextureTransformState, cFFTextureTransformTypeState, cAlphaBlendState, cAlphaTestState,
               cAlphaTestFunction, cDepthTestState, cDepthTestFunction, cStencilTestState, cStencilTestFunction,
               cStencilOperationState, cTextureBlendState, cTextureFactorState, cSpecularAddState,
               cTextureAddressingState, cTexCoordInterpolationState, cTextureFilterState, cTextureMipFilterState,
               cScissorTestState>;
// The order of the tuple matters too: a record's position is compared with its kind number, so a
// new kind must go in at its own index.
static_assert(std::tuple_size_v<AllRecords> == kStateKindCount);
// The record must have room for five pointers behind the base part.
static_assert(sizeof(cRenderTargetsState) >= sizeof(cStateValue) + 5 * sizeof(void*));

// Storage for one record.
struct Slot {
    // The alignment lets any record be constructed in place, and BuildPatterned checks at compile
    // time that 512 bytes are enough.
    alignas(kStateRecordAlignment) std::byte bytes[512] = {};
};

// Payload bytes (after the table pointer, kind and size; the checks of kind and size
// below catch a layout where that is wrong), filled with a pattern that differs per kind
// (bytes below 0x40, so that no float is a NaN).
template <class T>
T* BuildPatterned(Slot& slot) {
    static_assert(sizeof(T) <= sizeof(Slot::bytes));
    T* record = new (slot.bytes) T();
    // The remainder plus one lies between 1 and 63, so no payload byte is zero. With 8-byte
    // pointers the first index is 12, and kind 0 gives 84 % 63 + 1 = 22. Pointer members are
    // filled too, so the patterned records may be copied and compared, but their pointers must not
    // be followed.
    for (size_t i = sizeof(void*) + 4; i < sizeof(T); ++i) slot.bytes[i] = std::byte((i * 7 + T::kKind) % 0x3f + 1);
    return record;
}

template <class T>
void CheckOneKind(size_t index, cStateRecordList& list) {
    Slot original, copy;
    T* record = BuildPatterned<T>(original);
    SCOPED_TRACE(index);
    EXPECT_EQ(record->GetKind(), index);
    EXPECT_EQ(record->GetSize(), sizeof(T));
    // Without a buffer, Clone makes no copy and returns the record itself.
    EXPECT_EQ(record->Clone(nullptr), record);
    cStateValue* cloned = record->Clone(copy.bytes);
    EXPECT_EQ(static_cast<void*>(cloned), static_cast<void*>(copy.bytes));
    EXPECT_EQ(cloned->GetKind(), index);
    EXPECT_EQ(cloned->GetSize(), sizeof(T));
    EXPECT_TRUE(*static_cast<T*>(cloned) == *record);
    EXPECT_FALSE(*record == T());  // the pattern reached the payload
    cStateValue* stored = list.Add(*record);
    EXPECT_EQ(stored->GetKind(), index);
    EXPECT_TRUE(*static_cast<T*>(stored) == *record);
    // Both records were built in slots that do not own them, so their destructors are called by
    // hand.
    cloned->~cStateValue();
    record->~T();
}

TEST(StateValues, EveryKindIsBuiltClonedAndPacked) {
    cStateRecordList list;
    size_t bytes = 0;
    // The comma fold runs from left to right, so records are added in tuple order and list
    // position equals kind number. The second fold sums the plain sizes, which leaves no room for
    // gaps in the list.
    [&]<size_t... I>(std::index_sequence<I...>) {
        (CheckOneKind<std::tuple_element_t<I, AllRecords>>(I, list), ...);
        ((bytes += sizeof(std::tuple_element_t<I, AllRecords>)), ...);
    }(std::make_index_sequence<kStateKindCount>());
    ASSERT_EQ(list.GetCount(), uint32_t(kStateKindCount));
    EXPECT_EQ(list.GetByteSize(), bytes);
    // The packed list survives its growth: every record kept its kind and place.
    uint32_t offset = 0;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        EXPECT_EQ(list.GetAt(i)->GetKind(), i);
        EXPECT_EQ(list.GetOffset(i), offset);
        // Records are packed without gaps, so this holds only while each record size is a multiple
        // of the alignment.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(list.GetAt(i)) % kStateRecordAlignment, 0u);
        offset += list.GetAt(i)->GetSize();
    }
}

TEST(StateRecordList, FogThenCullArePackedBackToBack) {
    cStateRecordList list;
    cFogState fog;
    fog.enabled = 1;
    fog.density = 0.25f;
    cCullModeState cull;
    cull.mode = 2;
    list.Add(fog);
    list.Add(cull);
    EXPECT_EQ(list.GetByteSize(), size_t(fog.GetSize()) + cull.GetSize());
    EXPECT_EQ(list.GetOffset(0), 0u);
    // The second record starts exactly where the first ends, although the two have different
    // sizes.
    EXPECT_EQ(list.GetOffset(1), fog.GetSize());
    EXPECT_EQ(static_cast<cFogState*>(list.GetAt(0))->density, 0.25f);
    EXPECT_EQ(static_cast<cCullModeState*>(list.GetAt(1))->mode, 2);
}

TEST(StateRecordList, CopiesAssignmentAndClearing) {
    cStateRecordList list;
    cTextureFilterState filter;
    // Each round adds a record and a copy of it, which gives 400 entries. Entries 2i and 2i + 1
    // hold sampler i, so the last one, 399, holds 199.
    for (uint32_t i = 0; i < 200; ++i) {
        filter.sampler = i;
        list.Add(filter);
        // A record of the list itself may be added, even when the buffer grows meanwhile.
        list.Add(*list.GetAt(list.GetCount() - 1));
    }
    ASSERT_EQ(list.GetCount(), 400u);
    for (uint32_t i = 0; i < 400; ++i)
        EXPECT_EQ(static_cast<cTextureFilterState*>(list.GetAt(i))->sampler, i / 2) << i;

    list = list;  // assigning a list to itself changes nothing
    EXPECT_EQ(list.GetCount(), 400u);
    cStateRecordList copy(list);
    EXPECT_EQ(copy.GetCount(), 400u);
    EXPECT_EQ(copy.GetByteSize(), list.GetByteSize());
    // The copy has storage of its own, so clearing the original below cannot affect it.
    EXPECT_NE(copy.GetAt(0), list.GetAt(0));
    EXPECT_EQ(static_cast<cTextureFilterState*>(copy.GetAt(399))->sampler, 199u);

    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetByteSize(), 0u);
    cAlphaBlendState blend;
    blend.enabled = 1;
    // A cleared list can be filled again, here with another kind than before.
    EXPECT_EQ(static_cast<cAlphaBlendState*>(list.Add(blend))->enabled, 1);
    // Assignment replaces the 400 old records with the single new one and does not append to them.
    copy = list;
    EXPECT_EQ(copy.GetCount(), 1u);
    EXPECT_EQ(copy.GetAt(0)->GetKind(), kAlphaBlendState);
}

}  // namespace
