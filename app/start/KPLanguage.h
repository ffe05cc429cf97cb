#pragma once
#include <cstdint>

class cIKRLocaleService;
class cKRCommandLine;

// The display language: the switch "l" names it; else the game's registry number
// ("Language" of the game key's "\1.0") through the table below; else the locale's default.

inline constexpr int32_t kKPNoLanguage = -1;

// The locale language of a game language number: 1..24 through the game's table (some map
// to none), any other number to none.
int32_t KPLocaleLanguageOfGameNumber(uint32_t gameNumber);

// Where the language came from.
enum class eKPLanguageSource { kSwitch, kRegistry, kLocaleDefault };

struct sKPLanguageChoice {
    int32_t language = 1;
    eKPLanguageSource source = eKPLanguageSource::kLocaleDefault;
};

// Chooses the language (registryNumber: the game's number when it could be read) without
// setting it.
sKPLanguageChoice KPChooseLanguage(cIKRLocaleService* locale, cKRCommandLine* line, const uint32_t* registryNumber);
