#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRString;

// Watches one folder on a thread of its own and posts a change message through the second
// message server whenever the system reports a change of the selected kinds.
class cIKRPersistDirectoryWatcher : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xE953DA64;
    static constexpr uint32_t kCLSID = 0xE953DA68;
    // The message posted for each change: data 1 the user value, object 1 a string holding
    // the watched folder.
    static constexpr uint32_t kMessageChanged = 0x6AE76406;

    // Change filter bits.
    static constexpr uint32_t kFilterFileName = 0x01;
    static constexpr uint32_t kFilterDirectoryName = 0x02;
    static constexpr uint32_t kFilterAttributes = 0x04;
    static constexpr uint32_t kFilterSize = 0x08;
    static constexpr uint32_t kFilterLastWrite = 0x10;
    static constexpr uint32_t kFilterSecurity = 0x20;
    // Option bits.
    static constexpr uint32_t kOptionSubfolders = 1;
    static constexpr uint32_t kOptionFirstChangeOnly = 2;

    virtual uint32_t GetOptions() = 0;
    virtual bool Init() = 0;
    // Stops a running watcher, then lets the listener go; true.
    virtual bool Shutdown() = 0;
    // False when already running, or when the filter is 0 or the folder empty.
    virtual bool Start() = 0;
    // False when not running. Otherwise wakes the thread and waits for it to end, at most
    // 3 seconds; true either way.
    virtual bool Stop() = 0;
    // The component that change messages are posted to (referenced); null posts them to
    // every listener of the message type.
    virtual void SetListener(cIKRUnknown* listener) = 0;
    virtual void SetUserValue(uint32_t value) = 0;
    // Folder (drive form), filter and options; ignored while running.
    virtual void Configure(const char* path, uint32_t filter, uint32_t options) = 0;
    virtual bool IsRunning() = 0;
    virtual void GetPath(cIKRString& out) = 0;
    virtual uint32_t GetFilter() = 0;
};
