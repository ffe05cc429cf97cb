#pragma once
#include "app/items/KPItemRecord.h"
#include "app/ui/KPWebService.h"

#include <cstdint>
#include <string>

// Opening an item's detail page on the web service in the user's browser (the right click
// on a list row, or button 1).
struct sKPDetailPageOpening {
    enum eOutcome {
        kOpened,        // the opener started with the address
        kNoChecksum,    // the item has no checksum (a damaged file): nothing was opened
        kOpenerFailed,  // the opener could not start: show the address to the user instead
    };
    eOutcome outcome = kNoChecksum;
    std::string address;  // the page's address when the item has a checksum
    std::string reason;   // why the opener could not start
};

sKPDetailPageOpening KPOpenDetailPage(const sKPWebHost& host, const sKPItemRecord& item, uint32_t language);
