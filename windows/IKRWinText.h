#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRFont;
class cIKRWin;

// Text flags of a text window.
enum : uint32_t {
    kKRWinTextNotify = 0x1,      // mouse messages pass through to the parent
    kKRWinTextWrapped = 0x2,     // wrapped at the window width, else one line
    kKRWinTextOpaque = 0x4,      // the fill colour is painted behind the text
    kKRWinTextDebugFrame = 0x8,  // a one-pixel frame in the debug colour
    // Both colours equal the font's defaults, so the font draws in its own colours. Kept by
    // the colour setters; not meant to be set from outside.
    kKRWinTextFontColors = 0x10000000,
};

// Alignments of a text window: alignment / 3 is the justification (left, centre, right),
// alignment % 3 the vertical placement (top, middle, bottom).
enum : uint32_t {
    kKRWinTextLeftTop = 0,
    kKRWinTextLeftCenter = 1,
    kKRWinTextLeftBottom = 2,
    kKRWinTextCenterTop = 3,
    kKRWinTextCenter = 4,
    kKRWinTextCenterBottom = 5,
    kKRWinTextRightTop = 6,
    kKRWinTextRightCenter = 7,
    kKRWinTextRightBottom = 8,
};

// The static text control: the window's caption shown in one font, aligned inside the
// gutters, wrapped or on one line, over an optional opaque background. The window library
// declares it so that the control manager can configure text windows it makes by class id;
// the controls library implements it. Colours are 0x00RRGGBB words; device colours are pixel
// values of the window's target. Setters answer true unless stated.
class cIKRWinText : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x212cdc1f;
    static constexpr uint32_t kCLSID = 0x592;

    virtual cIKRWin* GetWin() = 0;
    virtual bool SetText(const char* text) = 0;
    // Resizes the window to the measured text plus the gutters.
    virtual bool AutoFit(bool fitWidth, bool perLine) = 0;
    virtual bool TestFlag(uint32_t mask) = 0;
    virtual bool SetFlag(uint32_t mask, bool on) = 0;
    // Index 0 the text colour, 1 the background colour; false for another index.
    virtual bool SetColor(uint32_t index, uint32_t rgb) = 0;
    virtual bool SetDeviceColor(uint32_t index, uint32_t device) = 0;
    virtual bool SetTextDeviceColor(uint32_t device) = 0;
    // False for another index or a colour never set.
    virtual bool GetColor(uint32_t index, uint32_t* rgb) = 0;
    virtual bool GetDeviceColor(uint32_t index, uint32_t* device) = 0;
    virtual bool GetTextDeviceColor(uint32_t* device) = 0;
    // Takes the font's default colour; false without a font.
    virtual bool ResetColor(uint32_t index) = 0;
    virtual bool ResetTextColor() = 0;
    virtual bool SetOpaque(bool on) = 0;
    virtual bool IsOpaque() = 0;
    virtual bool SetFont(cIKRFont* font) = 0;
    // The control manager's font of that id (0: the default font), looked up once the window
    // is initialized.
    virtual bool SetFontId(uint32_t id) = 0;
    // False while the id is 0.
    virtual bool GetFontId(uint32_t* id) = 0;
    // False above 8.
    virtual bool SetAlign(uint32_t alignment) = 0;
    virtual bool GetAlign(uint32_t* alignment) = 0;
    virtual bool SetGutters(int8_t x, int8_t y) = 0;
    virtual bool GetGutters(int8_t* x, int8_t* y) = 0;
    // Kept and reported only: layout and drawing do not use them.
    virtual bool SetTextOffsets(int8_t x, int8_t y) = 0;
    virtual bool GetTextOffsets(int8_t* x, int8_t* y) = 0;
    // colour 0xAARRGGBB.
    virtual bool SetDebugFrame(bool on, uint32_t colour) = 0;
    virtual bool GetDebugFrame(bool* on, uint32_t* colour) = 0;
};
