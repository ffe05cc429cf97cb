#pragma once
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRFont;
class cIKRString;
class cITovBuffer;
struct cKRRect;

// The control a house-settings record is for.
enum class eKRWinHouseControl : uint32_t {
    Button = 1,
    Text,
    OptionGroup,
    Image,
    Slider,
    Scrollbar,
    Spinner,
    LineInput,
    ListBox,
    TextEdit,
    FramedWindow,
};

// The window message (p1 the record's address) that hands a control the control manager has
// just made its house settings: the window library does not know the controls' own
// interfaces, so each control applies what concerns it and keeps its defaults for the
// rest. Objects in the record are not referenced (the manager's registry holds them);
// colours are device colours of the screen.
constexpr uint32_t kKRWinHouseSettings = 0x22c2eb20;
struct sKRWinHouseSettings {
    eKRWinHouseControl control = eKRWinHouseControl::Button;
    cIKRFont* font = nullptr;
    cITovBuffer* image = nullptr;
    int32_t style = 0;          // button style; option-group flags (1 caption, 4 fill, 8 outline)
    uintptr_t data = 0;         // button data
    int32_t direction = 0;      // slider and scroll bar: 1 horizontal, 2 vertical
    int32_t values[5] = {};     // the creation's numbers, in the order given
    uint32_t colors[4] = {};    // the creation's colours, in the order given
    uint32_t colorCount = 0;
};

// A pluggable window maker the control manager asks before its own standard controls.
class cIKRWinCreator : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa2ed067f;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    // Makes a window of the class answering the interface; true when it did.
    virtual bool CreateWindow(uint32_t clsid, uint32_t iid, void** out) = 0;
};

// The control manager: the user interface's shared objects by 32-bit id (colours, fonts,
// images, strings and the names shown for ids), the double-click interval, and window
// creation by class id through pluggable creators. Controls read their house colours and
// fonts here; the application and its layouts register their own objects.
//
// Every Set operation drops (and releases) what the id held and keeps the new object with a
// reference; a null object only removes. Every Get answers the stored pointer without a
// reference, or null.
class cIKRWinCtrlMgr : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x22c2eb1f;
    static constexpr uint32_t kServiceID = 0xc2c2eb0f;
    static constexpr int32_t kServicePriority = 0;

    // Shared ids the system looks up (registered by the application, absent until then).
    static constexpr uint32_t kDefaultFontID = 0x68963c4c;
    static constexpr uint32_t kButtonFontID = 0x68963c54;
    static constexpr uint32_t kTransparentColorID = 0x08963f6c;
    static constexpr uint32_t kEllipsisStringID = 0x5377be31;
    static constexpr uint32_t kButtonImageID = 0xe8963ef1;
    static constexpr uint32_t kButtonFillColorID = 0x28963f93;
    static constexpr uint32_t kDefaultDoubleClickMilliseconds = 750;
    // Standard control ids (CreateStandardControl).
    static constexpr uint32_t kStandardTextID = 0x48963e33;

    // The classes and interfaces of the controls the manager creates.
    static constexpr uint32_t kButtonCLSID = 0x22ecfc47, kButtonIID = 0x00008810;
    static constexpr uint32_t kTextCLSID = 0x00000592, kTextIID = 0x212cdc1f;
    static constexpr uint32_t kImageCLSID = 0x82fe68c4, kImageIID = 0xc12cea13;
    static constexpr uint32_t kSliderCLSID = 0x21325208, kSliderIID = 0x21325207;
    static constexpr uint32_t kScrollbarCLSID = 0x61325a2e, kScrollbarIID = 0x61325a2d;
    static constexpr uint32_t kSpinnerCLSID = 0x612ce0c4, kSpinnerIID = 0x612ce0c3;
    static constexpr uint32_t kLineInputCLSID = 0x21335c5a, kLineInputIID = 0x21335c59;
    static constexpr uint32_t kOptionGroupCLSID = 0xa1336cc1, kOptionGroupIID = 0xa1336cc0;
    static constexpr uint32_t kListBoxCLSID = 0x00000598, kListBoxIID = 0x4132242b;
    static constexpr uint32_t kTextEditCLSID = 0x231a1c58, kTextEditIID = 0x231a1c57;
    static constexpr uint32_t kFramedWindowCLSID = 0x4386d516, kFramedWindowIID = 0x5386d516;

    virtual cIKRFont* GetFont(uint32_t id) = 0;
    virtual bool SetFont(uint32_t id, cIKRFont* font) = 0;
    virtual cITovBuffer* GetImage(uint32_t id) = 0;
    virtual bool SetImage(uint32_t id, cITovBuffer* image) = 0;
    virtual cIKRString* GetString(uint32_t id) = 0;
    virtual bool SetString(uint32_t id, cIKRString* text) = 0;
    virtual cIKRString* GetName(uint32_t id) = 0;
    virtual bool SetName(uint32_t id, cIKRString* name) = 0;
    // The lowest id whose name equals the text exactly (letter case and length); 0 when none.
    virtual uint32_t FindNameId(const cIKRString& name) = 0;

    // Colours are kept as 0x00RRGGBB. GetColor answers false (and leaves rgb alone) for an
    // id without a colour.
    virtual bool GetColor(uint32_t id, uint32_t* rgb) = 0;
    virtual bool SetColor(uint32_t id, uint8_t red, uint8_t green, uint8_t blue) = 0;
    // The colour packed for the screen by the graphics application; 0 for an id without a
    // colour or without the graphics application.
    virtual uint32_t GetDeviceColor(uint32_t id) = 0;
    // Unpacks a screen colour (to black without the graphics application) and stores it.
    virtual bool SetDeviceColor(uint32_t id, uint32_t deviceColor) = 0;

    // Milliseconds within which a second press counts as a double click (list box, tree view).
    virtual uint32_t GetDoubleClickInterval() = 0;
    virtual void SetDoubleClickInterval(uint32_t milliseconds) = 0;

    // A creator added again is stopped, started anew and moved to the front; one that does
    // not answer cIKRWinCreator or fails to start is refused.
    virtual bool AddCreator(cIKRUnknown* creator) = 0;
    virtual bool RemoveCreator(cIKRUnknown* creator) = 0;
    // Asks each creator in list order, then the standard controls.
    virtual bool CreateWindow(uint32_t clsid, uint32_t iid, void** out) = 0;
    // Builds the standard control of that id answering the interface; false with out left
    // untouched for an id it cannot build.
    virtual bool CreateStandardControl(uint32_t id, uint32_t iid, void** out) = 0;

    // Controls with the house defaults. Each is made by class id (false, out untouched, while
    // its class is not registered), gets its window settings and then its house settings
    // (kKRWinHouseSettings); out receives the control's own interface with a reference.
    virtual bool CreateButton(int32_t style, uint32_t id, const char* caption, cITovBuffer* image, uintptr_t data,
                              uint32_t hotKey, void** out) = 0;
    virtual bool CreateText(uint32_t id, const char* caption, void** out) = 0;
    // The option group takes the rectangle's area and height (128 without one).
    virtual bool CreateOptionGroup(uint32_t id, const char* caption, const cKRRect* rect, void** out) = 0;
    virtual bool CreateImage(uint32_t id, cITovBuffer* image, bool sizeToImage, void** out) = 0;
    virtual bool CreateSlider(uint32_t id, int32_t direction, int32_t a, int32_t b, int32_t c, void** out) = 0;
    virtual bool CreateScrollbar(uint32_t id, int32_t direction, int32_t a, int32_t b, int32_t c, void** out) = 0;
    virtual bool CreateSpinner(uint32_t id, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, void** out) = 0;
    virtual bool CreateLineInput(uint32_t id, int32_t a, void** out) = 0;
};

// The running control manager, or null (cached like the other well-known services).
inline cIKRWinCtrlMgr* KRGetWinCtrlMgr() {
    return KRGetCachedServiceAs<cIKRWinCtrlMgr>(eKRServiceCell::WinRegistry);
}

// The interval windows time their own presses by to find double clicks: the control
// manager's, or the default while none runs.
inline uint32_t KRWinDoubleClickInterval() {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    return controls ? controls->GetDoubleClickInterval() : cIKRWinCtrlMgr::kDefaultDoubleClickMilliseconds;
}
