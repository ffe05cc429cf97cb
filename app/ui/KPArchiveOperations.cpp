/*
 * Renames and deletes the files behind the selected rows while keeping the item records, the rows
 * shown through the view and the open preview in step with the disk. A status change goes through
 * KPChangeArchiveStatus, which picks the new path and handles the preview, then ChangeOne, which
 * moves the file and updates the record only once the move has worked. Deletion closes the preview
 * first, marks the records whose files went, and then drops them from the item list.
 */
#include "app/ui/KPArchiveOperations.h"

#include "app/items/KPItemFileLine.h"
#include "app/ui/KPPreviewPackage.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRDisplayText.h"
#include "platform/FileMove.h"

#include <algorithm>

namespace {

constexpr const char kLogGroup[] = "KPMainMenu";
constexpr int32_t kProblemMessageLevel = 8;
constexpr int32_t kLogLevelError = 2;

// Index of the first character after the last separator, 0 for a bare name. For a path that ends
// in a separator it equals path.size(), so the substr in KPFileNameOf gives an empty name.
size_t NameStart(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? 0 : separator + 1;
}

std::string FailureText(const std::string& label, int error) {
    return label + " " + std::to_string(error) + "\n";
}

// Moves one item's file; on success the item, its description's file line and its row take
// the new name and status.
bool ChangeOne(const sKPSelectedItem& selected, const std::string& to, const std::string& status, bool enabled,
               const sKPArchiveTexts& texts, cIKPArchiveView& view) {
    sKPItemRecord& item = *selected.item;
    int error = 0;
    if (!platform::MoveFileNoReplace(item.fullPath, to, &error)) {
        const std::string text = FailureText(texts.nameChangeFailed, error);
        view.ShowFailure(text);
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevelError, "%s(Attempted to change name of file from %s to %s)\n", text.c_str(),
                     item.fullPath.c_str(), to.c_str());
        return false;
    }
    item.enabledStatus = status;
    item.enabled = enabled;
    // Has to run before fullPath is overwritten, since it takes both the old path and the new one.
    KPRenameInFileLine(item.description, item.fullPath, to);
    item.fullPath = to;
    item.fileName = KRDisplayText(KPFileNameOf(to));
    view.RowChanged(selected.row, item);
    view.DescriptionChanged(item);
    return true;
}

// Opens the preview on path again with its texture list; false (logged) when it fails.
bool Reopen(cKPPreviewPackage& preview, const std::string& path) {
    if (!preview.Open(path)) {
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevelError, "Failed to open segment from file in cKPUIMainMenu::DoChangeArchiveStatus()\n");
        return false;
    }
    return preview.BuildTextureKeyList();
}

}  // namespace

std::string KPWithExtension(const std::string& path, const char* extension) {
    const size_t dot = path.rfind('.');
    // A dot counts only inside the file name: in "a.b/file" it is at 1 and the name starts at 4,
    // so ".package" is appended to the whole path.
    const size_t stem = dot != std::string::npos && dot >= NameStart(path) ? dot : path.size();
    return path.substr(0, stem) + extension;
}

std::string KPFileNameOf(const std::string& path) { return path.substr(NameStart(path)); }

bool KPChangeArchiveStatus(bool disable, const std::vector<sKPSelectedItem>& selection, cKPPreviewPackage& preview,
                           const sKPArchiveTexts& texts, cIKPArchiveView& view) {
    // Taken once before the loop, which may close the preview and reopen it under another name;
    // each item is compared with the path the preview had at the start.
    const std::string previewPath = preview.IsOpen() ? preview.GetPath() : std::string();
    const std::string& status = disable ? texts.disabled : texts.enabled;
    const char* extension = disable ? kKPDisabledExtension : kKPEnabledExtension;
    bool result = false;
    for (const sKPSelectedItem& selected : selection) {
        // An item selected twice is moved once: a successful move flips its enabled flag, so the
        // second entry is skipped here.
        if (!selected.item || selected.item->enabled == !disable) continue;
        const std::string from = selected.item->fullPath;
        const std::string to = KPWithExtension(from, extension);
        const bool previewed = !previewPath.empty() && from == previewPath;
        // The preview's file is closed while it changes name.
        if (previewed) preview.Close();
        result = ChangeOne(selected, to, status, !disable, texts, view);
        // After a refused change the preview comes back on the file as it was. A preview
        // that does not come back ends the operation: the items after it keep their names.
        if (previewed && !Reopen(preview, result ? to : from)) return false;
    }
    return result;
}

void KPCloseIfSelected(const std::vector<sKPSelectedItem>& selection, cKPPreviewPackage& preview) {
    // Only the first entry's row is tested; a negative one counts as no selection.
    if (!preview.IsOpen() || selection.empty() || selection.front().row < 0) return;
    const std::string path = preview.GetPath();
    for (const sKPSelectedItem& selected : selection)
        if (selected.item && selected.item->fullPath == path) {
            preview.Close();
            return;
        }
}

void KPDeleteSelected(const std::vector<sKPSelectedItem>& selection, cKPPreviewPackage& preview,
                      const sKPArchiveTexts& texts, cIKPArchiveView& view, std::vector<sKPItemRecord*>& items) {
    KPCloseIfSelected(selection, preview);
    for (const sKPSelectedItem& selected : selection) {
        if (!selected.item) continue;
        int error = 0;
        if (platform::RemoveOnePath(selected.item->fullPath, &error))
            selected.item->deleted = true;
        else
            view.ShowFailure(FailureText(texts.deletionFailed, error));
    }
    // Removal goes by the mark, after the loop, so one pass is enough and null entries stay. Only
    // pointers leave the vector; the records are not freed here.
    std::erase_if(items, [](const sKPItemRecord* item) { return item && item->deleted; });
}
