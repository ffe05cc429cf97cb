/*
 * Builds the page address from the item's checksum text and hands it to the browser opener,
 * answering how far it got. An empty address ends the attempt before the opener runs.
 */
#include "app/ui/KPDetailPage.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "platform/BrowserOpener.h"

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr int32_t kTraceLevel = 5;

}  // namespace

sKPDetailPageOpening KPOpenDetailPage(const sKPWebHost& host, const sKPItemRecord& item, uint32_t language) {
    sKPDetailPageOpening opening;
    opening.address = KPDetailPageAddress(host, item.checksumText, language);
    if (opening.address.empty()) {
        cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogInfo, "'%s' has no checksum: no detail page\n", item.fullPath.c_str());
        opening.outcome = sKPDetailPageOpening::kNoChecksum;
        return opening;
    }
    // The address stays in the answer when the opener fails, beside the reason, so the caller can
    // still show it.
    if (platform::OpenInBrowser(opening.address, &opening.reason)) {
        opening.outcome = sKPDetailPageOpening::kOpened;
        return opening;
    }
    cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kKRLogError, "%s; the detail page is '%s'\n", opening.reason.c_str(), opening.address.c_str());
    opening.outcome = sKPDetailPageOpening::kOpenerFailed;
    return opening;
}
