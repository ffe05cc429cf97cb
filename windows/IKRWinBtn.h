#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRWin;
class cIKRFont;
class cITovBuffer;
class cIKRString;

// The button's flag word.
enum : uint32_t {
    kKRBtnFlagToggled = 0x1,
    kKRBtnFlagTriggerOnDown = 0x2,
    kKRBtnFlagShowCaption = 0x4,
    kKRBtnFlagNoFill = 0x10,
    kKRBtnFlagAutoSize = 0x20,
    kKRBtnFlagWrapCaption = 0x40,
    kKRBtnFlagShiftCaption = 0x80,
    kKRBtnFlagTips = 0x100,
    kKRBtnFlagTipDelayOff = 0x200,
    kKRBtnFlagTipTimeoutOff = 0x400,
    kKRBtnFlagRightActivates = 0x800,
    kKRBtnFlagPressed = 0x1000,
    kKRBtnFlagHilited = 0x2000,
    kKRBtnFlagSpaceHeld = 0x4000,
    kKRBtnFlagRedraw = 0x1000000,
    kKRBtnFlagPressTracking = 0x10000000,
    kKRBtnDefaultFlags = 0x6a0,  // auto size, shift caption, tip delay off, tip timeout off
};

// Button styles: what the button is and how many frames its image strip holds.
enum : int32_t {
    kKRBtnStyleNone = 0,
    kKRBtnStyleLabel = 1,
    kKRBtnStyleStandard = 2,
    kKRBtnStyleToggle = 3,
    kKRBtnStyleCheckBox = 4,  // check box or radio button
};

// Indexes of the button's colour table: text and background in each of three states.
enum : int32_t {
    kKRBtnColorNormalText = 0,
    kKRBtnColorNormalBack = 1,
    kKRBtnColorHilitedText = 2,
    kKRBtnColorHilitedBack = 3,
    kKRBtnColorDisabledText = 4,
    kKRBtnColorDisabledBack = 5,
    kKRBtnColorCount = 6,
};

// The toolkit's one button: push button, toggle, check box / radio and static label, drawn
// from a strip of state frames or as a bevelled box, with an optional caption. It posts its
// state changes and its activation to its window's notify target as Command messages
// (kind 3, p1 the message id, p2 the button id, p3 as each message says).
class cIKRWinBtn : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8810;
    static constexpr uint32_t kCLSID = 0x22ecfc47;

    static constexpr uint32_t kMessageRightClicked = 0x287259f0;  // p3 0
    static constexpr uint32_t kMessageActivated = 0x287259f6;     // p3 the toggled bit after it
    static constexpr uint32_t kMessageToggled = 0x287259f7;       // p3 the new bit
    static constexpr uint32_t kMessagePressed = 0x287259f8;       // p3 the new bit
    static constexpr uint32_t kMessageHilited = 0x287259f9;       // p3 the new bit

    // The colour value that marks an unset colour entry.
    static constexpr uint32_t kNoColor = 0x8000000;

    virtual cIKRWin* GetWindow() = 0;
    virtual bool IsFlag(uint32_t mask) = 0;
    // The button's flag word (the window's own flags stay cIKRWin::SetFlag's).
    virtual bool SetButtonFlag(uint32_t mask, bool on) = 0;
    virtual void ToggleOn() = 0;
    virtual void ToggleOff() = 0;
    virtual uint32_t IsToggled() = 0;
    virtual void SetToggle(bool on) = 0;
    virtual uint32_t GetToggle() = 0;
    virtual int32_t GetStyle() = 0;
    // Style 1 to 4 with the frame strip and the rectangle of the whole strip in the image
    // (null: the whole image); false for another style or a framed style without either.
    virtual bool SetImage(int32_t style, cITovBuffer* image, const cKRRect* rect) = 0;
    virtual void SetStyle(int32_t style) = 0;
    virtual int32_t GetFrameWidth() = 0;
    virtual int32_t GetFrameHeight() = 0;
    virtual bool GetFrameRect(cKRRect* out) = 0;
    virtual void ReplaceImage(cITovBuffer* image) = 0;
    // No reference added.
    virtual bool GetImage(cITovBuffer** out) = 0;
    virtual bool SetFont(cIKRFont* font) = 0;
    virtual bool SetFontId(uint32_t id) = 0;
    virtual bool GetFontId(uint32_t* out) = 0;
    virtual void SetColor(int32_t index, uint32_t rgb) = 0;
    virtual void SetDeviceColor(int32_t index, uint32_t color) = 0;
    virtual bool GetColor(int32_t index, uint32_t* rgb) = 0;
    virtual bool GetDeviceColor(int32_t index, uint32_t* color) = 0;
    virtual void ClearColor(int32_t index) = 0;
    // 0 centre, 1 left, 2 right.
    virtual bool SetAlign(int32_t align) = 0;
    virtual bool GetAlign(int32_t* out) = 0;
    virtual bool SetGutters(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual bool SetGutters2(int32_t x, int32_t y) = 0;
    virtual bool GetGutters(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = 0;
    virtual bool GetGutters2(int32_t* x, int32_t* y) = 0;
    // Sizes the window to its preferred minimum (when that is not 0 x 0).
    virtual bool AutoSize() = 0;
    // 2147483647 means no limit.
    virtual bool GetPreferredSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) = 0;
    virtual void SetTipText(const char* text) = 0;
    virtual bool GetTipText(cIKRString* out) = 0;
    virtual void ClearTip() = 0;
    virtual void SetTipFlags(uint32_t flags) = 0;
    virtual void GetTipFlags(uint32_t* out) = 0;
    virtual void SetTipOffsets(int32_t x, int32_t y) = 0;
    virtual void GetTipOffsets(int32_t* x, int32_t* y) = 0;
    virtual void SetTipColor(int32_t index, uint8_t red, uint8_t green, uint8_t blue) = 0;
    virtual void GetTipColor(int32_t index, uint8_t* red, uint8_t* green, uint8_t* blue) = 0;
    // Blinks the highlight count times (negative: until the next Flash or shutdown) every
    // interval milliseconds; Flash(0, ...) stops at the next tick.
    virtual void Flash(int32_t count, uint32_t interval) = 0;
    virtual void SetSound(int32_t index, uint32_t id) = 0;
    virtual uint32_t GetSound(int32_t index) = 0;
    // The window's id and caption (the same operations as cIKRWin's).
    virtual bool SetId(uint32_t id) = 0;
    virtual uint32_t GetId() = 0;
    // Empty text clears the show-caption flag; answers the layout's result.
    virtual bool SetCaption(const char* text) = 0;
    virtual const char* GetCaption() = 0;
    virtual void Activate() = 0;
    virtual void RightClick() = 0;
};
