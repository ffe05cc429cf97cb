#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRWin;
class cIKRFont;
class cITovBuffer;

// Style bits of the spinner.
enum : uint32_t {
    kKRSpinnerOutline = 0x1,         // the text box's four edges in the outline colours
    kKRSpinnerFill = 0x2,            // the text box filled with the window's fill colour
    kKRSpinnerAutoNumber = 0x1000,   // the caption is made from the value
    kKRSpinnerComma = 0x2000,        // ... with the locale's group separators
    kKRSpinnerCurrency = 0x4000,     // ... in the locale's currency form
    kKRSpinnerImageRect = 0x8000,    // the arrow grid is the image rectangle, not the whole image
};

// A numeric up-down control: an integer between a minimum and a maximum, stepped by the
// arrows, the keyboard or the interface, shown as text beside the arrows (placement 1 text
// left, 2 text right) or not at all (0). Value changes go to the notify target as a message
// of kind kMessageValueChanged (p1 the spinner's id, p2 the value).
class cIKRWinSpinner : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x612ce0c3;
    static constexpr uint32_t kMessageValueChanged = 0x682876c9;
    // Text colour entries.
    static constexpr int32_t kColorNormal = 0, kColorHighlighted = 1, kColorDisabled = 2;

    virtual cIKRWin* GetWindow() = 0;
    // False for a placement other than 0, 1 or 2.
    virtual bool SetDigitsPlacement(int32_t placement) = 0;
    virtual bool GetDigitsPlacement(int32_t* out) = 0;
    virtual bool SetStyleBits(uint32_t bits, bool on) = 0;
    virtual bool HasStyle(uint32_t mask) = 0;
    virtual int32_t GetValue() = 0;
    // Clamped to the range (the minimum first, then the maximum); notifies a change.
    virtual bool SetValue(int32_t value) = 0;
    // Stored as given; the value is clamped by the next SetValue.
    virtual bool SetMinMax(int32_t min, int32_t max) = 0;
    virtual bool GetMinMax(int32_t* min, int32_t* max) = 0;
    virtual bool SetStepSize(int32_t step) = 0;
    virtual int32_t GetStepSize() = 0;
    // A grid of four columns (disabled, normal, pressed, hover) and two rows (up, down); a
    // rectangle picks the grid out of the image, null uses the whole image.
    virtual bool SetArrowImage(cITovBuffer* image, const cKRRect* rect) = 0;
    virtual bool ReplaceArrowImage(cITovBuffer* image) = 0;
    // Without a reference.
    virtual bool GetArrowImage(cITovBuffer** out) = 0;
    virtual bool SetArrowImageRect(const cKRRect* rect) = 0;
    virtual bool GetArrowImageRect(cKRRect* out) = 0;
    virtual bool SetFont(cIKRFont* font) = 0;
    virtual bool SetFontId(uint32_t id) = 0;
    virtual bool GetFontId(uint32_t* out) = 0;
    // Text colours 0xAARRGGBB, or device colours through SetColor; getters answer false
    // for an entry that is not set.
    virtual bool SetColorValue(int32_t index, uint32_t argb) = 0;
    virtual bool SetColor(int32_t index, uint32_t device) = 0;
    virtual bool GetColorValue(int32_t index, uint32_t* out) = 0;
    virtual bool GetColor(int32_t index, uint32_t* out) = 0;
    virtual bool ResetColor(int32_t index) = 0;
    // 0 left, 1 centre, 2 right; other values are refused.
    virtual bool SetAlignment(int32_t alignment) = 0;
    virtual bool GetAlignment(int32_t* out) = 0;
    virtual bool SetGutters(int32_t horizontal, int32_t vertical) = 0;
    virtual bool GetGutters(int32_t* horizontal, int32_t* vertical) = 0;
    // Device colours of the left, top, right and bottom edges of the text box.
    virtual bool SetOutlineColors(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) = 0;
    virtual bool GetOutlineColors(uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom) = 0;
    virtual bool SetOutlineColorValue(int32_t index, const uint32_t* device) = 0;
    virtual bool GetOutlineColorValue(int32_t index, uint32_t* out) = 0;
};
