/*
 * Keeps named format strings in a list searched from the front under one lock. Lookups hand out
 * copies, so no caller holds a reference into the list while another thread changes it.
 */
#include "framework/log/KRLogPresetTable.h"

#include "framework/threads/KRAutoLock.h"

#include <cstring>

cKRLogPresetTable::cKRLogPresetTable() {
    static const char* const kBuiltIn[][2] = {
        {"AllTokens",
         "recordnum %r, date %D, time %t, elapsed %e, cputime %c, framenum %f, level %L, group %G, "
         "fileline %F, message %M, message(single line) %N"},
        {"NoPreset", ""},
        {"OldDebug", "%L: %G\n%M\n"},
        {"OldTimestampOn", "%t %G: %M\n"},
        {"OldTimestampOff", "%G: %M\n"},
        {"DebugFormat", "#%r %t %f %L %G\n%F\n%M\n"},
        {"DebugFormatNoFilename", "#%r %t %f %L %G\n%M\n"},
        {"ServerFormat", "#%r %D %t %f\n%L %G\n%F\n%M\n"},
        {"ServerFormatNoFilename", "#%r %D %t %f\n%L %G\n%M\n"},
        {"SingleLine", "#%r %t %c %f %L %G %N\n"},
        {"ShortTitle", "%L %G %N\n"},
        {"MessageOnly", "%M\n"},
    };
    // No lock is needed here, as no other thread can know the table yet.
    for (const auto& preset : kBuiltIn) mEntries.emplace_back(preset[0], preset[1]);
}

void cKRLogPresetTable::Add(const char* name, const char* format) {
    if (!name || !format) return;
    cKRAutoLock hold(mLock);
    // A known name gets its new format in place: adding "ShortTitle" again leaves it eleventh.
    for (auto& entry : mEntries) {
        if (entry.first == name) {
            entry.second = format;
            return;
        }
    }
    mEntries.emplace_back(name, format);
}

bool cKRLogPresetTable::Find(const char* name, std::string& format) const {
    if (!name) return false;
    cKRAutoLock hold(mLock);
    for (const auto& entry : mEntries) {
        if (entry.first == name) {
            // Copied while the lock is held, since Add may overwrite this string as soon as it is
            // released.
            format = entry.second;
            return true;
        }
    }
    return false;
}

std::vector<std::pair<std::string, std::string>> cKRLogPresetTable::Entries() const {
    cKRAutoLock hold(mLock);
    return mEntries;
}
