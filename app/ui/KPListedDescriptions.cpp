/*
 * Refreshes the descriptions of listed objects from their files while the preview's file is
 * closed. The preview's path is noted before closing and used to reopen it afterwards. A file that
 * cannot be read is logged, and the remaining items are still handled.
 */
#include "app/ui/KPListedDescriptions.h"

#include "app/items/KPItemFileLine.h"
#include "app/ui/IKPAppFW.h"
#include "app/ui/KPPreviewPackage.h"
#include "framework/log/BQDebugMessage.h"

#include <string>

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr int32_t kFailureLevel = 2;

void Fail(const char* format, const std::string& path) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, kFailureLevel, format, path.c_str());
}

void Rebuild(sKPItemRecord& item, cIKPAppFW* application, cIKPItemLabels& labels) {
    item.description.clear();
    if (!application || !application->ReadFileObjectInfo(item))
        Fail("The object information of %s could not be read again\n", item.fullPath);
    // "a.b.txt" becomes "a.b". A name without a dot is kept whole, since find_last_of then answers
    // npos.
    if (item.displayName.empty()) item.displayName = item.fileName.substr(0, item.fileName.find_last_of('.'));
    // Appended, because the read above may have put text into the description; after a failed read
    // the file line is added all the same.
    item.description += KPItemFileLine(labels, item.fullPath);
}

}  // namespace

void KPRebuildListedDescriptions(const std::vector<sKPItemRecord*>& items, const std::vector<size_t>& listed,
                                 cIKPAppFW* application, cIKPItemLabels& labels, cKPPreviewPackage& preview) {
    const std::string previewPath = preview.IsOpen() ? preview.GetPath() : std::string();
    preview.Close();
    for (const size_t index : listed) {
        sKPItemRecord* item = index < items.size() ? items[index] : nullptr;
        if (item && item->kind == kKPItemObject) Rebuild(*item, application, labels);
    }
    // An empty path means there was no open preview to bring back.
    if (previewPath.empty()) return;
    if (preview.Open(previewPath))
        preview.BuildTextureKeyList();
    else
        Fail("The preview of %s could not be opened again\n", previewPath);
}
