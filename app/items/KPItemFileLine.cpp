/*
 * Builds the file line that closes an item's description and replaces its path after a rename;
 * both go through the same display text, so the old path can be matched.
 */
#include "app/items/KPItemFileLine.h"

#include "app/items/KPItemLabels.h"
#include "framework/text/KRDisplayText.h"

std::string KPItemFileLine(cIKPItemLabels& labels, const std::string& path) {
    return labels.Label(kKPFileLineTable, kKPFileLineIndex) + " " + KRDisplayText(path);
}

bool KPRenameInFileLine(std::string& description, const std::string& from, const std::string& to) {
    const std::string old = " " + KRDisplayText(from);
    if (!description.ends_with(old)) return false;
    // The match covers the blank before the path; adding 1 keeps that blank and replaces only the
    // path.
    description.replace(description.size() - old.size() + 1, std::string::npos, KRDisplayText(to));
    return true;
}
