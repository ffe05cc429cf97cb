/*
 * Checks the records, the text conversion and the manager's handling of window messages against a
 * scripted input method. Tests on the fixture fill in the script, offer messages to the hook and
 * look at its answer and at the record, which changes at once; posted messages and characters are
 * looked at after Deliver. The record and text tests need no fixture and call the code directly.
 */
#include "windows/ime/KRWinIMERecords.h"
#include "windows/ime/KRWinIMEText.h"
#include "windows/ime/tests/IMETestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace imetest;
using namespace platform;

namespace {

// The three parts are read together, so one message can post both a string change and a cursor
// move.
constexpr intptr_t kCompositionFlags = GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS;

TEST(IMERecords, AResetCompositionReadsEmptyAndChangesAreCheckedAgainstTheString) {
    cKRWinIMECompositionRecord record(3);
    EXPECT_EQ(record.text, nullptr);
    EXPECT_EQ(record.length, 0u);
    EXPECT_EQ(record.language, 3u);
    // Five attributes for four units, one of them out of range; the cursor past the end.
    record.Set(u"abcd", {1, 2, 9, 3, 2}, 7);
    ASSERT_NE(record.text, nullptr);
    EXPECT_EQ(std::u16string(record.text), u"abcd");
    EXPECT_EQ(record.length, 4u);
    EXPECT_EQ(record.cursor, 4u);
    EXPECT_EQ(std::vector<uint8_t>(record.attributes, record.attributes + 4), (std::vector<uint8_t>{1, 2, 0, 3}));
    record.resultPending = true;
    record.Reset();
    EXPECT_EQ(record.text, nullptr);
    EXPECT_EQ(record.attributes, nullptr);
    EXPECT_EQ(record.length, 0u);
    EXPECT_FALSE(record.resultPending);
}

TEST(IMERecords, CandidatesPublishTerminatedStringsAndAnEmptyListANullArray) {
    cKRWinIMECandidateRecord record;
    EXPECT_EQ(record.strings, nullptr);
    // The length is given because a plain literal would end at the zero; the six units are then
    // cut to three. Selection 7 is lowered to 2, the last index.
    record.Set({u"one", u"two", std::u16string(u"thr\0ee", 6)}, 7);
    ASSERT_EQ(record.count, 3u);
    ASSERT_NE(record.strings, nullptr);
    EXPECT_EQ(std::u16string(record.strings[0]), u"one");
    EXPECT_EQ(std::u16string(record.strings[2]), u"thr");
    EXPECT_EQ(record.strings[1][3], u'\0');
    EXPECT_EQ(record.selection, 2u) << "the selection stays within the list";
    EXPECT_TRUE(record.IsIndexValid(2));
    EXPECT_FALSE(record.IsIndexValid(3));
    record.Reset();
    EXPECT_EQ(record.strings, nullptr);
    EXPECT_EQ(record.count, 0u);
}

TEST(IMEText, SurrogatePairsBecomeOneCharacterAndLoneOnesTheReplacement) {
    // The literal is split because the hexadecimal escape would otherwise take the a as another
    // digit.
    EXPECT_EQ(KRWinIMEToUTF8(u"\U0001F600a"), "\xF0\x9F\x98\x80" "a");
    EXPECT_EQ(KRWinIMEToUTF8(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD");
    // Each of the two ideographs takes three bytes, so two units make six; a count past the end
    // measures the whole text.
    EXPECT_EQ(KRWinIMEUTF8Length(u"\u4E2D\u6587ab", 2), 6u);
    EXPECT_EQ(KRWinIMEUTF8Length(u"ab", 9), 2u);
}

using IMEMgr = IMEFixture<>;

// One row of the hook table: how the input method is scripted, what is sent beforehand and what
// the message under test must answer, post and type. A null script leaves the input method as
// freshly made.
struct HookCase {
    const char* name;
    std::function<void(ScriptedInputMethod&)> script;
    std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> before;  // offered and delivered first
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool handled;
    intptr_t result;
    std::vector<uint32_t> kinds;  // records the message posts
    std::string characters;       // character bytes it sends
};

TEST_F(IMEMgr, TheHookTurnsInputMethodMessagesIntoRecordsAndCharacters) {
    const auto composing = [](ScriptedInputMethod& m) {
        m.composition = u"ab";
        m.attributes = {ATTR_INPUT, ATTR_INPUT};
        m.cursor = 1;
    };
    // A repeated start or an unchanged composition is answered as handled but posts nothing.
    // Results arrive as UTF-8 bytes, so two ideographs give six and U+1F600 gives four.
    // Input-method keys stay unhandled with answer 0, while an input-method character is swallowed
    // without typing anything.
    const std::vector<HookCase> cases = {
        {"a second start while composing", nullptr, {{WM_IME_STARTCOMPOSITION, 0, 0}}, WM_IME_STARTCOMPOSITION, 0, 0,
         true, 1, {}, ""},
        {"a composition that changes nothing", composing, {{WM_IME_COMPOSITION, 0, kCompositionFlags}},
         WM_IME_COMPOSITION, 0, kCompositionFlags, true, 1, {}, ""},
        {"a new string and cursor", composing, {}, WM_IME_COMPOSITION, 0, kCompositionFlags, true, 1,
         {kKRWinIMECompositionChanged, kKRWinIMECursorMoved}, ""},
        {"a two-character result", [](ScriptedInputMethod& m) { m.result = u"\u4E2D\u6587"; }, {}, WM_IME_COMPOSITION,
         0, GCS_RESULTSTR, true, 1, {kKRWinIMECompositionChanged, kKRWinIMEResultDelivered},
         "\xE4\xB8\xAD\xE6\x96\x87"},
        {"a result beyond the basic plane", [](ScriptedInputMethod& m) { m.result = u"\U0001F600"; }, {},
         WM_IME_COMPOSITION, 0, GCS_RESULTSTR, true, 1, {kKRWinIMECompositionChanged, kKRWinIMEResultDelivered},
         "\xF0\x9F\x98\x80"},
        {"the end", nullptr, {{WM_IME_STARTCOMPOSITION, 0, 0}}, WM_IME_ENDCOMPOSITION, 0, 0, true, 1,
         {kKRWinIMECompositionEnd}, ""},
        {"an input-method character", nullptr, {}, WM_IME_CHAR, 'x', 1, true, 1, {}, ""},
        {"a full composition", nullptr, {}, WM_IME_COMPOSITIONFULL, 0, 0, true, 1, {}, ""},
        {"an input-method key", nullptr, {}, WM_IME_KEYDOWN, 'A', 1, false, 0, {}, ""},
        {"a message of another kind", nullptr, {}, WM_KEYDOWN, 'A', 1, false, 0, {}, ""},
        {"a candidate notification without lists", nullptr, {}, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1, true, 1,
         {kKRWinIMECandidatesChanged}, ""},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so each begins by ending the last composition and renewing
        // the script. The third row depends on it: it sets the same ab as the second and still
        // expects a change.
        Offer(WM_IME_ENDCOMPOSITION);
        *method = ScriptedInputMethod{};
        if (c.script) c.script(*method);
        for (const auto& [message, wParam, lParam] : c.before) Offer(message, wParam, lParam);
        // Messages from the preparation are delivered and thrown away, so the recorder holds just
        // what the tested message caused.
        Deliver();
        recorder.records.clear();
        recorder.characters.clear();
        const auto [result, handled] = Offer(c.message, c.wParam, c.lParam);
        Deliver();
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(recorder.Kinds(), c.kinds);
        EXPECT_EQ(recorder.characters, c.characters);
    }
}

TEST_F(IMEMgr, TheSystemIsToldNeverToDrawItsOwnCompositionWindow) {
    // The top bit of lParam asks for the system's composition window. The hook clears it and
    // passes the rest on, so 0xC000000F reaches the default handling as 0x4000000F.
    const auto [result, handled] = Offer(WM_IME_SETCONTEXT, 1, intptr_t(0xC000000Fu));
    EXPECT_TRUE(handled);
    EXPECT_EQ(result, 7) << "the default handling's answer";
    EXPECT_EQ(uint32_t(method->defaultLParam), 0x4000000Fu);
}

TEST_F(IMEMgr, TheCompositionRecordFollowsTheInputMethodWithCheckedCounts) {
    Offer(WM_IME_STARTCOMPOSITION);
    method->composition = u"wxyz";
    method->attributes = {ATTR_INPUT, ATTR_TARGET_CONVERTED, ATTR_INPUT_ERROR, ATTR_CONVERTED, ATTR_INPUT};
    // The string has four units, so the fifth attribute is dropped and the cursor of 40 becomes 4.
    method->cursor = 40;
    Offer(WM_IME_COMPOSITION, 0, kCompositionFlags);
    const sKRWinIMEComposition* record = imeManager->GetComposition();
    ASSERT_EQ(record->length, 4u);
    EXPECT_EQ(record->cursor, 4u) << "lowered to the length";
    EXPECT_EQ(std::vector<uint8_t>(record->attributes, record->attributes + 4), (std::vector<uint8_t>{1, 2, 3, 0}));
    Deliver();
    ASSERT_FALSE(recorder.records.empty());
    EXPECT_EQ(recorder.records.front().type, kKRWinIMECompositionStart);
    // The message carries the address of the live record, not a copy, so a listener sees the state
    // at delivery.
    EXPECT_EQ(recorder.records.front().param1, reinterpret_cast<uintptr_t>(record));
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(recorder.records.front().param2), 1u);
    // Without an input context nothing is read.
    method->hasContext = false;
    method->composition = u"q";
    Offer(WM_IME_COMPOSITION, 0, kCompositionFlags);
    EXPECT_EQ(record->length, 4u);
}

TEST_F(IMEMgr, CandidateListsAreReadWithinTheirSizeAndPublished) {
    method->lists[1] = ScriptedInputMethod::MakeList({u"\u4E00", u"\u4E8C", u"\u4E09"}, 1);
    // Each bit of lParam names one list: 0x2 selects list 1, and 0x1 below selects list 0.
    Offer(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0x2);
    Deliver();
    EXPECT_EQ(recorder.Kinds(), (std::vector<uint32_t>{kKRWinIMECandidatesOpen, kKRWinIMECandidatesChanged}));
    const sKRWinIMECandidates* record = imeManager->GetCandidates();
    ASSERT_EQ(record->count, 3u);
    EXPECT_EQ(std::u16string(record->strings[2]), u"\u4E09");
    EXPECT_EQ(record->selection, 1u);
    EXPECT_EQ(recorder.records[1].param1, reinterpret_cast<uintptr_t>(record));

    // A list whose strings run past its end and whose count does not fit.
    std::vector<uint8_t> damaged = ScriptedInputMethod::MakeList({u"ab"}, 0);
    damaged.resize(damaged.size() - 2);  // the terminator is gone
    const uint32_t size = uint32_t(damaged.size());
    // The size field at the start is lowered with the data, so the list agrees with its own length
    // and the string has to end at that limit.
    std::memcpy(damaged.data(), &size, 4);
    method->lists[0] = damaged;
    Offer(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 0x1);
    ASSERT_EQ(record->count, 1u);
    EXPECT_EQ(std::u16string(record->strings[0]), u"ab");
    std::vector<uint8_t> tooMany = ScriptedInputMethod::MakeList({u"c"}, 0);
    const uint32_t count = 0x40000000;
    // The count sits at byte 8. Multiplied by the four bytes of an offset, 0x40000000 wraps to 0
    // in 32 bits, so a size check must not rely on that product.
    std::memcpy(tooMany.data() + 8, &count, 4);
    method->lists[0] = tooMany;
    Offer(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 0x1);
    EXPECT_EQ(record->count, 1u) << "an impossible list is skipped";

    Deliver();
    recorder.records.clear();
    Offer(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 0x1);
    Deliver();
    EXPECT_EQ(recorder.Kinds(), (std::vector<uint32_t>{kKRWinIMECandidatesClose}));
    EXPECT_EQ(record->count, 0u);
}

TEST_F(IMEMgr, OperationsNeedAContextAndKeepToTheirConditions) {
    EXPECT_TRUE(imeManager->IsOpen());
    EXPECT_TRUE(imeManager->SetOpen(false));
    EXPECT_FALSE(imeManager->IsOpen());
    // Cancelling: nothing while keep is asked or nothing composes.
    EXPECT_TRUE(imeManager->CancelComposition(true));
    EXPECT_TRUE(imeManager->CancelComposition(false));
    EXPECT_TRUE(method->notified.empty());
    // With a composition running, the same call now reaches the input method, exactly once.
    Offer(WM_IME_STARTCOMPOSITION);
    EXPECT_TRUE(imeManager->CancelComposition(false));
    ASSERT_EQ(method->notified.size(), 1u);
    EXPECT_EQ(method->notified[0], (std::array<uint32_t, 3>{NI_COMPOSITIONSTR, CPS_CANCEL, 0}));
    EXPECT_FALSE(imeManager->SelectCandidate(0)) << "no candidates";
    EXPECT_TRUE(imeManager->SetCompositionString(u"kana", 4));
    EXPECT_EQ(std::u16string(imeManager->GetComposition()->text), u"kana");
    // A refused string must leave the record at the last one the input method took.
    method->acceptsStrings = false;
    EXPECT_FALSE(imeManager->SetCompositionString(u"x", 1));
    EXPECT_EQ(std::u16string(imeManager->GetComposition()->text), u"kana");
    method->hasContext = false;
    EXPECT_FALSE(imeManager->IsOpen());
    EXPECT_FALSE(imeManager->SetOpen(true));
    EXPECT_FALSE(imeManager->OpenCandidateList(true));
}

TEST_F(IMEMgr, TheProcessHasOneManagerAndAnotherStartChangesNothing) {
    EXPECT_EQ(cKRWinIMEMgr::Current(), imeManager.Get());
    // The fixture's manager already runs, so Init returns at its first test and answers true.
    EXPECT_TRUE(imeManager->Init());
    EXPECT_TRUE(imeManager->IsRunning());
    cKRAutoRef<cIKRMessageHook> hook;
    // The hook forwards its reference counting to the manager, so this reference keeps the manager
    // alive until hook goes out of scope.
    ASSERT_TRUE(imeManager->QueryInterface(cIKRMessageHook::kIID, hook.ReceiveVoid()));
    EXPECT_EQ(hook.Get(), imeManager->GetHook());
}

}  // namespace
