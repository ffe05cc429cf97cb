/*
 * Tests the service that lists debug texts and graphs for display, and the messages it sends when
 * the list or its visibility changes. An entry is found again by the address of its source, so the
 * tests remove one by passing the same pointer they added. The values behind a graph are read in
 * place: a test alters its own array and then asks the entry whether it has changed.
 */
#include "windows/tests/DebugDisplayFixture.h"

#include <cmath>

namespace {

using Data = cIKRWinDebugDisplayData;

class DebugDisplayData : public DebugDisplayFixture {};

TEST_F(DebugDisplayData, TheTwoGraphKindsAreKeptApart) {
    // The same array is offered to both removals. Only the one matching the way it was added finds
    // it, and it does so once.
    float values[2] = {1, 2};
    EXPECT_TRUE(data->AddGraph2(values, 2));
    EXPECT_FALSE(data->RemoveGraph(values));
    EXPECT_TRUE(data->RemoveGraph2(values));
    EXPECT_FALSE(data->RemoveGraph2(values));
    EXPECT_EQ(data->GetEntryCount(), 0u);
}

TEST_F(DebugDisplayData, TheSameTextSourceTwiceGivesTwoEntriesAndOneRemovalTakesTheFirst) {
    cKRString text("fps");
    ASSERT_TRUE(data->AddTextEntry(&text));
    ASSERT_TRUE(data->AddTextEntry(&text));
    ASSERT_EQ(data->GetEntryCount(), 2u);
    // The address of the second entry is kept so that the test can tell which of two equal entries
    // is left after the removal.
    cKRWinDebugDisplayEntry* second = data->GetEntry(1);
    EXPECT_TRUE(data->RemoveTextEntry(&text));
    ASSERT_EQ(data->GetEntryCount(), 1u);
    EXPECT_EQ(data->GetEntry(0), second);
    EXPECT_EQ(second->GetKind(), cKRWinDebugDisplayEntry::kKindText);
    EXPECT_EQ(second->GetText(), &text);
}

TEST_F(DebugDisplayData, MessagesArePostedInOrderAndRemovalsSentAtOnce) {
    cKRString text("x");
    float values[1] = {0};
    data->Show();
    data->AddTextEntry(&text);
    data->AddGraph(values, 1);
    // Three messages are waiting in the server at this point, and the recorder sees none of them
    // until Deliver.
    EXPECT_TRUE(recorder->kinds.empty());
    Deliver();
    EXPECT_EQ(recorder->kinds, (std::vector<uint32_t>{Data::kMessageShow, Data::kMessageEntriesChanged,
                                                      Data::kMessageEntriesChanged}));
    recorder->kinds.clear();
    EXPECT_TRUE(data->RemoveGraph(values));
    // There is no Deliver between the removal and this check, so the message must have been sent
    // directly.
    EXPECT_EQ(recorder->kinds, (std::vector<uint32_t>{Data::kMessageEntriesChanged}));
    EXPECT_TRUE(data->IsShown());
    data->Hide();
    EXPECT_FALSE(data->IsShown());
    Deliver();
    EXPECT_EQ(recorder->kinds.back(), Data::kMessageHide);
}

TEST_F(DebugDisplayData, NamedGraphsKeepCopiesOfTheNames) {
    float values[2] = {3, 4};
    cKRString names[2] = {cKRString("cpu"), cKRString("gpu")};
    ASSERT_TRUE(data->AddNamedGraph(values, 2, names, 2));
    // The caller's name is replaced after the call; the entry must still say cpu.
    names[0] = cKRString("changed");
    const auto& kept = data->GetEntry(0)->GetNames();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_STREQ(kept[0].CStr(), "cpu");
    EXPECT_STREQ(kept[1].CStr(), "gpu");
}

struct sChangeCase {
    const char* name;
    std::vector<float> before;
    std::vector<float> after;
    bool changed;
};

// The limit itself does not count: 20 to 21 is no change, 20 to 21.5 is one. An undefined value is
// taken as 0, so against 5 it has moved by 5, and against 0 not at all.
TEST_F(DebugDisplayData, AGraphChangesWhenAValueMovesByMoreThanOne) {
    const float nan = std::nanf("");
    const sChangeCase cases[] = {
        {"no change", {10, 20}, {10, 20}, false},
        {"exactly 1.0 up", {10, 20}, {11, 20}, false},
        {"exactly 1.0 down", {10, 20}, {10, 19}, false},
        {"1.5 up", {10, 20}, {10, 21.5f}, true},
        {"1.5 down", {10, 20}, {8.5f, 20}, true},
        {"an undefined value counts as 0", {0, 20}, {nan, 20}, false},
        {"an undefined value against 5", {5, 20}, {nan, 20}, true},
    };
    for (const sChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values = c.before;
        ASSERT_TRUE(data->AddGraph(values.data(), uint32_t(values.size())));
        cKRWinDebugDisplayEntry* entry = data->GetEntry(data->GetEntryCount() - 1);
        EXPECT_TRUE(entry->HasChanged());  // the first test always draws
        // The first call has taken the current values as the base for comparison, so a second call
        // without a change answers false.
        EXPECT_FALSE(entry->HasChanged());
        // Both vectors have the same length, so the assignment writes into the storage the entry
        // already points to. A longer one could move it, and then neither the entry nor
        // RemoveGraph would have the right address.
        values = c.after;
        EXPECT_EQ(entry->HasChanged(), c.changed);
        EXPECT_TRUE(data->RemoveGraph(values.data()));
    }
}

TEST_F(DebugDisplayData, TheWindowLibraryLookupAnswersTheService) {
    cKRAutoRef<cIKRWinDebugDisplayData> asked;
    ASSERT_TRUE(dataService->QueryInterface(Data::kIID, asked.ReceiveVoid()));
    // The interface asked from the service must lead to the same object as the global lookup in
    // SetUp.
    EXPECT_EQ(asked.Get(), data);
    EXPECT_EQ(dataService->GetServiceID(), Data::kServiceID);
    EXPECT_EQ(dataService->GetServicePriority(), Data::kServicePriority);
}

}  // namespace
