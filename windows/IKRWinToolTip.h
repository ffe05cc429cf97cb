#pragma once
#include "framework/types/KRRect.h"
#include "windows/IKRWin.h"

#include <cstdint>

class cIKRFont;

// A tooltip request: what a control hands the tooltip manager, by address, as the first
// word of a show or update message sent through the message bus. The manager writes the
// tip number into it before the send returns; nothing else in it is kept after the send.
struct sKRWinToolTipRequest {
    uint32_t first = 1;          // not read by the tooltip system
    uint32_t options = 0;        // timing bits (kKRToolTipShowAtOnce...) and placement bits
    const char* text = nullptr;  // UTF-8; lines split at "\n"; may be null
    cKRRect anchor;              // the rectangle the tip points at, in root coordinates
    uint32_t textColor = 0;      // 0x00RRGGBB
    uint32_t backgroundColor = 0xffffe1;
    uint32_t frameColor = 0;
    uint32_t tipNumber = 0;      // written by the manager
};

// Timing bits of the options word.
enum : uint32_t {
    kKRToolTipShowAtOnce = 0x1,
    kKRToolTipShowAtOnceUnlessShown = 0x2,  // and no time-out
};

// Placement bits of the options word: where the tip stands against its anchor. The first
// bit set, in this order, wins; without any of bits 16-31 the tip is centred below.
enum : uint32_t {
    kKRToolTipAtAnchor = 0x10000,
    kKRToolTipLeftTop = 0x20000,
    kKRToolTipLeftCentre = 0x40000,
    kKRToolTipLeftBottom = 0x80000,
    kKRToolTipRightTop = 0x100000,
    kKRToolTipRightCentre = 0x200000,
    kKRToolTipRightBottom = 0x400000,
    kKRToolTipAboveLeft = 0x800000,
    kKRToolTipAboveCentre = 0x1000000,
    kKRToolTipAboveRight = 0x2000000,
    kKRToolTipBelowLeft = 0x4000000,
    kKRToolTipBelowCentre = 0x8000000,
    kKRToolTipBelowRight = 0x10000000,  // unless kKRToolTipBelowCentre is set too
};

// The tip's position (left, top) for a tip of that size against the anchor.
void KRToolTipPosition(uint32_t options, const cKRRect& anchor, int32_t width, int32_t height, int32_t* x,
                       int32_t* y);

// The shared tooltip window: measures its text, draws it into its own pixel buffer and
// places itself beside the anchor inside the root.
class cIKRWinToolTip : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x22c010cf;
    static constexpr uint32_t kWindowID = 0x82f0121d;
    static constexpr int32_t kBufferWidth = 256;
    static constexpr int32_t kBufferHeight = 64;

    // Window message kinds it understands.
    static constexpr uint32_t kMessageShow = 0xe2c7c838;
    static constexpr uint32_t kMessageHide = 0xe2c7c839;
    static constexpr uint32_t kMessageSetTextColor = 0xe2c7c83a;        // p1 0x00RRGGBB
    static constexpr uint32_t kMessageSetBackgroundColor = 0xe2c7c83b;  // p1 0x00RRGGBB
    static constexpr uint32_t kMessageSetFrameColor = 0xe2c7c83c;       // p1 0x00RRGGBB

    // Keeps the font (referenced) and the margins; lays out again when anything changed.
    virtual bool Setup(cIKRFont* font, uint8_t horizontalMargin, uint8_t verticalMargin) = 0;
    // Copies the request's text (cut to the buffer's width), anchor, placement and colours.
    virtual bool SetContent(const sKRWinToolTipRequest& request) = 0;
    // Measures, draws into the buffer and places the window; false without text, font or
    // buffer.
    virtual bool Layout() = 0;
    virtual cIKRWin* GetWin() = 0;
};

// The tooltip manager: takes show, update and hide requests from the message bus and
// shows one shared tooltip window under the root on its 750 ms timer.
class cIKRWinToolTipMgr : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x22c010cd;

    // Message-bus types.
    static constexpr uint32_t kMessageShowTip = 0x22c010d0;     // p1 the request's address
    static constexpr uint32_t kMessageUpdateTip = 0x22c010d1;   // p1 the request's address
    static constexpr uint32_t kMessageHideTipNumber = 0x22c010d2;  // p1 the tip number
    static constexpr uint32_t kMessageHideTip = 0x22c010d8;     // p1 the tip number (any tip for kAnyTip)
    static constexpr uint32_t kMessageForwardTextColor = 0x22c010d5;        // p1 tip, p2 colour
    static constexpr uint32_t kMessageForwardBackgroundColor = 0x22c010d6;  // p1 tip, p2 colour
    static constexpr uint32_t kMessageTimer = 0x533cca1e;
    static constexpr uint32_t kMessageTipShown = 0x22c010d3;    // posted, p1 the tip number
    static constexpr uint32_t kMessageTipHidden = 0x22c010d4;   // posted, p1 the tip number
    static constexpr uint32_t kAnyTip = 0xdeadbeef;
    static constexpr uint32_t kTimerPeriod = 750;  // milliseconds

    // Registers for the request types, puts the tooltip window under the root and starts
    // the timer. Without a window manager or root it does nothing and answers true.
    virtual bool Start(cIKRFont* font, uint8_t horizontalMargin, uint8_t verticalMargin) = 0;
    virtual bool Stop() = 0;
    virtual bool IsStarted() = 0;
};
