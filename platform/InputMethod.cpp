/*
 * Turns SDL's editing and committed text into queued IME messages and answers the Imm calls from
 * one state shared by the process. TranslateEditingText starts or updates a composition;
 * TakeCommittedText adds to the result and closes it. A window handling the messages reads the
 * strings with ImmGetCompositionStringW, and a result it leaves unread is turned into typed
 * characters by DefWindowProc. Each new editing text replaces the composition, while the result
 * accumulates until it is consumed.
 */
#include "platform/InputMethod.h"

#include "platform/UnicodeText.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace platform {
namespace {

// Messages are read when they are handled, after the events that followed them were
// translated: the composition string stays as the last editing text left it until the next
// one, so that every composition message queued before a commit still reads it.
struct InputMethodState {
    bool open = true;
    // Set when the start message is posted and cleared when the end message is, which keeps the
    // two paired.
    bool composing = false;
    std::u16string composition;
    // Counted in UTF-16 units, whereas SDL's cursor arrives in characters.
    uint32_t cursor = 0;
    // Committed text whose result message waits in the queue; more committed text joins it.
    std::u16string result;
    uint32_t showFlags = 0;
    Rect rect;
};

InputMethodState& State() {
    static InputMethodState state;
    return state;
}

constexpr char16_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence; malformed bytes read as U+FFFD one byte at a time.
char32_t DecodeUTF8(const unsigned char* text, size_t length, size_t* used) {
    const unsigned char lead = text[0];
    // The leading one bits give the length: 0xE2 >> 4 is 14, so three bytes. A continuation byte
    // or a lead from 0xF8 up matches none and gives 0.
    size_t count = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    *used = 1;
    // On this and the later rejections used stays 1, so the caller always advances and tries again
    // at the next byte.
    if (count == 0 || count > length) return kReplacement;
    // The mask strips the length bits: E2 82 AC keeps 0x2 of its lead, then grows to 0x82 and
    // 0x20AC.
    char32_t value = count == 1 ? lead : lead & (0x7F >> count);
    for (size_t i = 1; i < count; ++i) {
        if ((text[i] & 0xC0) != 0x80) return kReplacement;
        value = (value << 6) | (text[i] & 0x3F);
    }
    // Indexed by sequence length, this rejects overlong forms: C0 80 decodes to 0, below the 0x80
    // that two bytes must reach.
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[count] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
    *used = count;
    return value;
}

void AppendUTF16(std::u16string& out, char32_t value) {
    if (value < 0x10000) {
        out.push_back(char16_t(value));
        return;
    }
    // U+1F600 leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
    value -= 0x10000;
    out.push_back(char16_t(0xD800 + (value >> 10)));
    out.push_back(char16_t(0xDC00 + (value & 0x3FF)));
}

// The UTF-16 form of UTF-8 text; cursorUnits receives the units of the first
// cursorCharacters characters (clamped to the text).
std::u16string ToUTF16(const char* utf8, int32_t cursorCharacters, uint32_t* cursorUnits) {
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    const size_t length = std::strlen(reinterpret_cast<const char*>(bytes));
    int32_t characters = 0;
    if (cursorUnits) *cursorUnits = 0;
    for (size_t at = 0; at < length;) {
        size_t used = 1;
        AppendUTF16(out, DecodeUTF8(bytes + at, length - at, &used));
        at += used;
        // The cursor follows the output until enough characters have passed. An emoji outside the
        // 16-bit range before the cursor makes position 1 become 2 units; zero or a negative
        // cursor leaves 0.
        if (cursorUnits && ++characters <= cursorCharacters) *cursorUnits = uint32_t(out.size());
    }
    return out;
}


bool IsContext(InputContext context) { return context != 0 && IsWindowHandle(context); }

// Copies what is asked into the caller's buffer: the size alone when bytes is 0.
int32_t CopyOut(const void* data, size_t size, void* buffer, uint32_t bytes) {
    // The size is returned as int32_t, where negative values mean errors.
    if (size > size_t(INT32_MAX)) return IMM_ERROR_GENERAL;
    if (bytes == 0) return int32_t(size);
    // A short buffer receives nothing, never a cut string.
    if (!buffer || bytes < size) return IMM_ERROR_GENERAL;
    if (size) std::memcpy(buffer, data, size);
    return int32_t(size);
}

void EndComposition(WindowHandle window) {
    InputMethodState& state = State();
    // Without an open composition nothing is posted, so callers may call this freely. The
    // composition text is left in place for messages still queued.
    if (!state.composing) return;
    state.composing = false;
    PostMessage(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

}  // namespace

InputContext ImmGetContext(WindowHandle window) { return IsWindowHandle(window) ? window : 0; }

bool ImmReleaseContext(WindowHandle window, InputContext context) { return IsContext(context) && window == context; }

bool ImmGetOpenStatus(InputContext context) { return IsContext(context) && State().open; }

bool ImmSetOpenStatus(InputContext context, bool open) {
    if (!IsContext(context)) return false;
    // The end must be posted here, because editing text that arrives while closed is dropped and
    // could no longer end the composition.
    if (!open) EndComposition(context);
    State().open = open;
    return true;
}

bool ImmNotifyIME(InputContext context, uint32_t action, uint32_t index, uint32_t value) {
    if (!IsContext(context)) return false;
    if (action != NI_COMPOSITIONSTR || index != CPS_CANCEL) return false;
    EndComposition(context);
    // SDL resets its input method when text input restarts; text input itself stays on.
    if (SDL_IsTextInputActive()) {
        SDL_StopTextInput();
        SDL_StartTextInput();
    }
    return true;
}

bool ImmSetCompositionStringW(InputContext, uint32_t, const void*, uint32_t, const void*, uint32_t) { return false; }

int32_t ImmGetCompositionStringW(InputContext context, uint32_t index, void* buffer, uint32_t bytes) {
    if (!IsContext(context)) return IMM_ERROR_GENERAL;
    InputMethodState& state = State();
    switch (index) {
        case GCS_COMPSTR:
            return CopyOut(state.composition.data(), state.composition.size() * sizeof(char16_t), buffer, bytes);
        case GCS_COMPATTR: {
            const std::string attributes(state.composition.size(), char(ATTR_INPUT));
            return CopyOut(attributes.data(), attributes.size(), buffer, bytes);
        }
        case GCS_CURSORPOS: return int32_t(state.cursor);
        case GCS_RESULTSTR: {
            const int32_t copied = CopyOut(state.result.data(), state.result.size() * sizeof(char16_t), buffer, bytes);
            // A size query or a failed copy keeps the result, so the usual pair of calls, size
            // first and then data, works.
            if (bytes != 0 && copied >= 0) state.result.clear();
            return copied;
        }
        default: return IMM_ERROR_NODATA;
    }
}

uint32_t ImmGetCandidateListW(InputContext, uint32_t, void*, uint32_t) { return 0; }

bool ImmSetCompositionRect(InputContext context, const Rect& rect) {
    if (!IsContext(context)) return false;
    State().rect = rect;
    // SDL takes a width and height, not edges: left 10 and right 110 become a width of 100.
    SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    SDL_SetTextInputRect(&area);
    return true;
}

Rect ImmGetCompositionRect(InputContext) { return State().rect; }

LResult DefWindowProc(WindowHandle window, uint32_t message, WParam, LParam lParam) {
    switch (message) {
        case WM_IME_SETCONTEXT: State().showFlags = uint32_t(uintptr_t(lParam)); return 0;
        case WM_IME_COMPOSITION: {
            // A window that already read the result left it empty, so its text is not typed a
            // second time.
            if (!(uint32_t(lParam) & GCS_RESULTSTR) || State().result.empty()) return 0;
            const std::string text = UTF16ToUTF8(State().result);
            State().result.clear();
            // The cast through uint8_t keeps bytes from 0x80 up positive: 0xE2 arrives as 226 even
            // where char is signed.
            for (char byte : text) PostMessage(window, WM_CHAR, WParam(uint8_t(byte)), 1);
            return 0;
        }
        default: return 0;
    }
}

uint32_t ImmGetShowFlags() { return State().showFlags; }

bool ImmIsComposing() { return State().composing; }

void ResetInputMethod() { State() = InputMethodState{}; }

void TranslateEditingText(WindowHandle window, const char* utf8, int32_t cursor) {
    InputMethodState& state = State();
    if (!state.open || !window) return;
    if (!utf8 || !*utf8) {
        EndComposition(window);
        return;
    }
    if (!state.composing) {
        state.composing = true;
        // Posted ahead of the first change message, so the window sees the start before any text.
        PostMessage(window, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    state.composition = ToUTF16(utf8, cursor, &state.cursor);
    PostMessage(window, WM_IME_COMPOSITION, 0, LParam(GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS));
}

bool TakeCommittedText(WindowHandle window, const char* utf8) {
    InputMethodState& state = State();
    if (!state.open || !state.composing || !window) return false;
    // A result still unread already has its message in the queue. If "ab" waits when "c" is
    // committed, one message delivers "abc".
    const bool waiting = !state.result.empty();
    state.result += ToUTF16(utf8, 0, nullptr);
    if (!waiting) PostMessage(window, WM_IME_COMPOSITION, 0, LParam(GCS_RESULTSTR));
    state.composing = false;
    // Follows the result message in the queue, so the window gets the text before the composition
    // ends.
    PostMessage(window, WM_IME_ENDCOMPOSITION, 0, 0);
    return true;
}

}  // namespace platform
