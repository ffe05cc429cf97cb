/*
 * Holds console lines in a bounded queue and mirrors them to a text file. New lines and lines
 * loaded from a file share one append step that enforces the bound, but only new ones pass the
 * empty and repeat checks. Saving fills a temporary file first and swaps it in at the end.
 */
#include "console/NQCommandHistory.h"

#include "framework/files/KRFileSystem.h"
#include "framework/files/KRTextFile.h"
#include "framework/text/KRString.h"

void cNQCommandHistory::Add(const std::string& line) {
    if (line.empty()) return;
    // Only the newest entry is compared, so in dos style a, b, a keeps three entries while a, a
    // keeps one.
    if (!mUnixStyle && !mEntries.empty() && mEntries.back() == line) return;
    Append(line);
}

// SetMaximum does not trim, so the loop may drop many: with 100 entries and a maximum lowered to
// 10, the next append drops 91 and ends at 10.
void cNQCommandHistory::Append(const std::string& line) {
    // A maximum of 0 keeps nothing: there is no oldest entry to drop for it.
    if (mMaximum == 0) return;
    while (mEntries.size() >= mMaximum) mEntries.pop_front();
    mEntries.push_back(line);
}

void cNQCommandHistory::Load(const char* path) {
    if (!path || !*path) return;
    cKRTextFile file(path);
    if (!file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return;
    cKRString line;
    while (file.ReadLine(line)) Append(std::string(line.Data(), line.Length()));
    file.Close();
}

bool cNQCommandHistory::Save(const char* path) const {
    if (!path || !*path) return false;
    const cKRString target(path);
    cKRTextFile file;
    if (!KRCreateReplacementFile(target, file)) return false;
    cKRString temporary;
    file.GetPathCopy(temporary);
    bool written = true;
    for (const std::string& entry : mEntries)
        written = written && file.WriteLine(entry.data(), uint32_t(entry.size()));
    // Close comes first in the expression so that it runs even after a failed write; its own
    // failure also keeps the old file.
    written = file.Close() && written;
    if (written && KRReplaceFile(temporary, target)) return true;
    KRDeleteFile(temporary);
    return false;
}
