/*
 * Pushes SDL text events by hand, under SDL's dummy video driver, and checks which WM_IME_* and
 * WM_CHAR messages reach a window. Editing and Committed only queue events; Pump then peeks and
 * dispatches until nothing is left, and RecordComposed reads the strings while each message is
 * being handled and appends to gComposed. A test therefore has to call Pump before it looks at
 * gComposed, and events queued together are seen in their final state.
 */
#include "platform/InputMethod.h"
#include "platform/Window.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace platform;

namespace {

struct Composed {
    uint32_t message;
    WParam wParam;
    LParam lParam;
    std::u16string composition;  // the string a composition message reads
    std::u16string result;
    // In UTF-16 units; stays -1 when the message does not carry GCS_CURSORPOS.
    int32_t cursor;
};
std::vector<Composed> gComposed;
bool gTakeResults = true;  // the procedure reads result strings, as an IME hook does

// Asks twice: a null buffer gives the size in bytes, then the text is read into a string of half
// as many units, so 8 bytes make 4 units. Zero and the negative error codes both give an empty
// string.
std::u16string ReadString(WindowHandle window, uint32_t index) {
    const InputContext context = ImmGetContext(window);
    const int32_t bytes = ImmGetCompositionStringW(context, index, nullptr, 0);
    std::u16string text(size_t(bytes > 0 ? bytes : 0) / 2, u'\0');
    if (bytes > 0) {
        EXPECT_EQ(ImmGetCompositionStringW(context, index, text.data(), uint32_t(bytes)), bytes);
    }
    ImmReleaseContext(window, context);
    return text;
}

LResult RecordComposed(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    // On Windows an invalid window keeps yielding WM_PAINT until it is validated, which would keep
    // Pump from running dry.
    if (message == WM_PAINT) ValidateRect(window);
    // The start, end and composition messages have consecutive numbers in that order, so this
    // range lets WM_IME_ENDCOMPOSITION through as well.
    if (message != WM_CHAR && (message < WM_IME_STARTCOMPOSITION || message > WM_IME_COMPOSITION)) return 0;
    Composed seen{message, wParam, lParam, {}, {}, -1};
    if (message == WM_IME_COMPOSITION) {
        if (lParam & GCS_COMPSTR) seen.composition = ReadString(window, GCS_COMPSTR);
        if (lParam & GCS_CURSORPOS) seen.cursor = ImmGetCompositionStringW(window, GCS_CURSORPOS, nullptr, 0);
        if ((lParam & GCS_RESULTSTR) && gTakeResults) seen.result = ReadString(window, GCS_RESULTSTR);
    }
    // Recorded before the default handling, so a message sent from within DefWindowProc lands
    // after the one that caused it.
    gComposed.push_back(seen);
    return DefWindowProc(window, message, wParam, lParam);
}

class InputMethod : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before SDL starts its video part; the dummy driver needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ClearMessageQueue();
        ResetInputMethod();
        gComposed.clear();
        gTakeResults = true;
        window = CreateTopLevelWindow(&RecordComposed, nullptr, "ime", WS_CAPTION, 0);
        ASSERT_NE(window, 0u);
        // SDL events name their window by SDL's own id, not by the platform handle.
        sdlId = SDL_GetWindowID(GetSDLWindow(window));
    }
    void TearDown() override {
        DestroyTopLevelWindow(window);
        ClearMessageQueue();
        ResetInputMethod();
    }
    // Zero for window and range means no filter. Messages posted while another is dispatched are
    // picked up by the same loop.
    void Pump() {
        Message message;
        while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) DispatchMessage(&message);
    }
    // The cursor counts whole characters, not UTF-16 units or bytes. The event is zeroed and one
    // byte is held back from the copy, so the text stays terminated even when it is cut to fit.
    void Editing(const char* text, int32_t cursor) {
        SDL_Event event{};
        event.type = SDL_TEXTEDITING;
        event.edit.windowID = sdlId;
        std::strncpy(event.edit.text, text, sizeof event.edit.text - 1);
        event.edit.start = cursor;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void Committed(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = sdlId;
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    std::vector<uint32_t> Messages() const {
        std::vector<uint32_t> out;
        for (const Composed& s : gComposed) out.push_back(s.message);
        return out;
    }
    // Each WM_CHAR carries one byte of UTF-8, so joining them gives back the typed text.
    std::string CharacterBytes() const {
        std::string out;
        for (const Composed& s : gComposed)
            if (s.message == WM_CHAR) out.push_back(char(s.wParam));
        return out;
    }

    WindowHandle window = 0;
    uint32_t sdlId = 0;
};

TEST_F(InputMethod, EditingTextBecomesACompositionAndItsCommitTheResultDeliveredOnce) {
    // U+1F600 takes a surrogate pair: the cursor after it counts two units.
    Editing("\xF0\x9F\x98\x80" "a", 1);
    Editing("\xF0\x9F\x98\x80" "ab", 3);
    Committed("\xE4\xB8\xAD");
    Pump();
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION,
                                                 WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
    ASSERT_EQ(gComposed.size(), 5u);
    // Both composition messages read the string as it stands when they are handled.
    EXPECT_EQ(gComposed[2].composition, (std::u16string{0xD83D, 0xDE00, u'a', u'b'}));
    // Three characters in, four units out: two for the surrogate pair, one each for a and b.
    EXPECT_EQ(gComposed[2].cursor, 4);
    // Equality, not a bit test: the commit's message carries the result and no composition string
    // or cursor.
    EXPECT_EQ(gComposed[3].lParam, LParam(GCS_RESULTSTR));
    EXPECT_EQ(gComposed[3].result, u"\u4E2D");
    EXPECT_EQ(CharacterBytes(), "") << "the committed text is not typed as well";
    EXPECT_FALSE(ImmIsComposing());
}

// The one committed character has to arrive as its four UTF-8 bytes, one WM_CHAR each and in
// order.
TEST_F(InputMethod, AResultNobodyTakesArrivesAsTypedCharactersWholeCharactersIntact) {
    gTakeResults = false;
    Editing("x", 1);
    Committed("\xF0\x9F\x98\x80");
    Pump();
    EXPECT_EQ(CharacterBytes(), "\xF0\x9F\x98\x80");
}

TEST_F(InputMethod, WhileClosedEditingIsDroppedAndTextIsTyped) {
    Editing("ka", 2);
    Pump();
    ASSERT_TRUE(ImmIsComposing());
    const InputContext context = ImmGetContext(window);
    ASSERT_TRUE(ImmSetOpenStatus(context, false));
    EXPECT_FALSE(ImmGetOpenStatus(context));
    EXPECT_TRUE(SDL_IsTextInputActive()) << "closing keeps plain typing alive";
    Editing("kan", 3);
    Committed("k");
    Pump();
    // Closing ends the open composition, which accounts for the end message. The later "kan"
    // leaves no trace, and "k" comes as a plain character.
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION,
                                                 WM_CHAR}));
    EXPECT_EQ(CharacterBytes(), "k");
}

TEST_F(InputMethod, CancelEndsTheCompositionAndCandidateCallsReportNoLists) {
    Editing("ni", 2);
    Pump();
    const InputContext context = ImmGetContext(window);
    EXPECT_TRUE(ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
    EXPECT_FALSE(ImmNotifyIME(context, NI_OPENCANDIDATE, 0, 0));
    EXPECT_EQ(ImmGetCandidateListW(context, 0, nullptr, 0), 0u);
    EXPECT_FALSE(ImmSetCompositionStringW(context, SCS_SETSTR, u"x", 2, nullptr, 0));
    Pump();
    EXPECT_EQ(Messages().back(), WM_IME_ENDCOMPOSITION);
    EXPECT_FALSE(ImmIsComposing());
    // A handle that belongs to no window gets the null context, and the null context reads as
    // closed.
    EXPECT_EQ(ImmGetContext(window + 1000), 0u);
    EXPECT_FALSE(ImmGetOpenStatus(0));
}

TEST_F(InputMethod, ReadsCheckTheCallersBuffer) {
    Editing("abc", 0);
    Pump();
    const InputContext context = ImmGetContext(window);
    char16_t small[2];
    // "abc" needs 6 bytes and the buffer holds 4: the read fails instead of cutting the text.
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, small, sizeof small), IMM_ERROR_GENERAL);
    // A null buffer asks for the size only when the length is 0.
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 6), IMM_ERROR_GENERAL);
    // Prefilled with 9 so an entry left unwritten would show; there is one attribute byte per
    // UTF-16 unit, hence 3 for "abc".
    uint8_t attributes[3] = {9, 9, 9};
    ASSERT_EQ(ImmGetCompositionStringW(context, GCS_COMPATTR, attributes, 3), 3);
    EXPECT_EQ(attributes[2], ATTR_INPUT);
    EXPECT_EQ(ImmGetCompositionStringW(context, 0x4000, nullptr, 0), IMM_ERROR_NODATA);
}

}  // namespace
