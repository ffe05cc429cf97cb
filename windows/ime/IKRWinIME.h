#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRFont;
class cIKRWin;

// The input method's records as listeners read them. Their address travels as p1 of the
// IME manager's message-server records; they stay valid while the manager lives and change
// only on the main thread.
struct sKRWinIMEComposition {
    const char16_t* text = nullptr;  // zero-terminated; null when empty
    // One per UTF-16 unit: 0 none, 1 input, 2 target converted, 3 converted.
    const uint8_t* attributes = nullptr;
    uint32_t length = 0;  // UTF-16 units
    uint32_t cursor = 0;  // UTF-16 units, at most length
    uint32_t language = 0;
};

struct sKRWinIMECandidates {
    const char16_t* const* strings = nullptr;  // count zero-terminated strings; null when empty
    uint32_t count = 0;
    uint32_t selection = 0;
    uint32_t language = 0;
};

// Attribute values of a composition unit.
enum : uint8_t {
    kKRWinIMEAttrNone = 0,
    kKRWinIMEAttrInput = 1,
    kKRWinIMEAttrTargetConverted = 2,
    kKRWinIMEAttrConverted = 3,
};

// Records the IME manager posts through the message server: {kind, record, p2, 0}.
enum : uint32_t {
    kKRWinIMECompositionStart = 0x2ac44c0e,    // p1 composition; p2 points to the value 1
    kKRWinIMECompositionEnd = 0x2ac44c11,      // p1 composition; p2 1 when a result was pending
    kKRWinIMECompositionChanged = 0x2ac44c14,  // p1 composition
    kKRWinIMECursorMoved = 0x2ac44c1a,         // p1 composition
    kKRWinIMEResultDelivered = 0x2ac44c1b,     // p1 composition
    kKRWinIMECandidatesOpen = 0x2ac44ed1,
    kKRWinIMECandidatesClose = 0x2ac44ed4,     // p1 candidates
    kKRWinIMECandidatesChanged = 0x2ac44ed8,   // p1 candidates
    kKRWinIMECandidatesChanged2 = 0x2ac44ef0,  // p1 candidates; handled as the one above
};

// Sent (not posted) by the IME service while the keyboard focus is on a window that takes
// no text: a listener that knows where text goes sets p1 non-zero and p2, p3 to the root
// position of a composition there.
inline constexpr uint32_t kKRWinIMEPositionQuery = 0x0be10a20;

// The IME manager: the system service that turns the input method's window messages into
// the records above and committed text into character input.
class cIKRWinIMEMgr : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2ac44ae7;
    static constexpr uint32_t kServiceID = 0x2ac45447;
    static constexpr int32_t kServicePriority = -999999;
    static constexpr uint32_t kCLSID = 0x2ac4516b;

    virtual sKRWinIMEComposition* GetComposition() = 0;
    virtual sKRWinIMECandidates* GetCandidates() = 0;
    virtual bool IsComposing() = 0;
    // Always true: the manager is there when it answers.
    virtual bool IsAvailable() = 0;
    // Operations on the input method of the device window; false without one.
    virtual bool IsOpen() = 0;
    virtual bool SetOpen(bool on) = 0;
    virtual bool CancelComposition(bool keep) = 0;
    virtual bool SetCompositionString(const char16_t* text, uint32_t count) = 0;
    virtual bool OpenCandidateList(bool on) = 0;
    virtual bool SelectCandidate(uint32_t index) = 0;
    // Hooks the device window's messages (on) or lets them go (off).
    virtual bool SetImeInput(bool on) = 0;
    // Where the composition shows (root coordinates): the system places what it draws of
    // its own next to it.
    virtual bool SetCompositionArea(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
};

// The composition window: a read-only single-line text edit over the caret of the focused
// text edit, showing the composition with underlined attribute runs.
class cIKRWinIMECompositionWin : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2ac44a90;
    static constexpr uint32_t kCLSID = 0x2ac45170;
    static constexpr uint32_t kWindowID = 0x0ac57ece;

    virtual cIKRWin* GetWin() = 0;
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual cIKRFont* GetFont() = 0;  // no reference added
    virtual bool SetFont(cIKRFont* font) = 0;
    virtual bool Reposition() = 0;
    virtual bool Recolor() = 0;
    virtual bool SetComposition(const sKRWinIMEComposition* record) = 0;
    virtual bool SetCompositionCursor(const sKRWinIMEComposition* record) = 0;
};

// The candidate window: a framed window holding a grid of numbered candidates.
class cIKRWinIMECandidateWin : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2ac44a93;
    static constexpr uint32_t kCLSID = 0x2ac45173;
    static constexpr uint32_t kWindowID = 0x0ac57ed7;
    static constexpr uint32_t kMaxShownRows = 9;

    virtual cIKRWin* GetWin() = 0;
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual cIKRFont* GetFont() = 0;  // no reference added
    virtual bool SetFont(cIKRFont* font) = 0;
    virtual bool SetCandidates(const sKRWinIMECandidates* record) = 0;
};

// The IME user-interface service: opens and closes the two windows on the manager's
// records and closes the input method while the focus is on a window that takes no text.
class cIKRWinIMEService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2ac44ae9;
    static constexpr uint32_t kServiceID = 0x2ac45449;
    static constexpr int32_t kServicePriority = -1000000;
    static constexpr uint32_t kCLSID = 0x2ac4516d;

    virtual bool IsCompositionWindowEnabled() = 0;
    virtual bool EnableCompositionWindow(bool on) = 0;
    virtual cIKRWinIMECompositionWin* GetCompositionWindow() = 0;  // no reference added
    virtual cIKRFont* GetCompositionFont() = 0;
    virtual bool SetCompositionFont(cIKRFont* font) = 0;
    virtual bool IsCandidateWindowEnabled() = 0;
    virtual bool EnableCandidateWindow(bool on) = 0;
    virtual cIKRWinIMECandidateWin* GetCandidateWindow() = 0;  // no reference added
    virtual cIKRFont* GetCandidateFont() = 0;
    virtual bool SetCandidateFont(cIKRFont* font) = 0;
};
