#pragma once
#include "framework/threads/BQCriticalSection.h"

#include <string>
#include <utility>
#include <vector>

// The service's named formats, shared by its formatters. Names are case-sensitive;
// entries keep the order in which they were first added (the configuration dump shows it).
// Safe from any thread.
class cKRLogPresetTable {
public:
    // The built-in presets, in their order.
    cKRLogPresetTable();
    cKRLogPresetTable(const cKRLogPresetTable&) = delete;
    cKRLogPresetTable& operator=(const cKRLogPresetTable&) = delete;

    // Adds the entry or replaces its format; a null name or format is ignored.
    void Add(const char* name, const char* format);
    // Copies the named format into format; false when there is no such preset.
    bool Find(const char* name, std::string& format) const;
    // A copy of every entry in table order.
    std::vector<std::pair<std::string, std::string>> Entries() const;

private:
    mutable cBQCriticalSection mLock;
    std::vector<std::pair<std::string, std::string>> mEntries;
};
