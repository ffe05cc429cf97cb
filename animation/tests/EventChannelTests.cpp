/*
 * Checks how event keys are stored, searched and edited. Keys are built from an id and
 * newline-separated name=value text, then put into a channel, which sorts them by time, or a plain
 * list, which does not. Searches take a start index and return a key index, so the expected
 * numbers depend on the sorted order. The last test covers the parameter text of a single key,
 * cloning, and the empty component's reading of a list.
 */
#include "animation/channels/AnimEmptyComponent.h"
#include "animation/channels/EventChannel.h"
#include "animation/channels/EventKey.h"
#include "animation/channels/EventKeyList.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The time is set after construction, so a literal here needs only time, id and text.
cKRAutoRef<cIEventKey> Key(float time, int32_t id, const char* parameters = "") {
    cKRAutoRef<cIEventKey> key;
    key.Adopt(cEventKey::FromPacked(0, id, parameters));
    key->SetTime(time);
    return key;
}

cKRAutoRef<cIEventChannel> Channel() {
    return cKRAutoRef<cIEventChannel>(static_cast<cIEventChannel*>(cEventChannel::Create()));
}

TEST(EventChannel, KeepsKeysInTimeOrderAndEqualTimesInOrderAdded) {
    auto channel = Channel();
    // Two distinct keys share a time, so finding them by identity reveals their relative order.
    auto first100 = Key(100, 1), second100 = Key(100, 2);
    channel->AddEventKey(first100);
    channel->AddEventKey(Key(50, 3));
    channel->AddEventKey(second100);
    channel->AddEventKey(Key(0, 4));
    std::vector<float> times;
    for (uint32_t i = 0; i < channel->GetEventKeyCount(); ++i) times.push_back(channel->GetEventKey(i)->GetTime());
    EXPECT_EQ(times, (std::vector<float>{0, 50, 100, 100}));
    EXPECT_EQ(channel->FindEventKey(first100, 0), 2);
    EXPECT_EQ(channel->FindEventKey(second100, 0), 3);
    // The key sits at index 3, before the start index 4, and a forward search does not wrap
    // around.
    EXPECT_EQ(channel->FindEventKey(second100, 4), -1);

    // When no key qualifies the result is the key count, not -1; an empty channel therefore gives
    // 0 below.
    EXPECT_EQ(channel->FindFirstKeyAfter(100, 0), 4);
    EXPECT_EQ(channel->FindFirstKeyAtOrAfter(100, 0), 2);
    EXPECT_EQ(channel->FindFirstKeyAfter(-1, 0), 0);
    EXPECT_EQ(channel->FindFirstKeyAfter(10, 0), 1);
    EXPECT_EQ(Channel()->FindFirstKeyAfter(5, 0), 0);
    EXPECT_EQ(Channel()->FindFirstKeyAtOrAfter(5, 0), 0);

    EXPECT_EQ(channel->FindKeyById(2, 0, false), 3);
    EXPECT_EQ(channel->FindKeyById(3, 99, true), 1) << "backward from beyond the end starts at the last key";
    EXPECT_EQ(channel->FindKeyById(9, 0, false), -1);

    // Index 9 is past the end and removes nothing.
    channel->RemoveEventKey(9);
    // Keeps the first two keys, those at 0 and 50.
    channel->TruncateEventKeys(2);
    EXPECT_EQ(channel->GetEventKeyCount(), 2u);
    channel->ClearEventKeys();
    EXPECT_EQ(channel->GetEventKeyCount(), 0u);
    EXPECT_EQ(channel->GetEventKey(0), nullptr);
}

TEST(EventChannel, ParameterSearches) {
    auto channel = Channel();
    channel->AddEventKey(Key(0, 7, "side=Left\ncount=3\n"));
    channel->AddEventKey(Key(10, 7, "side=right\n"));
    channel->AddEventKey(Key(20, 8, "count=0\n"));
    // Names and values both match regardless of case; the id must match as well.
    EXPECT_EQ(channel->FindKeyByParameter(7, "SIDE", "RIGHT", 0, false), 1);
    // Going backward from index 2, the search passes a key with id 8 and one whose side is right
    // before it reaches key 0.
    EXPECT_EQ(channel->FindKeyByParameter(7, "side", "left", 2, true), 0);
    EXPECT_EQ(channel->FindKeyByIntParameter(7, "count", 3, 0, false), 0);
    EXPECT_EQ(channel->FindKeyByIntParameter(7, "count", 0, 0, false), 1) << "a missing parameter reads as 0";
    EXPECT_EQ(channel->FindKeyByIntParameter(8, "count", 1, 0, false), -1);
}

TEST(EventKey, ParametersCloneAndEmptyComponent) {
    auto key = Key(5, 1, "a=1\n");
    key->SetParameterValue("b", "2");
    key->SetParameterValue("A", "9");
    EXPECT_STREQ(key->GetParameters(), "A=9\nb=2\n") << "a matching item is rewritten with the key as given";
    // A null value removes the item instead of leaving it empty.
    key->SetParameterValue("a", nullptr);
    EXPECT_STREQ(key->GetParameters(), "b=2\n");
    cKRString value;
    key->GetParameterValue("B", value);
    EXPECT_STREQ(value.CStr(), "2");
    // The string still holds 2 from the previous lookup, so this shows that a missing name clears
    // it.
    key->GetParameterValue("zz", value);
    EXPECT_STREQ(value.CStr(), "");
    cKRAutoRef<cIEventKey> clone;
    clone.Adopt(key->CloneKey());
    EXPECT_EQ(clone->GetTime(), 5.0f);
    EXPECT_STREQ(clone->GetParameters(), "b=2\n");
    key->SetParameters(nullptr);
    EXPECT_STREQ(key->GetParameters(), "");
    key->SetParameters("x=1");
    key->SetParameterValue("y", "2");
    EXPECT_STREQ(key->GetParameters(), "x=1\ny=2\n") << "a separator goes before when the text lacks one";

    cKRAutoRef<cIEventKeyList> list(static_cast<cIEventKeyList*>(cEventKeyList::Create()));
    list->AddEventKey(Key(50, 11));
    list->AddEventKey(Key(0, 12));
    // The key at time 0 was added second and stays second, where a channel would move it to the
    // front.
    EXPECT_EQ(list->GetEventKey(1)->GetEventId(), 12) << "a plain list appends";
    cKRAutoRef<cIAnimEmptyComponent> empty(static_cast<cIAnimEmptyComponent*>(cAnimEmptyComponent::Create()));
    EXPECT_EQ(empty->ReadEventIds(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, list, 0, nullptr), 12);
    EXPECT_EQ(empty->ReadEventIds(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, list, 5, nullptr), 2);
}

}  // namespace
