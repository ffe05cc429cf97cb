#include "app/items/KPItemLabels.h"

#include "console/NQLocalizedString.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/readers/KRLocaleService.h"

std::string cKPLocalizedItemLabels::Label(uint32_t table, uint32_t index) {
    return cNQLocalizedString(table, index).ToStdString();
}

uint32_t cKPLocalizedItemLabels::Language() {
    const uint32_t language = KRGetLocaleService() ? KRGetLocaleService()->GetLanguage() : 0;
    return language == 0 ? cKRLocaleService::kDefaultLanguage : language;
}

std::string cKPItemLabelTokens::Label(uint32_t table, uint32_t index) {
    return "{" + std::to_string(table) + "," + std::to_string(index) + "}";
}
