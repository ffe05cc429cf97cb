#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

struct sKPItemRecord;

// What the main menu asks of the application beyond the screen: the content of one folder
// of the user's choice in place of the user-data folders, and an item's object information
// read again. The application's service answers it.
class cIKPContentScan : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6e8a41d3;
    // The application's service id.
    static constexpr uint32_t kServiceID = 0x2e8a2881;

    // From the next tick on the folder (a program path) is what the program scans: the main
    // menu goes, the loading screen reads the folder's files, and a main menu with their
    // items follows. False, with nothing changed, when the folder does not exist.
    virtual bool RescanFolder(const char* folder) = 0;
    // Opens the item's file again and reads its object definitions into its description and
    // display name (the description is emptied when there is none). False, with the item
    // unchanged, when the file does not open as a package.
    virtual bool ReadFileObjectInfo(sKPItemRecord& item) = 0;
};
