#pragma once
#include <functional>
#include <string>
#include <vector>

// The content folders' files as the loading screen reads them, one per tick.

// Lists a folder (program form, ending in '/') recursively: its files first, then each
// sub-folder in turn, every folder's entries sorted by their bytes, so that the order never
// depends on the file system. A folder reached twice (through a link) is entered once; a
// link back into a folder being listed (a loop), a folder past the walk's depth bound and
// a folder that cannot be read are reported and skipped. Paths use '/'.
using tKPScanProblem = std::function<void(const std::string& folder, const std::string& why)>;
std::vector<std::string> KPListFolderRecursive(const std::string& folder, const tKPScanProblem& problem);

// Whether the package at path (a path the resource manager gives) is one that the item reader
// reads: named exactly ".package" and below one of the content folders.
bool KPIsContentItemPath(const std::string& path, const std::vector<std::string>& contentFolders);

// One merge step of a merge sort, which assumes nothing of either list's order: a cursor
// walks the file list; the folder list's next path goes in front of the cursor when it
// compares less than the path there (bytes as unsigned, a prefix first; equal paths keep
// the one already there first), else the cursor moves on; what is left is appended.
void KPMergeFileList(std::vector<std::string>& files, const std::vector<std::string>& folderFiles);

// The progress bar's width after reading done of count files: trunc(done x range / count),
// taken in 64 bits; the full range when there are no files.
int32_t KPProgressWidth(uint32_t done, uint32_t count, int32_t range);
