#pragma once
#include <string>

class cIKPItemLabels;

// The line that ends an item's description and names its file: label (18, 35), a blank and
// the path as text to show (each byte of the name that is not UTF-8 shown as U+FFFD; the
// item's path itself keeps the file's bytes).
inline constexpr unsigned kKPFileLineTable = 18, kKPFileLineIndex = 35;
std::string KPItemFileLine(cIKPItemLabels& labels, const std::string& path);

// After the item's file changed name from one path to another: the file line at the end of
// its description names the new path. False, with the description unchanged, when the
// description does not end with the old path.
bool KPRenameInFileLine(std::string& description, const std::string& from, const std::string& to);
