/*
 * Declares a window that offers choices in a ring around a point, together with the inner
 * interface object through which callers drive it. That object holds nothing but a pointer back to
 * the window: its setters write the window's fields, and its reference counting goes to the
 * window, so both share one lifetime. Setters do not lay out or repaint, so a new item, caption,
 * font, image, distance or rotation takes its place at the next Layout, Reposition or Open. A full
 * run is Show, RunModal and CloseIfOpen, which Popup performs in one call.
 */
#pragma once
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinPieMenu.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "platform/VirtualKeys.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <vector>

// The radial pop-up menu window. Positions are laid out around the centre and then moved
// into window coordinates; the pointer is read through the window manager.
class cKRWinPieMenu : public cKRWin {
public:
    static constexpr uint32_t kCLSID = cIKRWinPieMenu::kCLSID;
    static constexpr uint32_t kDefaultCenterImageID = 0xa8963ee8;
    static constexpr uint32_t kEscapeKey = platform::VK_ESCAPE;
    // A box's text sits this far inside it, and boxes are this much larger than their text.
    static constexpr int32_t kTextInset = 3;
    // Used when no radius is set and there is no centre image to derive one from.
    static constexpr int32_t kDefaultInnerRadius = 8;
    // Free space on all four sides, outside the box that covers the image, the caption and the
    // items.
    static constexpr int32_t kOuterMargin = 4;

    // An item: a text box, or a window of its own. Its rectangle is in window coordinates
    // after Layout.
    struct sItem {
        cKRString text;
        // When set, the window's own size is used for the layout instead of the text's, and the
        // menu draws nothing for the item.
        cKRAutoRef<cIKRWin> window;
        bool enabled = true;
        float angle = 0.0f;
        int32_t x = 0, y = 0, width = 0, height = 0;
    };

    cKRWinPieMenu() = default;
    // The class factory: answers the menu interface; null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Init() override;
    bool Shutdown() override;
    bool DrawContent() override;
    bool OnCharacter(uint32_t character) override;
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    // Right clicks are reported as not handled and change neither the selection nor the arming.
    bool OnRightDown(int32_t, int32_t, uint32_t) override { return false; }
    bool OnRightUp(int32_t, int32_t, uint32_t) override { return false; }
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;

    cIKRWinPieMenu* GetMenuInterface() { return &mPart; }
    const sItem* GetItem(int32_t index) const;
    cKRRect GetCaptionRect() const { return mCaptionRect; }
    int32_t GetDirections() const { return int32_t(mDirections); }
    bool IsArmed() const { return mArmed; }
    bool IsClamped() const { return mClamped; }

    // Overridable drawing steps, in the canvas's coordinates; colours are device colours.
    virtual void DrawRoundedBox(uint32_t color, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void DrawItemBox(const char* text, int32_t index, uint32_t length, cIKRFont* font, uint32_t textColor,
                             uint32_t boxColor, const cKRRect& box);

protected:
    ~cKRWinPieMenu() override;

private:
    class cPart;
    friend class cPart;

    // Without commit this only moves the highlight and reports it; with commit it also reports a
    // choice or a dismissal and may end the menu.
    bool Select(int32_t index, bool commit);
    bool LayoutMenu();
    int32_t HitTestPoint(int32_t x, int32_t y);
    void Open(int32_t x, int32_t y, bool armed, int32_t closeMode);
    void Close();
    void ShowMenu(int32_t x, int32_t y, bool armed, int32_t closeMode);
    int32_t RunMenuModal();
    void CloseIfOpen();
    void EndModal(int32_t value);
    void Notify(uint32_t command, uintptr_t p2);
    cKRRect MeasureText(const char* text);
    uint32_t ArgbOf(uint32_t deviceColor);

    class cPart final : public cIKRWinPieMenu {
    public:
        // A plain pointer is enough, since the window contains this object and so outlives it.
        explicit cPart(cKRWinPieMenu* owner) : m(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return m->QueryInterface(iid, out); }
        uint32_t AddRef() override { return m->AddRef(); }
        uint32_t Release() override { return m->Release(); }
        cIKRWin* GetWindow() override { return m; }
        float GetPi() override { return 3.1415927f; }
        void RemoveAllItems() override;
        bool AddItem(const char* text, cIKRWin* window) override;
        bool Select(int32_t index, bool commit) override { return m->Select(index, commit); }
        int32_t GetCurrentItem() override { return m->mCurrent; }
        bool Layout() override { return m->LayoutMenu(); }
        bool Reposition() override;
        int32_t GetItemCount() override { return int32_t(m->mItems.size()); }
        // Not a pure query: it also updates what GetDistance and GetAngle return.
        int32_t HitTest(int32_t x, int32_t y) override { return m->HitTestPoint(x, y); }
        void EnableItem(int32_t index, bool enabled) override;
        float GetDistance() override { return m->mDistance; }
        float GetAngle() override { return m->mAngle; }
        int32_t GetInnerRadius() override { return m->mInnerRadius; }
        // Zero makes the next layout derive the radius again.
        void SetInnerRadius(int32_t radius) override { m->mInnerRadius = radius; }
        uint32_t GetOuterRadius() override { return m->mOuterRadius; }
        void SetOuterRadius(uint32_t radius) override { m->mOuterRadius = radius; }
        int32_t GetCancelOutside() override { return m->mCancelOutside; }
        void SetCancelOutside(int32_t cancel) override { m->mCancelOutside = cancel; }
        bool IsShown() override { return m->mShown; }
        int32_t GetLeft() override { return m->mLeft; }
        int32_t GetTop() override { return m->mTop; }
        int32_t GetPositionX() override { return m->mPositionX; }
        int32_t GetPositionY() override { return m->mPositionY; }
        int32_t GetOriginX() override { return m->mOriginX; }
        int32_t GetOriginY() override { return m->mOriginY; }
        int32_t GetCurrentItemCenterX() override;
        int32_t GetCurrentItemCenterY() override;
        void SetCaption(const char* caption) override { m->mCaption = cKRString(caption); }
        const char* GetCaption() override { return m->mCaption.CStr(); }
        void SetCenterImage(cITovBuffer* image) override { m->mCenterImage = image; }
        void SetFont(cIKRFont* font) override { m->mFont = font; }
        cIKRFont* GetFont() override { return m->mFont.Get(); }
        void SetNormalColor(uint8_t r, uint8_t g, uint8_t b) override { m->mNormalColor = m->MakeDeviceColor(r, g, b); }
        void SetNormalDeviceColor(uint32_t color) override { m->mNormalColor = color; }
        void SetCurrentColor(uint8_t r, uint8_t g, uint8_t b) override { m->mCurrentColor = m->MakeDeviceColor(r, g, b); }
        void SetCurrentDeviceColor(uint32_t color) override { m->mCurrentColor = color; }
        void SetPressedColor(uint8_t r, uint8_t g, uint8_t b) override { m->mPressedColor = m->MakeDeviceColor(r, g, b); }
        void SetPressedDeviceColor(uint32_t color) override { m->mPressedColor = color; }
        // Counted in eighths of a turn clockwise: 2 puts the first item to the right of the centre
        // instead of above it.
        void SetRotation(int32_t rotation) override { m->mRotation = rotation; }
        void SetMargin(int32_t margin) override { m->mMargin = margin; }
        void SetSelectOnPress(int32_t selectOnPress) override { m->mSelectOnPress = selectOnPress; }
        int32_t Popup(int32_t x, int32_t y, bool armed, int32_t closeMode) override;
        void Show(int32_t x, int32_t y, bool armed, int32_t closeMode) override { m->ShowMenu(x, y, armed, closeMode); }
        int32_t RunModal() override { return m->RunMenuModal(); }
        void CloseIfOpen() override { m->CloseIfOpen(); }
        void Open(int32_t x, int32_t y, bool armed, int32_t closeMode) override { m->Open(x, y, armed, closeMode); }
        void Close() override { m->Close(); }
        // The first value is the gap to the boxes above, below, left and right. The second is the
        // gap in both x and y to the near corner of a diagonal box: 20 puts the lower right one at
        // (20, 20) from the centre.
        void SetItemDistances(int32_t axis, int32_t diagonal) override {
            m->mAxisDistance = axis;
            m->mDiagonalDistance = diagonal;
        }
        void EndModal(int32_t value) override { m->EndModal(value); }
        // Sends no chosen or dismissed message, unlike Select with commit.
        void EndModalWithCurrent() override { m->EndModal(m->mCurrent); }
        void SetOwnerDraw(cIKRWinPieMenuOwnerDraw* ownerDraw) override { m->mOwnerDraw = ownerDraw; }

    private:
        cKRWinPieMenu* m;
    };

    cPart mPart{this};
    // An index into mItems, or -1 when nothing is selected.
    int32_t mCurrent = -1;
    // Zero means not set yet, and Init then puts in a default.
    uint32_t mNormalColor = 0, mCurrentColor = 0, mPressedColor = 0;  // device colours
    cKRAutoRef<cIKRFont> mFont;
    cKRAutoRef<cITovBuffer> mCenterImage;
    cKRString mCaption;
    cKRRect mCenterImageRect;  // window coordinates after Layout
    cKRRect mCaptionRect;
    // The menu's centre in the parent's coordinates. Open and Reposition keep mLeft equal to
    // mPositionX minus mOriginX, and likewise for the top; hit testing relies on this.
    int32_t mPositionX = 0, mPositionY = 0;
    // The centre in window coordinates, set by the layout.
    int32_t mOriginX = 0, mOriginY = 0;
    int32_t mLeft = 0, mTop = 0;
    int32_t mWidth = 0, mHeight = 0;
    bool mShown = false;
    // While false, mouse moves are ignored. Open sets it, and ending a modal run clears it; Close
    // alone does not.
    bool mTracking = false;
    // When set, the next release commits whatever is current, even nothing, which counts as a
    // dismissal.
    bool mArmed = false;
    // Set when Open had to push the window back inside its parent. Until the first release, moves
    // then ask the window manager for the pointer position.
    bool mClamped = false;
    // Paints the current item in the pressed colour until the first press or release.
    bool mShowPressed = false;
    // Places in the ring: 0 before the first layout, then 1, 2, 4 or 8. It can exceed the number
    // of items.
    uint32_t mDirections = 0;
    int32_t mRotation = 0;
    int32_t mInnerRadius = 0;
    // Distance in pixels and angle clockwise from the top, both left by the last hit test; the
    // angle is 0 within the inner radius.
    float mDistance = 0.0f;
    float mAngle = 0.0f;
    // Space kept around the centre image when the window's size is worked out; it does not move
    // the items.
    int32_t mMargin = 8;
    int32_t mSelectOnPress = 1;
    // Zero means no limit, and mCancelOutside then has no effect.
    uint32_t mOuterRadius = 0;
    int32_t mCancelOutside = 0;
    // Positive closes on a commit; 0 stays open on a commit but still closes through CloseIfOpen;
    // negative makes CloseIfOpen do nothing.
    int32_t mCloseMode = 1;
    int32_t mAxisDistance = 40;
    int32_t mDiagonalDistance = 20;
    // Tells EndModal whether to end the manager's modal run or to close directly. RunMenuModal
    // sets it and the next ShowMenu clears it.
    bool mModal = false;
    cKRAutoRef<cIKRWinPieMenuOwnerDraw> mOwnerDraw;
    std::vector<sItem> mItems;
};
