#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// What the main menu asks of the application beyond the screen: the content of one folder
// of the user's choice in place of the user-data folders. The application's service
// answers it.
class cIKPContentScan : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6e8a41d3;
    // The application's service id.
    static constexpr uint32_t kServiceID = 0x2e8a2881;

    // From the next tick on the folder (a program path) is what the program scans: the main
    // menu goes, the loading screen reads the folder's files, and a main menu with their
    // items follows. False, with nothing changed, when the folder does not exist.
    virtual bool RescanFolder(const char* folder) = 0;
};
