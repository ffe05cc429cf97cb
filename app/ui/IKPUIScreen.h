#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>
#include <vector>

class cIKRWin;
class cIKRFont;
struct sKPItemRecord;

// The content items the application read, by pointer; the records stay the application's.
using tKPItemPointers = std::vector<sKPItemRecord*>;

// The screen window's state interface: the application drives it, the main menu asks it to
// quit.
class cIKPUIScreen : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6e8a41b8;

    enum eState : int32_t {
        kStateLoading = 0,      // nothing shown yet: the loading screen
        kStateMainMenu = 1,
        kStateQuitting = 2,
        kStateAsking = 3,       // the quit confirmation is pending
        kStateQuitRequested = 4,
    };

    // No reference added.
    virtual cIKRWin* GetWindow() = 0;
    // Applies the requested state; the tick's result.
    virtual bool Update(uint32_t tick) = 0;
    virtual void SetDialogFont(cIKRFont* font) = 0;
    // Quit (4) while the loading screen shows ends the program at once; any other request
    // is only recorded for the next Update.
    virtual void RequestState(int32_t state) = 0;
    virtual int32_t GetState() = 0;
    // The main menu's web check, while the main menu is the requested state.
    virtual bool StartSynch() = 0;
    virtual void SetItemList(tKPItemPointers* items) = 0;
    virtual tKPItemPointers* GetItemList() = 0;
};

// The main menu as the screen makes it: by this class id through the component system, so
// that the screen does not depend on it. The screen hands it the item list, runs its
// window's Init and shows that window as its child.
inline constexpr uint32_t kKPUIMainMenuCLSID = 0x4e8a41c1;

class cIKPUIMainMenuSynch : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xce8b4e0d;

    // No reference added.
    virtual cIKRWin* GetWindow() = 0;
    // Starts the web checksum check.
    virtual bool StartSynch() = 0;
    // The screen calls it once, right after making the main menu and before its Init.
    virtual void SetItemList(tKPItemPointers* items) = 0;
};
