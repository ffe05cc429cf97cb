#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cINQRenderSettings;
class cIKPUIScreen;
struct sKPItemRecord;

// What the application's windows ask of it: the screen, the render settings, an item's
// object information read again, and the content of one folder of the user's choice in
// place of the user-data folders. The application's service answers it.
class cIKPAppFW : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6e8a24db;
    // The application's service id.
    static constexpr uint32_t kServiceID = 0x2e8a2881;

    // The held objects, no reference added; null before the screen is made.
    virtual cIKPUIScreen* GetScreenWindow() = 0;
    virtual cINQRenderSettings* GetRenderSettings() = 0;

    // Opens the item's file again and reads its object definitions into its description and
    // display name (the description is emptied when there is none). False, with the item
    // unchanged, when the file does not open as a package.
    virtual bool ReadFileObjectInfo(sKPItemRecord& item) = 0;
    // From the next tick on the folder (a program path) is what the program scans: the main
    // menu goes, the loading screen reads the folder's files, and a main menu with their
    // items follows. False, with nothing changed, when the folder does not exist.
    virtual bool RescanFolder(const char* folder) = 0;
};
