#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRWin;
class cITovBuffer;
class cIKRWinMessageHandler;

// The framed window: a frame of configurable edges with an optional background image, an
// optional title bar with close, go-back and minimise/maximise buttons, an optional side bar,
// moving and sizing by the mouse, Escape / Alt+F4 closing and a client rectangle inside the
// frame. One attached handler sees its messages and frame events first.
class cIKRWinGen : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5386d516;

    // Style bits.
    static constexpr uint32_t kStyleMoveable = 0x1;
    static constexpr uint32_t kStyleSizeable = 0x2;
    static constexpr uint32_t kStyleDefaultKeys = 0x4;
    static constexpr uint32_t kStyleCloseVisible = 0x10;
    static constexpr uint32_t kStyleGoBackVisible = 0x20;
    static constexpr uint32_t kStyleMinMaxVisible = 0x40;
    static constexpr uint32_t kStyleCloseDisabled = 0x100;
    static constexpr uint32_t kStyleGoBackDisabled = 0x200;
    static constexpr uint32_t kStyleMinMaxDisabled = 0x400;
    static constexpr uint32_t kStyleNoTitleBar = 0x1000;
    static constexpr uint32_t kStyleNoFill = 0x2000;
    static constexpr uint32_t kStyleNoOutline = 0x4000;
    static constexpr uint32_t kStyleNoPaint = 0x8000;
    static constexpr uint32_t kStyleSideBar = 0x10000;
    static constexpr uint32_t kDefaultStyle = kStyleMoveable | kStyleDefaultKeys | kStyleCloseVisible;

    // Fixed child ids.
    static constexpr uint32_t kTitleBarID = 0x42b7c351;
    static constexpr uint32_t kSideBarID = 0x42b7c352;
    static constexpr uint32_t kCloseButtonID = 0x42b7c353;
    static constexpr uint32_t kMinMaxButtonID = 0x42b7c354;
    static constexpr uint32_t kGoBackButtonID = 0x42b7c355;
    // A button of a layout's own with this id also closes the window.
    static constexpr uint32_t kCloseCommandID = 0x42b7c356;
    // The Command id (p1) of an activated button.
    static constexpr uint32_t kButtonActivated = 0x287259f6;

    // Frame parts (hit codes).
    enum eFramePart : int32_t {
        kPartNone = 0,
        kPartMove = 1,
        kPartLeft = 2,
        kPartRight = 3,
        kPartTop = 4,
        kPartBottom = 5,
        kPartTopLeft = 6,
        kPartTopRight = 7,
        kPartBottomLeft = 8,
        kPartBottomRight = 9,
    };

    // How the background image is drawn.
    enum eBltType : int32_t {
        kBltTiled = 0,
        kBltCopied = 1,
        kBltNinePart = 2,
    };

    // Frame events delivered to the handler (p1, p2 as noted; addresses are pointer-sized).
    static constexpr uint32_t kMessagePaintBackground = 0xa2bf8acd;  // p1 the drawing rectangle
    static constexpr uint32_t kMessagePaintForeground = 0xa2bf8ace;  // p1 the drawing rectangle
    static constexpr uint32_t kMessagePaintDone = 0xa2bf8acf;        // p1 the drawing rectangle
    static constexpr uint32_t kMessageInit = 0xa2bf8ad0;
    static constexpr uint32_t kMessageShutdown = 0xa2bf8ad1;
    static constexpr uint32_t kMessageSizeLimits = 0xa2bf8ad2;  // p1 sKRWinGenLimits, p2 proposed client rect
    static constexpr uint32_t kMessageSized = 0xa2bf8ad3;       // p1 the client rect, p2 the area
    static constexpr uint32_t kMessageHitTest = 0xa2bf8ad4;     // p1 x << 16 | y & 0xffff, p2 a result byte
    static constexpr uint32_t kMessageAttached = 0xa2bf8ad5;
    static constexpr uint32_t kMessageDetached = 0xa2bf8ad6;
    static constexpr uint32_t kMessageCheckSize = 0xa2bf8ad8;  // p1 0 to a handler, the window id to the window

    virtual cIKRWin* GetWindow() = 0;
    virtual uint32_t GetClassId() = 0;
    virtual bool IsStyle(uint32_t mask) = 0;
    virtual bool SetStyle(uint32_t mask, bool on) = 0;
    virtual bool SetHandler(cIKRWinMessageHandler* handler) = 0;
    // No reference added.
    virtual cIKRWinMessageHandler* GetHandler() = 0;
    virtual bool QueryHandler(uint32_t iid, void** out) = 0;
    virtual bool GetClientRect(cKRRect* out) = 0;
    // Sizes the window so that its client rectangle has the rectangle's size.
    virtual bool SetClientRect(const cKRRect* rect) = 0;
    virtual bool SetImage(cITovBuffer* image) = 0;
    virtual bool SetImageBlt(int32_t bltType, cITovBuffer* image) = 0;
    // With a reference.
    virtual bool GetImage(cITovBuffer** out) = 0;
    virtual bool GetImageBlt(int32_t* bltType, cITovBuffer** image) = 0;
    virtual bool SetBltType(int32_t bltType) = 0;
    virtual bool GetBltType(int32_t* out) = 0;
    // Named objects attached to the window; null removes the entry.
    virtual bool SetObject(uint32_t id, cIKRUnknown* object) = 0;
    virtual bool SetUserData(uint32_t value) = 0;
    virtual bool SetUserDataAt(uint32_t index, uint32_t value) = 0;
    virtual bool GetObject(uint32_t id, uint32_t iid, void** out) = 0;
    virtual uint32_t GetUserData() = 0;
    virtual bool GetUserDataAt(uint32_t index, uint32_t* out) = 0;
    virtual bool RemoveObject(uint32_t id) = 0;
    virtual bool SetEdges4(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual bool SetEdges(int32_t x, int32_t y) = 0;
    virtual bool GetEdges4(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = 0;
    virtual bool GetEdges(int32_t* x, int32_t* y) = 0;
    // A flat-rectangle child; false when the id is taken or the child cannot be made or added.
    virtual bool AddBar(uint32_t id, int32_t layoutMode, uint32_t style, const cKRRect* rect) = 0;
    virtual bool AddDivider(uint32_t id, int32_t y) = 0;
    // Destroys the child with the id; false when there is none.
    virtual bool RemoveChildById(uint32_t id) = 0;
};

// The size limits a handler fills in for kMessageSizeLimits.
struct sKRWinGenLimits {
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = INT32_MAX;
    int32_t maxHeight = INT32_MAX;
};
