#pragma once
#include "platform/MessageQueue.h"
#include "platform/Window.h"

#include <cstdint>

// The input method over SDL, spoken to as the Win32 input-method calls. SDL's text editing
// becomes the IME messages: the first non-empty editing text starts a composition
// (WM_IME_STARTCOMPOSITION), every editing text is a composition change (WM_IME_COMPOSITION
// with the string, its attributes and the cursor), empty editing text ends it
// (WM_IME_ENDCOMPOSITION), and text that SDL commits while a composition is open is its
// result string (WM_IME_COMPOSITION with the result, then the end), delivered once.
//
// SDL reports no attributes (every unit reads as input), no candidate lists and cannot set
// the composition string. Closing the input method never stops SDL's text input, on which
// plain typing depends: while closed, editing events are dropped and committed text comes
// as typed characters. There is one input context per process, as SDL has one input
// method; a context handle is the window's handle. Main thread only.
namespace platform {

using InputContext = uintptr_t;

// Message numbers.
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t WM_IME_NOTIFY = 0x0282;
constexpr uint32_t WM_IME_CONTROL = 0x0283;
constexpr uint32_t WM_IME_COMPOSITIONFULL = 0x0284;
constexpr uint32_t WM_IME_SELECT = 0x0285;
constexpr uint32_t WM_IME_CHAR = 0x0286;
constexpr uint32_t WM_IME_KEYDOWN = 0x0290;
constexpr uint32_t WM_IME_KEYUP = 0x0291;

// What a composition message carries (lParam) and what ImmGetCompositionStringW reads.
constexpr uint32_t GCS_COMPREADSTR = 0x0001;
constexpr uint32_t GCS_COMPSTR = 0x0008;
constexpr uint32_t GCS_COMPATTR = 0x0010;
constexpr uint32_t GCS_CURSORPOS = 0x0080;
constexpr uint32_t GCS_RESULTSTR = 0x0800;
constexpr uint32_t SCS_SETSTR = GCS_COMPREADSTR | GCS_COMPSTR;
constexpr int32_t IMM_ERROR_NODATA = -1;
constexpr int32_t IMM_ERROR_GENERAL = -2;

// Attribute bytes of a composition string.
constexpr uint8_t ATTR_INPUT = 0;
constexpr uint8_t ATTR_TARGET_CONVERTED = 1;
constexpr uint8_t ATTR_CONVERTED = 2;
constexpr uint8_t ATTR_TARGET_NOTCONVERTED = 3;
constexpr uint8_t ATTR_INPUT_ERROR = 4;

// WM_IME_NOTIFY commands (wParam).
constexpr uint32_t IMN_CHANGECANDIDATE = 0x0003;
constexpr uint32_t IMN_CLOSECANDIDATE = 0x0004;
constexpr uint32_t IMN_OPENCANDIDATE = 0x0005;

// ImmNotifyIME actions and values.
constexpr uint32_t NI_OPENCANDIDATE = 0x0010;
constexpr uint32_t NI_CLOSECANDIDATE = 0x0011;
constexpr uint32_t NI_SELECTCANDIDATESTR = 0x0012;
constexpr uint32_t NI_COMPOSITIONSTR = 0x0015;
constexpr uint32_t CPS_COMPLETE = 0x0001;
constexpr uint32_t CPS_CANCEL = 0x0004;

// WM_IME_SETCONTEXT's lParam: the system draws its own composition window.
constexpr uint32_t ISC_SHOWUICOMPOSITIONWINDOW = 0x80000000u;

// A candidate list as ImmGetCandidateListW fills it: the header, then `count` offsets
// (from the list's start) of zero-terminated UTF-16 strings.
constexpr uint32_t IME_CAND_CODE = 2;
struct CandidateListHeader {
    uint32_t size;  // bytes of the whole list
    uint32_t style;
    uint32_t count;
    uint32_t selection;
    uint32_t pageStart;
    uint32_t pageSize;
    uint32_t offsets[1];
};

// The window's input context; 0 for a window handle that does not exist.
InputContext ImmGetContext(WindowHandle window);
bool ImmReleaseContext(WindowHandle window, InputContext context);
bool ImmGetOpenStatus(InputContext context);
// Closing ends an open composition (WM_IME_ENDCOMPOSITION) and lets SDL's text through as
// typed characters.
bool ImmSetOpenStatus(InputContext context, bool open);
// NI_COMPOSITIONSTR with CPS_CANCEL drops the composition (SDL's input method is reset);
// the candidate actions answer false: SDL has no candidate lists.
bool ImmNotifyIME(InputContext context, uint32_t action, uint32_t index, uint32_t value);
// SDL cannot set the composition string: false.
bool ImmSetCompositionStringW(InputContext context, uint32_t index, const void* composition, uint32_t compositionBytes,
                              const void* reading, uint32_t readingBytes);
// GCS_COMPSTR and GCS_RESULTSTR answer bytes of UTF-16, GCS_COMPATTR one byte per unit
// (the bytes needed when bytes is 0; IMM_ERROR_GENERAL when the buffer is too small),
// GCS_CURSORPOS the cursor in units. Reading the whole result string consumes it.
int32_t ImmGetCompositionStringW(InputContext context, uint32_t index, void* buffer, uint32_t bytes);
// SDL has no candidate lists: 0.
uint32_t ImmGetCandidateListW(InputContext context, uint32_t index, void* list, uint32_t bytes);
// Where the composition is shown (client coordinates): the system's own candidate list
// opens next to it (SDL_SetTextInputRect).
bool ImmSetCompositionRect(InputContext context, const Rect& rect);
Rect ImmGetCompositionRect(InputContext context);

// The default handling of the IME messages: a result string nobody took becomes typed
// characters (WM_CHAR per UTF-8 byte); WM_IME_SETCONTEXT keeps its show flags (so
// ISC_SHOWUICOMPOSITIONWINDOW says whether the system would draw the composition itself).
LResult DefWindowProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
// The show flags the last WM_IME_SETCONTEXT left with the default handling.
uint32_t ImmGetShowFlags();

// Whether a composition is open, as the messages posted so far say.
bool ImmIsComposing();
// Forgets every composition and result and opens the input method (tests start clean).
void ResetInputMethod();

// Fed by the event translation: editing text (UTF-8, cursor in characters) and committed
// text. TakeCommittedText answers false when the text is typed text (no composition open
// or the input method closed).
void TranslateEditingText(WindowHandle window, const char* utf8, int32_t cursor);
bool TakeCommittedText(WindowHandle window, const char* utf8);

}  // namespace platform
