#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRWin;
class cIKRFont;
class cITovBuffer;
class cIKRWinPieMenu;

// Takes over measuring and drawing of a pie menu's items and centre. Each operation that
// answers false leaves the work to the menu's own measuring or drawing. Rectangles are in
// the menu's coordinates; colours are device colours.
class cIKRWinPieMenuOwnerDraw : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x66e06f17;

    virtual bool MeasureItem(cIKRWinPieMenu* menu, int32_t index, const char* item, cKRRect* out) = 0;
    virtual bool MeasureCenter(cIKRWinPieMenu* menu, const char* caption, cKRRect* out) = 0;
    virtual bool DrawItem(cIKRWinPieMenu* menu, int32_t index, const char* text, int32_t x, int32_t y, int32_t width,
                          int32_t height, uint32_t itemColor, uint32_t fillColor) = 0;
    virtual void GetItemTextOffset(cIKRWinPieMenu* menu, int32_t index, const char* item, int32_t* dx, int32_t* dy) = 0;
    virtual void AfterDrawItem(cIKRWinPieMenu* menu, int32_t index, const char* text, int32_t x, int32_t y,
                               int32_t width, int32_t height, uint32_t itemColor, uint32_t fillColor) = 0;
    virtual bool DrawCenter(cIKRWinPieMenu* menu, const char* caption, int32_t x, int32_t y, int32_t width,
                            int32_t height, uint32_t pressedColor, uint32_t fillColor) = 0;
    virtual void GetCenterTextOffset(cIKRWinPieMenu* menu, const char* caption, int32_t* dx, int32_t* dy) = 0;
    virtual void AfterDrawCenter(cIKRWinPieMenu* menu, const char* caption, int32_t x, int32_t y, int32_t width,
                                 int32_t height, uint32_t pressedColor, uint32_t fillColor) = 0;
};

// A radial pop-up menu: a centre with items around it in compass directions (item 0 in the
// rotation's direction, the others clockwise), further items stacked above and below. The
// user points and releases, or clicks once to arm it and again to choose. Notifications
// are Command messages to the notify target, p2 the menu window unless said otherwise.
class cIKRWinPieMenu : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1aad4a4a;
    static constexpr uint32_t kCLSID = 0x86cb8b28;
    static constexpr uint32_t kMessageTrack = 0x1aad67d4;           // after every tracked move
    static constexpr uint32_t kMessageCurrentChanged = 0x1aad67d5;  // every Select
    static constexpr uint32_t kMessageChosen = 0x1aad67d6;          // a commit with an item
    static constexpr uint32_t kMessageDismissed = 0x1aad67d7;       // without one; p2 27 after Escape
    static constexpr uint32_t kMessageChar = 0x1aad67d8;            // p2 the character
    static constexpr uint32_t kMessageKey = 0x1aad67d9;             // p2 the key (not Escape)

    virtual cIKRWin* GetWindow() = 0;
    virtual float GetPi() = 0;
    virtual void RemoveAllItems() = 0;
    // A text item, or an item shown by its own window (referenced) when window is given.
    virtual bool AddItem(const char* text, cIKRWin* window) = 0;
    // Clamps the index (-1 stays -1) and makes it current; a commit chooses or dismisses.
    virtual bool Select(int32_t index, bool commit) = 0;
    virtual int32_t GetCurrentItem() = 0;
    virtual bool Layout() = 0;
    // Layout, then moves the window so that the centre lies on the position (no clamping).
    virtual bool Reposition() = 0;
    virtual int32_t GetItemCount() = 0;
    // The item at a point of the window, or -1.
    virtual int32_t HitTest(int32_t x, int32_t y) = 0;
    virtual void EnableItem(int32_t index, bool enabled) = 0;
    virtual float GetDistance() = 0;
    virtual float GetAngle() = 0;
    virtual int32_t GetInnerRadius() = 0;
    virtual void SetInnerRadius(int32_t radius) = 0;
    virtual uint32_t GetOuterRadius() = 0;
    virtual void SetOuterRadius(uint32_t radius) = 0;
    virtual int32_t GetCancelOutside() = 0;
    virtual void SetCancelOutside(int32_t cancel) = 0;
    virtual bool IsShown() = 0;
    virtual int32_t GetLeft() = 0;
    virtual int32_t GetTop() = 0;
    virtual int32_t GetPositionX() = 0;
    virtual int32_t GetPositionY() = 0;
    virtual int32_t GetOriginX() = 0;
    virtual int32_t GetOriginY() = 0;
    virtual int32_t GetCurrentItemCenterX() = 0;
    virtual int32_t GetCurrentItemCenterY() = 0;
    virtual void SetCaption(const char* caption) = 0;
    virtual const char* GetCaption() = 0;
    virtual void SetCenterImage(cITovBuffer* image) = 0;
    virtual void SetFont(cIKRFont* font) = 0;
    virtual cIKRFont* GetFont() = 0;
    virtual void SetNormalColor(uint8_t red, uint8_t green, uint8_t blue) = 0;
    virtual void SetNormalDeviceColor(uint32_t color) = 0;
    virtual void SetCurrentColor(uint8_t red, uint8_t green, uint8_t blue) = 0;
    virtual void SetCurrentDeviceColor(uint32_t color) = 0;
    virtual void SetPressedColor(uint8_t red, uint8_t green, uint8_t blue) = 0;
    virtual void SetPressedDeviceColor(uint32_t color) = 0;
    virtual void SetRotation(int32_t rotation) = 0;
    virtual void SetMargin(int32_t margin) = 0;
    virtual void SetSelectOnPress(int32_t selectOnPress) = 0;
    // Show, run modally, close: answers the value that ended the run.
    virtual int32_t Popup(int32_t x, int32_t y, bool armed, int32_t closeMode) = 0;
    // Opens the menu at the point of the parent and takes the mouse capture.
    virtual void Show(int32_t x, int32_t y, bool armed, int32_t closeMode) = 0;
    virtual int32_t RunModal() = 0;
    virtual void CloseIfOpen() = 0;
    virtual void Open(int32_t x, int32_t y, bool armed, int32_t closeMode) = 0;
    // Takes the item windows off the parent; the menu window stays as it is.
    virtual void Close() = 0;
    virtual void SetItemDistances(int32_t axis, int32_t diagonal) = 0;
    virtual void EndModal(int32_t value) = 0;
    virtual void EndModalWithCurrent() = 0;
    virtual void SetOwnerDraw(cIKRWinPieMenuOwnerDraw* ownerDraw) = 0;
};
