#pragma once
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRFont;
class cIKRString;
class cIKRWinText;
class cITovBuffer;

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
    static constexpr uint32_t kDefaultDoubleClickMilliseconds = 750;
    // Standard control ids (CreateStandardControl).
    static constexpr uint32_t kStandardTextID = 0x48963e33;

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
    // A text window made by class id with the default font in its text colour, the id and
    // the caption, one line at the left middle, not opaque, sized to its text. With a
    // reference; null when no component makes text windows.
    virtual cIKRWinText* CreateText(uint32_t id, const char* caption) = 0;
};

// The running control manager, or null (cached like the other well-known services).
inline cIKRWinCtrlMgr* KRGetWinCtrlMgr() {
    return KRGetCachedServiceAs<cIKRWinCtrlMgr>(eKRServiceCell::WinRegistry);
}
