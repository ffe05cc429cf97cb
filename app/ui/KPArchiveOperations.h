#pragma once
// Enabling, disabling and deleting content items' files for the main menu. The game loads
// ".package" files and skips ".packagedisabled" ones, so a change of extension switches an
// item off or on. No operation ever replaces or loses a file: a name change onto a name
// that exists is refused (the item is present as both), and a failed name change is
// reported for its item while the others go on.
#include "app/items/KPItemRecord.h"

#include <cstdint>
#include <string>
#include <vector>

class cKPPreviewPackage;

inline constexpr char kKPEnabledExtension[] = ".package";
inline constexpr char kKPDisabledExtension[] = ".packagedisabled";

// The labels the operations show, from the string tables.
struct sKPArchiveTexts {
    std::string enabled;           // an enabled item's status
    std::string disabled;          // a disabled item's status
    std::string nameChangeFailed;  // before " <errno>\n"
    std::string deletionFailed;    // before " <errno>\n"
};

// One selected list row and its item.
struct sKPSelectedItem {
    int32_t row = -1;
    sKPItemRecord* item = nullptr;
};

// What the operations ask of the main menu.
class cIKPArchiveView {
public:
    // The failure dialog with the whole text (label, error number, line end).
    virtual void ShowFailure(const std::string& text) = 0;
    // The row shows the item as it is now (its name and status after a change of name).
    virtual void RowChanged(int32_t row, const sKPItemRecord& item) = 0;
    // The item's description changed (its file line names the file's new name).
    virtual void DescriptionChanged(const sKPItemRecord& item) = 0;

protected:
    ~cIKPArchiveView() = default;
};

// The path with the extension of its file name replaced (or added when it has none).
std::string KPWithExtension(const std::string& path, const char* extension);
// The file name of a path (after the last '\' or '/').
std::string KPFileNameOf(const std::string& path);

// Disables (true) or enables the selected items: each not in that state yet (its enabled
// flag, which follows its file's extension and so its status text) gets the other
// extension, its status, path, file name (extension kept, shown whole) and description file
// line, and its row is shown again. The preview closes before its file changes name and
// reopens under the new name with its texture list; a failed reopen is logged and answers
// false at once, the items after it left alone. Otherwise answers the outcome of the last item changed,
// false when every item was left alone.
bool KPChangeArchiveStatus(bool disable, const std::vector<sKPSelectedItem>& selection, cKPPreviewPackage& preview,
                           const sKPArchiveTexts& texts, cIKPArchiveView& view);

// Closes the preview when its file is a selected item's.
void KPCloseIfSelected(const std::vector<sKPSelectedItem>& selection, cKPPreviewPackage& preview);

// Deletes the selected items' files (the preview closed first when it is one of them):
// each deleted item is marked and taken out of items, order kept; a failure shows its
// dialog and the item stays. Only the item's own path goes, a symbolic link itself.
void KPDeleteSelected(const std::vector<sKPSelectedItem>& selection, cKPPreviewPackage& preview,
                      const sKPArchiveTexts& texts, cIKPArchiveView& view, std::vector<sKPItemRecord*>& items);
