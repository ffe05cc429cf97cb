/*
 * Picks the display language from the command line, the registry number or the locale, in that
 * order, and reports which one decided.
 */
#include "app/start/KPLanguage.h"

#include "framework/readers/KRLocaleService.h"
#include "framework/text/KRCommandLine.h"

namespace {

constexpr uint32_t kGameLanguageCount = 24;
// Index n - 1 holds the locale language of game language n.
constexpr int32_t kLocaleOfGameLanguage[kGameLanguageCount] = {
    1, 3, 4, 5, 6, 9, 11, 7, 8, 35, 26, kKPNoLanguage, kKPNoLanguage, 15, 20, kKPNoLanguage, 17, 18, 2, 16, 19, 10, 14, 28,
};

}  // namespace

int32_t KPLocaleLanguageOfGameNumber(uint32_t gameNumber) {
    // Zero must be refused before the subtraction below, where it would wrap around. Number 10
    // reads index 9 and gives 35.
    if (gameNumber < 1 || gameNumber > kGameLanguageCount) return kKPNoLanguage;
    return kLocaleOfGameLanguage[gameNumber - 1];
}

sKPLanguageChoice KPChooseLanguage(cIKRLocaleService* locale, cKRCommandLine* line, const uint32_t* registryNumber) {
    sKPLanguageChoice choice;
    cKRString name;
    uint32_t named = 0;
    // A name the locale does not know falls through to the next source.
    if (locale && line && line->GetSwitchValue("l", name, true) && !name.IsEmpty() &&
        locale->FindLanguageByName(name, named)) {
        choice.language = int32_t(named);
        choice.source = eKPLanguageSource::kSwitch;
        return choice;
    }
    // A registry number decides even when it maps to kKPNoLanguage; the locale's default is not
    // tried then.
    if (registryNumber) {
        choice.language = KPLocaleLanguageOfGameNumber(*registryNumber);
        choice.source = eKPLanguageSource::kRegistry;
        return choice;
    }
    // Without a locale service the language stays 1.
    if (locale) choice.language = int32_t(locale->GetSystemLanguage());
    return choice;
}
