#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRWin;
class cITovBuffer;

// The skinnable scroll bar: an integer value kept within [min, max - visible range], a page
// overlap and a line increment, drawn from three images (arrows, container, thumb) or a
// built-in look. Its messages go to the notify target as kinds of their own with p1 = the
// bar's window, p2 = its id and p3 = the value.
class cIKRWinScrollbar2 : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4b42da53;
    static constexpr uint32_t kMessageValueChanged = 0x4b42dcc7;
    static constexpr uint32_t kMessageReleased = 0x4b42dcc8;
    static constexpr uint8_t kHorizontal = 0;
    static constexpr uint8_t kVertical = 1;

    virtual cIKRWin* GetWindow() = 0;
    // 0 horizontal, 1 vertical; other values are ignored.
    virtual bool SetOrientation(uint8_t orientation) = 0;
    virtual bool GetOrientation(uint8_t* out) = 0;
    // Clamped; the message is sent only with notify set and the window initialized.
    virtual bool SetValue(int32_t value, bool notify) = 0;
    virtual bool GetValue(int32_t* out) = 0;
    virtual int32_t Value() = 0;
    virtual bool SetMin(int32_t value, bool notify) = 0;
    virtual bool GetMin(int32_t* out) = 0;
    virtual bool SetMax(int32_t value, bool notify) = 0;
    virtual bool GetMax(int32_t* out) = 0;
    // A negative range counts as 0.
    virtual bool SetVisibleRange(int32_t value, bool notify) = 0;
    virtual bool GetVisibleRange(int32_t* out) = 0;
    virtual bool SetPageOverlap(int32_t value) = 0;
    virtual bool GetPageOverlap(int32_t* out) = 0;
    virtual bool SetIncrement(int32_t value) = 0;
    virtual bool GetIncrement(int32_t* out) = 0;
    // The images are held with a reference; null drops one. Getters add no reference.
    virtual bool SetArrowsImage(cITovBuffer* image) = 0;
    virtual cITovBuffer* GetArrowsImage() = 0;
    virtual bool SetContainerImage(cITovBuffer* image) = 0;
    virtual cITovBuffer* GetContainerImage() = 0;
    virtual bool SetThumbImage(cITovBuffer* image) = 0;
    virtual cITovBuffer* GetThumbImage() = 0;
    virtual bool GetPreferredSize(int32_t* width, int32_t* height) = 0;
};
