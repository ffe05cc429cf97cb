#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

class cIKRWin;
class cIKRFont;
class cITovBuffer;
class cIKRWinBtn;

// Style bits of the option group.
enum : uint32_t {
    kKROptGrpCaption = 0x1,      // the caption text window is shown
    kKROptGrpItemCaption = 0x2,  // the option buttons show their captions
    kKROptGrpFill = 0x4,         // the background filled with the fill colour (without a back image)
    kKROptGrpOutline = 0x8,      // the four-colour outline
};

// Colour entries of the option group (0xAARRGGBB).
enum : int32_t {
    kKROptGrpLabelNormal = 0,
    kKROptGrpLabelDisabled = 1,
    kKROptGrpButtonNormal = 2,
    kKROptGrpButtonHilited = 3,
    kKROptGrpButtonDisabled = 4,
    kKROptGrpOutlineLeft = 5,
    kKROptGrpOutlineTop = 6,
    kKROptGrpOutlineRight = 7,
    kKROptGrpOutlineBottom = 8,
    kKROptGrpColorCount = 9,
};

// A group of mutually exclusive options: a caption and option buttons (check-box style
// buttons whose window ids are the option ids), one of them selected. Options are laid out
// top to bottom in columns (automatic fill) or stay where the client puts them (manual).
// A selection is posted to the notify target as a Command (p1 kMessageSelectionChanged, p2
// the group's id, p3 the option id).
class cIKRWinOptGrp : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa1336cc0;
    static constexpr uint32_t kMessageSelectionChanged = 0x88710f1c;
    static constexpr uint32_t kCaptionId = 0x02e3a3e5;  // child id of the caption window
    static constexpr int32_t kFillAutomatic = 0, kFillManual = 1;

    virtual cIKRWin* GetWindow() = 0;
    virtual bool HasStyle(uint32_t mask) = 0;
    virtual bool SetStyleBits(uint32_t bits, bool on) = 0;
    virtual bool SetGutters(int32_t horizontal, int32_t vertical) = 0;
    virtual void GetGutters(int32_t* horizontal, int32_t* vertical) = 0;
    virtual bool SetLabelFont(cIKRFont* font) = 0;
    virtual bool SetButtonFont(cIKRFont* font) = 0;
    virtual bool GetLabelFontId(uint32_t* out) = 0;
    virtual bool SetLabelFontId(uint32_t id) = 0;
    virtual bool GetButtonFontId(uint32_t* out) = 0;
    virtual bool SetButtonFontId(uint32_t id) = 0;
    virtual void SetDeviceColor(int32_t index, uint32_t device) = 0;
    // False for an index of 9 or more or an entry not set.
    virtual bool GetDeviceColor(int32_t index, uint32_t* out) = 0;
    virtual bool GetColorValue(int32_t index, uint32_t* out) = 0;
    virtual bool GetColor(int32_t index, uint32_t* out) = 0;
    // True for the text entries 0 to 4, false for the outline entries (stored all the same)
    // and for indexes outside the table.
    virtual bool SetColorValue(int32_t index, uint32_t argb) = 0;
    virtual void SetColorEntry(int32_t index, uint32_t argb) = 0;
    // Entry 0 to 4 back to its font's text colour; false without that font.
    virtual bool ResetColorToFont(int32_t index) = 0;
    virtual uint32_t GetSelectedOption() = 0;
    // False when no option has the id (the old option is untoggled all the same).
    virtual bool SelectOption(uint32_t id) = 0;
    // The number is not used; an image gives the button its frames from the rectangle.
    virtual bool AddOption(uint32_t id, const char* caption, int32_t number, cITovBuffer* image,
                           const cKRRect* imageRect) = 0;
    virtual bool RemoveOption(uint32_t id) = 0;
    virtual bool MoveOption(uint32_t id, int32_t x, int32_t y) = 0;
    virtual bool SetOptionSize(uint32_t id, int32_t width, int32_t height) = 0;
    // With a reference.
    virtual bool GetOption(uint32_t id, cIKRWinBtn** out) = 0;
    virtual bool SetBackImage(cITovBuffer* image) = 0;
    virtual bool SetOutlineColors(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) = 0;
    virtual bool GetOutlineColors(uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom) = 0;
    // A word kept for the client; the group does not read it.
    virtual bool SetUserWord(uint32_t word) = 0;
    virtual bool FitToContents() = 0;
    virtual bool Reserved1() = 0;
    virtual bool Reserved2() = 0;
    virtual bool GetMinMaxSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) = 0;
    // A column height of 0 or less becomes 1.
    virtual void SetAutoFill(int32_t type, int32_t columnHeight) = 0;
    virtual bool GetAutoFill(int32_t* type, int32_t* columnHeight) = 0;
};
