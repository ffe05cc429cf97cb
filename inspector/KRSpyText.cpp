/*
 * Turns windows and window messages into the inspector's display text, and reads the size field's
 * text back into numbers. Variable text is built through KRSpyFormat, while fixed names come from
 * two constant tables: an ordered list of interface ids the window is queried for, and an array
 * indexed by message kind. A message inside the named range first gets its name, which decides
 * whether it has a row at all, and only then its data text. Nothing is remembered between calls.
 */
#include "inspector/KRSpyText.h"

#include "framework/com/KRAutoRef.h"
#include "windows/IKRWin.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <utility>

std::string KRSpyFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up the argument list it is given, so it works on a copy and leaves
    // args for the writing pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // One byte more for the terminator vsnprintf writes, cut off again below. A zero or
        // negative length leaves the text empty.
        text.resize(size_t(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(size_t(length));
    }
    va_end(args);
    return text;
}

namespace {

struct sClassName {
    uint32_t iid;
    const char* name;
};

// Tried in this order: a control answers its own interface before the ones it shares.
constexpr std::array<sClassName, 30> kClassNames{{
    {0xc12cea13, "BMP"},        {0x8810, "Btn"},
    {0x88a0bbfa, "ColorPicker"}, {0x412ce496, "Combo"},
    {0x22c2eb1f, "CtrlMgr"},     {0x678d1e84, "Custom"},
    {0x5b79b460, "DebugMenuService"}, {0xc12e57e2, "Dlg"},
    {0x3aa52e64, "FileBrowser"}, {0xc2afa76f, "FlatRect"},
    {0xa13351b8, "Folders"},     {0x5386d516, "Gen"},
    {0x37c86704, "GenTitleBar"}, {0xdaa6b9be, "Grid"},
    {0x21335c59, "LineInput"},   {0x4132242b, "ListBox"},
    {0xa1336cc0, "OptGrp"},      {0xe303e5ae, "Outline"},
    {0x1aad4a4a, "PieMenu"},     {0x66e06f17, "PieMenuOwnerDraw"},
    {0x61325a2d, "Scrollbar"},   {0x21325207, "Slider"},
    {0x612ce0c3, "Spinner"},     {0x212cdc1f, "Text"},
    {0x231a1c57, "TextEdit"},    {0x032f0b3c, "TextTicker"},
    {0x22c010cd, "ToolTipMgr"},  {0x22c010cf, "ToolTip"},
    {0x3ae8bad2, "TreeView"},    {0x563517b0, "ProcResView"},
}};

constexpr size_t kCaptionBytes = 16;

// Maps a missing window or caption to an empty string, because a null pointer must not reach %s.
const char* CaptionOf(cIKRWin* window) {
    const char* caption = window ? window->GetCaption() : nullptr;
    return caption ? caption : "";
}

}  // namespace

const char* KRSpyClassName(cIKRWin* window) {
    if (!window) return "unknown";
    for (const sClassName& entry : kClassNames) {
        // A new reference for each entry, so an interface obtained in one round is released before
        // the next.
        cKRAutoRef<cIKRUnknown> face;
        if (window->QueryInterface(entry.iid, face.ReceiveVoid()) && face) return entry.name;
    }
    return "unknown";
}

std::string KRSpyQuotedCaption(cIKRWin* window) {
    return KRSpyFormat("\"%-.*s\"", int(kCaptionBytes), CaptionOf(window));
}

// Profiling takes precedence over addresses when both are set. The id forms call GetId, so they
// need a window that is not null.
std::string KRSpyTreeLine(cIKRWin* window, const sKRSpyLineMode& mode) {
    const char* name = KRSpyClassName(window);
    std::string line;
    if (mode.profiling)
        line = KRSpyFormat("%u(%u) %.3fms %08x [%s] ", mode.paints, mode.visiblePaints, mode.lastPaintMs,
                           window->GetId(), name);
    else if (mode.showAddresses)
        line = KRSpyFormat("%p [%s] ", static_cast<void*>(window), name);
    else
        line = KRSpyFormat("%08x [%s] ", window->GetId(), name);
    return line + KRSpyQuotedCaption(window);
}

std::string KRSpyStatusLine(const char* label, cIKRWin* window) {
    if (!window) return KRSpyFormat("%s: none", label);
    return KRSpyFormat("%s: %p (ID:%08x) [%s] ", label, static_cast<void*>(window), window->GetId(),
                       KRSpyClassName(window)) +
           KRSpyQuotedCaption(window);
}

std::string KRSpyCacheLine(uint32_t count, uint64_t bytes) {
    // Adding 1023 before the shift rounds up: 1024 bytes give 1K, 1025 give 2048 >> 10 = 2K.
    return KRSpyFormat("%u caches (%lluK)", count, static_cast<unsigned long long>((bytes + 1023) >> 10));
}

namespace {

// The window system's message kinds the view names (1-25).
constexpr uint32_t kFirstNamedKind = 1;
constexpr uint32_t kLastNamedKind = 25;

const char* TypeName(uint32_t kind) {
    // Indexed directly by kind, so the order is fixed. The null entries 0, 13, 21 and 22 keep the
    // later names in place.
    static constexpr std::array<const char*, kLastNamedKind + 1> kNames{
        nullptr,       "ChildDelete", "ChildRemove", "Command",      "Character",    "KeyDown",      "KeyUp",
        "MouseDownL",  "MouseDownR",  "MouseDownM",  "MouseUpL",     "MouseUpR",     "MouseUpM",     nullptr,
        "MouseWheel",  "DlgEnd",      "KillFocus",   "SetFocus",     "CaptureChanged", "MouseEnter", "MouseExit",
        nullptr,       nullptr,       "WinMoving",   "WinMoveStart", "WinMoveEnd"};
    return kind < kNames.size() ? kNames[kind] : nullptr;
}

// The %x and %d conversions read 32-bit arguments, so a pointer-sized word is cut down before it
// is passed on.
uint32_t Low32(uintptr_t word) { return static_cast<uint32_t>(word); }
void* Address(uintptr_t word) { return reinterpret_cast<void*>(word); }

std::string DataOf(const cKRWinMessage& m) {
    switch (m.type) {
        case 3: return KRSpyFormat("%08x, %08x, %08x", Low32(m.param1), Low32(m.param2), Low32(m.param3));
        case 4: {
            const uint32_t character = Low32(m.param1);
            // Characters outside printable ASCII show as '?', with the code still readable beside
            // it: 13 gives '?' (d), 65 gives 'A' (41).
            const int shown = character >= 0x20 && character < 0x7f ? int(character) : '?';
            return KRSpyFormat("char = '%c' (%x), srcWin = %p", shown, character, Address(m.param2));
        }
        case 5:
        case 6:
            return KRSpyFormat("key = %x, mod = %x, srcWin = %p", Low32(m.param1), Low32(m.param2),
                               Address(m.param3));
        case 7: case 8: case 9: case 10: case 11: case 12:
            return KRSpyFormat("%d, %d", KRWinMouseX(m), KRWinMouseY(m));
        case 14:
            return KRSpyFormat("%d, %d, mods=%x, zDelta=%d", KRWinMouseX(m), KRWinMouseY(m), KRWinMouseModifiers(m),
                               KRWinMouseWheel(m));
        case 15: return KRSpyFormat("child=%p, code=%d", Address(m.param1), int32_t(Low32(m.param2)));
        case 16: return KRSpyFormat("lostTo = %p", Address(m.param1));
        case 17: return KRSpyFormat("gainedFrom = %p", Address(m.param1));
        case 18: return KRSpyFormat("lostTo = %p", Address(m.param2));
        // Named kinds without a case, such as ChildDelete or MouseEnter, still get a row, with
        // empty data.
        default: return {};
    }
}

}  // namespace

bool KRSpyDescribeMessage(const cKRWinMessage& message, std::string* type, std::string* data) {
    // Kinds outside 1 to 25 are shown as raw hex words; only an unnamed kind inside the range
    // returns false, leaving both strings untouched.
    if (message.type < kFirstNamedKind || message.type > kLastNamedKind) {
        *type = KRSpyFormat("%08x", message.type);
        *data = KRSpyFormat("%08x, %08x, %08x", Low32(message.param1), Low32(message.param2), Low32(message.param3));
        return true;
    }
    const char* name = TypeName(message.type);
    if (!name) return false;
    *type = name;
    *data = DataOf(message);
    return true;
}

namespace {

void SkipBlanks(const char*& at) {
    while (*at == ' ' || *at == '\t') ++at;
}

bool ReadNumber(const char*& at, uint32_t* out) {
    if (*at < '0' || *at > '9') return false;
    uint64_t value = 0;
    while (*at >= '0' && *at <= '9') {
        value = value * 10 + uint64_t(*at - '0');
        // Checked after each digit, so value is at most 16384 before the next multiplication and a
        // long digit string cannot overflow.
        if (value > kKRSpyMaxSide) return false;
        ++at;
    }
    *out = uint32_t(value);
    return true;
}

}  // namespace

// Writes the results only after both numbers are read, so a failure leaves the caller's values
// alone. "640 , 480 px" gives 640 and 480; "-5,10" fails at the sign, and zero is accepted.
bool KRSpyParseSize(const char* text, uint32_t* width, uint32_t* height) {
    if (!text) return false;
    const char* at = text;
    uint32_t w = 0, h = 0;
    SkipBlanks(at);
    if (!ReadNumber(at, &w)) return false;
    SkipBlanks(at);
    // At the end of the text this steps past the terminator but returns at once, so nothing beyond
    // it is read.
    if (*at++ != ',') return false;
    SkipBlanks(at);
    if (!ReadNumber(at, &h)) return false;
    *width = w;
    *height = h;
    return true;
}
