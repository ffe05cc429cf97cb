/*
 * Names languages and countries, converts between them and outside ids, and holds the current
 * choice of each together with one locale object that follows it. Languages and countries are
 * passed around as numbers, one more than their row in two constant tables, and in the lookups 0
 * is replaced by the current number before the table is read. Windows ids and POSIX names both end
 * in LanguageOfLCID, which gives a language number. Searches by text run the ordinary getters over
 * the table and compare through the service's locale, so a getter's false result also decides what
 * a search can match.
 */
#include "framework/readers/KRLocaleService.h"

#include "framework/com/KRAutoRef.h"
#include "framework/text/KRTextEncoding.h"
#include "platform/AsciiCase.h"
#include "platform/Environment.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A language number is the row's position plus one, and such numbers are written out in base, in
// sCountry::language and in the returns of LanguageOfLCID. Moving or inserting a row therefore
// changes what all of those mean.
struct sLanguage {
    const char* englishName;
    // Codes repeat between rows, as "zh" does in rows 17 and 18, so a code alone does not identify
    // a language; a search answers the lowest number.
    const char* code;
    const char* runtimeName;
    // The value 1 stands in several rows and is also kUnknownLCID, so an id does not always lead
    // back to its language: Latin (31) gives 1, and LanguageOfLCID(1) gives English.
    uint32_t lcid;
    const char* nativeName;  // null: none
    // A language number again, shared by variants: UK English (2) has 1 and Mexican Spanish (42)
    // has 6, while Brazilian Portuguese (35) is its own base.
    uint32_t base;
    // A country number, one more than the row in kCountries: 54 is the United States.
    uint32_t country;
};

// The array size comes from the header. A row beyond kLanguageCount does not compile, but a count
// larger than the list leaves zeroed rows with null strings at the end.
constexpr sLanguage kLanguages[cKRLocaleService::kLanguageCount] = {
    {"English", "en", "enu", 1033, "English", 1, 54},
    {"UK English", "uk", "eng", 2057, "English", 1, 53},
    {"French", "fr", "fra", 1036, "FranÇais", 3, 17},
    {"German", "de", "deu", 1031, "Deutsch", 4, 19},
    {"Italian", "it", "ita", 1040, "Italiano", 5, 30},
    {"Spanish", "es", "esn", 1034, "Español", 6, 45},
    {"Dutch", "nl", "nld", 1043, "Nederlands", 7, 34},
    {"Danish", "da", "dan", 1030, "Dansk", 8, 14},
    {"Swedish", "sv", "sve", 1053, "Svensk", 9, 46},
    {"Norwegian", "no", "norwegian", 1044, "Untranslated", 10, 36},
    {"Finnish", "fi", "fin", 1035, "Suomi", 11, 16},
    {"Hebrew", "iw", "hebrew", 1037, "Untranslated", 12, 29},
    {"Russian", "ru", "rus", 1049, "Untranslated", 13, 41},
    {"Portuguese", "pt", "ptg", 2070, "Portugues", 14, 39},
    {"Japanese", "ja", "jpn", 1041, "Untranslated", 15, 31},
    {"Polish", "pl", "plk", 1045, "Untranslated", 16, 38},
    {"Simplified Chinese", "zh", "chs", 2052, "Untranslated", 17, 10},
    {"Traditional Chinese", "zh", "cht", 1028, "Untranslated", 18, 22},
    {"Thai", "th", "thai", 1054, "Untranslated", 19, 50},
    {"Korean", "ko", "kor", 1042, "Untranslated", 20, 32},
    {"Hindi", "hi", "hindi", 1081, nullptr, 21, 25},
    {"Arabic", "ar", "arabic", 1025, nullptr, 22, 26},
    {"Bulgarian", "bg", "rus", 1026, nullptr, 13, 7},
    {"Cyrillic", "ru", "rus", 1, nullptr, 13, 41},
    {"Ukranian", "uk", "rus", 1058, nullptr, 13, 52},
    {"Czech", "cs", "csy", 1029, nullptr, 26, 13},
    {"Greek", "el", "ell", 1032, nullptr, 27, 20},
    {"Hungarian", "hu", "hun", 1038, nullptr, 28, 23},
    {"Icelandic", "is", "isl", 1039, nullptr, 29, 24},
    {"Romanian", "ro", "romanian", 1048, nullptr, 30, 40},
    {"Latin", "la", "latin", 1, nullptr, 31, 30},
    {"Slovak", "sk", "sky", 1051, nullptr, 32, 43},
    {"Albanian", "al", "albanian", 1052, nullptr, 33, 1},
    {"Turkish", "tr", "trk", 1055, nullptr, 34, 51},
    {"Brazilian Portuguese", "pt", "ptb", 1046, "Portugues", 35, 6},
    {"Swiss French", "fr", "frs", 1, nullptr, 3, 47},
    {"Canadian French", "fr", "frc", 1, nullptr, 3, 8},
    {"Belgian French", "fr", "frb", 1, nullptr, 3, 5},
    {"Swiss German", "gr", "des", 1, nullptr, 4, 47},
    {"Swiss Italian", "it", "its", 1, nullptr, 5, 47},
    {"Belgian Dutch", "nl", "nlb", 1, nullptr, 7, 5},
    {"Mexican Spanish", "sp", "esm", 2058, nullptr, 6, 33},
    {"Tagalog", "tl", "tagalog", 1, nullptr, 43, 37},
    {"Vietnamese", "vi", "vietnamese", 1066, nullptr, 44, 55},
};

// The country number is the row's position plus one, and sLanguage::country holds these numbers,
// so new rows in the middle would shift them.
struct sCountry {
    const char* name;
    const char* code;  // null: none
    uint32_t language;
};

constexpr sCountry kCountries[cKRLocaleService::kCountryCount] = {
    {"Albania", "al", 0},        {"Argentina", "ar", 6},     {"Australia", "au", 2},
    {"Austria", "at", 4},        {"Belgium", "be", 38},      {"Brazil", "br", 35},
    {"Bulgaria", "bg", 23},      {"Canada", "ca", 1},        {"Chile", "cl", 6},
    {"China", "cn", 17},         {"Colombia", "co", 6},      {"Cuba", "cu", 6},
    {"Czech Republic", "cz", 26}, {"Denmark", "dk", 8},      {"Egypt", "eg", 1},
    {"Finland", "fi", 11},       {"France", "fr", 0},        {"Georgia", "ge", 13},
    {"Germany", "de", 4},        {"Greece", "gr", 27},       {"Holy See", nullptr, 0},
    {"Hong Kong", "hk", 18},     {"Hungray", "hu", 28},      {"Iceland", "is", 29},
    {"India", "in", 1},          {"Iran", "ir", 22},         {"Iraq", "iq", 22},
    {"Ireland", "ie", 2},        {"Israel", "il", 12},       {"Italy", "it", 5},
    {"Japan", "jp", 15},         {"Korea", "kr", 20},        {"Mexico", "mx", 42},
    {"Netherlands", "nl", 7},    {"New Zealand", "nz", 2},   {"Norway", "no", 10},
    {"Philippines", "ph", 43},   {"Poland", "pl", 16},       {"Portugal", "pt", 14},
    {"Romania", "ro", 30},       {"Russia", "ru", 13},  {"Singapore", "sg", 17},
    {"Slovakia", "sk", 32},      {"Slovenia", "si", 1},      {"Spain", "es", 6},
    {"Sweden", "se", 9},         {"Switzerland", "ch", 2},   {"Syria", "sy", 1},
    {"Taiwan", "tw", 18},        {"Thailand", "th", 19},     {"Turkey", "tr", 0},
    {"Ukraine", "ua", 25},       {"United Kingdom", "gb", 2}, {"United States", "us", 1},
    {"Vietnam", "vn", 44},       {"Yugoslavia", "yu", 32},
};

constexpr const char* kUntranslated = "Untranslated";
constexpr const char* kUnknownCountryName = "UnitedStates";
constexpr uint32_t kUnknownLCID = 1;

// Numbers start at 1, so 0 and anything above the count give null. Callers replace 0 by the
// current language first and must handle null themselves.
const sLanguage* Language(uint32_t number) {
    return number >= 1 && number <= cKRLocaleService::kLanguageCount ? &kLanguages[number - 1] : nullptr;
}

const sCountry* Country(uint32_t number) {
    return number >= 1 && number <= cKRLocaleService::kCountryCount ? &kCountries[number - 1] : nullptr;
}

// Windows primary language ids and the languages they give.
constexpr uint16_t kLangArabic = 0x01, kLangChinese = 0x04, kLangEnglish = 0x09, kLangSpanish = 0x0A;

// The Windows language id to language table (only the low 16 bits of an id count).
uint32_t LanguageOfLCID(uint32_t lcid) {
    // An id holds the primary language in its low 10 bits and the sublanguage in the 6 above.
    // 0x080A splits into primary 0x0A and sub 2, which gives Mexican Spanish (42); 0x0C0A has sub
    // 3 and gives Spanish (6).
    const uint16_t id = uint16_t(lcid);
    const uint16_t primary = id & 0x3FF;
    const uint16_t sub = id >> 10;
    if (primary == kLangArabic && sub >= 1 && sub <= 16) return 22;
    if (primary == kLangSpanish && sub >= 1 && sub <= 20) return sub == 2 ? 42 : 6;
    // Sublanguages 1 and 4 (0x0409 and 0x1009) are left out on purpose of the test and reach the
    // default below, which is English (1).
    if (primary == kLangEnglish && (sub == 2 || sub == 3 || (sub >= 5 && sub <= 13))) return 2;
    // Traditional Chinese takes 0x0404 and 0x0C04, Simplified takes 0x0804, 0x1004 and 0x1404. Any
    // other sublanguage falls through to the switch and ends as English.
    if (primary == kLangChinese) {
        if (sub == 1 || sub == 3) return 18;
        if (sub == 2 || sub == 4 || sub == 5) return 17;
    }
    // From here the whole 16-bit id must match. Regional ids give the main language rather than
    // the regional row: 0x0807 gives German (4), not Swiss German (39).
    switch (id) {
        case 0x0402: return 23;
        case 0x0405: return 26;
        case 0x0406: return 8;
        case 0x0407: case 0x0807: case 0x0C07: case 0x1007: case 0x1407: return 4;
        case 0x0408: return 27;
        case 0x040B: return 11;
        case 0x040C: case 0x080C: case 0x0C0C: case 0x100C: case 0x140C: case 0x180C: return 3;
        case 0x040D: return 12;
        case 0x040E: return 28;
        case 0x040F: return 29;
        case 0x0410: case 0x0810: return 5;
        case 0x0411: return 15;
        case 0x0412: case 0x0812: return 20;
        case 0x0413: case 0x0813: return 7;
        case 0x0414: case 0x0814: return 10;
        case 0x0415: return 16;
        case 0x0416: return 35;
        case 0x0816: return 14;
        case 0x0418: return 30;
        case 0x0419: return 13;
        case 0x041B: return 32;
        case 0x041C: return 33;
        case 0x041D: case 0x081D: return 9;
        case 0x041E: return 19;
        case 0x041F: return 34;
        case 0x0422: return 25;
        case 0x042A: return 44;
        case 0x0439: return 21;
        // An unknown id is indistinguishable from English in the result.
        default: return 1;
    }
}

// Turns a null table string into an empty text, so the getters can pass optional fields and
// missing rows straight through.
void AssignText(cIKRString& out, const char* text) { out.AssignCString(text ? text : ""); }

}  // namespace

// POSIX language and territory to the Windows locale id the language table reads.
uint32_t KRLanguageFromPosixLocale(const char* name) {
    struct sPosix {
        const char* language;
        const char* territory;  // "" for any
        uint16_t lcid;
    };
    // The first match wins, so entries with a territory must stand before the open entry of the
    // same language. "en_GB" stops at 0x0809 and becomes 2; "en_US" passes the five English
    // territories, stops at 0x0409 and becomes 1.
    static constexpr sPosix kPosix[] = {
        {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "NZ", 0x1409}, {"en", "IE", 0x1809},
        {"en", "ZA", 0x1C09}, {"en", "", 0x0409},   {"fr", "", 0x040C},   {"de", "", 0x0407},
        {"it", "", 0x0410},   {"es", "MX", 0x080A}, {"es", "", 0x0C0A},   {"nl", "", 0x0413},
        {"da", "", 0x0406},   {"sv", "", 0x041D},   {"nb", "", 0x0414},   {"nn", "", 0x0814},
        {"no", "", 0x0414},   {"fi", "", 0x040B},   {"he", "", 0x040D},   {"iw", "", 0x040D},
        {"ru", "", 0x0419},   {"pt", "BR", 0x0416}, {"pt", "", 0x0816},   {"ja", "", 0x0411},
        {"pl", "", 0x0415},   {"zh", "TW", 0x0404}, {"zh", "HK", 0x0C04}, {"zh", "", 0x0804},
        {"th", "", 0x041E},   {"ko", "", 0x0412},   {"hi", "", 0x0439},   {"ar", "", 0x0401},
        {"bg", "", 0x0402},   {"uk", "", 0x0422},   {"cs", "", 0x0405},   {"el", "", 0x0408},
        {"hu", "", 0x040E},   {"is", "", 0x040F},   {"ro", "", 0x0418},   {"sk", "", 0x041B},
        {"sq", "", 0x041C},   {"tr", "", 0x041F},   {"vi", "", 0x042A},
    };
    if (!name) return cKRLocaleService::kDefaultLanguage;
    const std::string_view text(name);
    // Without a separator the search gives npos and the whole text is the language. "C" and
    // "POSIX" match no entry and so end as English.
    const std::string_view language = text.substr(0, text.find_first_of("_.@"));
    std::string_view territory;
    // For "pt_BR.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters,
    // "BR", are taken. With no dot or at sign the count is huge and substr stops at the end of the
    // text. Without an underscore the territory stays empty.
    if (const size_t underscore = text.find('_'); underscore != std::string_view::npos)
        territory = text.substr(underscore + 1, text.find_first_of(".@", underscore) - underscore - 1);
    for (const sPosix& entry : kPosix) {
        if (!platform::EqualsNoCase(language, entry.language)) continue;
        if (*entry.territory && !platform::EqualsNoCase(territory, entry.territory)) continue;
        return LanguageOfLCID(entry.lcid);
    }
    return cKRLocaleService::kDefaultLanguage;
}

// The locale is set up directly because SetLanguage would return at once: mLanguage already holds
// the default. The C runtime's locale is therefore not touched until a different language is set.
cKRLocaleService::cKRLocaleService() : cKRSystemService(kServiceID, kPriority), mLocale(new cKRLocale) {
    mLocale->ResetSpacing();
    mLocale->SetLanguage(kDefaultLanguage);
    mLocale->SetCountry(kDefaultCountry);
}

cKRLocaleService::~cKRLocaleService() { mLocale->Release(); }

// The cast picks one of the two base paths to cIKRUnknown; a direct conversion from the class
// would be ambiguous.
cIKRUnknown* cKRLocaleService::Create() { return static_cast<cIKRSystemService*>(new cKRLocaleService); }

bool cKRLocaleService::QueryInterface(uint32_t iid, void** out) {
    // The cast moves the pointer to the second base, whose virtual table the caller expects. The
    // reference added here belongs to the caller.
    if (iid == cIKRLocaleService::kIID) {
        *out = static_cast<cIKRLocaleService*>(this);
        AddRef();
        return true;
    }
    // The framework also asks for the identity (1) when it registers the service.
    if (iid == cIKRSystemService::kIID || iid == 1) return cKRSystemService::QueryInterface(iid, out);
    // An unknown interface leaves out unwritten.
    return false;
}

bool cKRLocaleService::AddAllowedLanguage(uint32_t language) {
    // The first insertion turns an empty set, which allows everything, into a restriction: after
    // adding 4 alone, 5 is no longer allowed. The result is true even for a number that was
    // ignored.
    if (language <= kLanguageCount) mAllowed.insert(language);
    return true;
}

// Removing the last entry lifts the restriction, because an empty set allows every language.
bool cKRLocaleService::RemoveAllowedLanguage(uint32_t language) { return mAllowed.erase(language) > 0; }

bool cKRLocaleService::IsLanguageAllowed(uint32_t language) { return mAllowed.empty() || mAllowed.count(language); }

// Data files are always parsed in the C locale: only collation, money and time follow the
// language (the framework never applies a numeric locale).
bool cKRLocaleService::SetLanguage(uint32_t language) {
    // Here 0 asks for the default language, not the current one as in the lookups.
    if (language == 0) language = kDefaultLanguage;
    // This stands before the permission check, so setting the current language again succeeds even
    // if it has since been disallowed.
    if (language == mLanguage) return true;
    // A refused language leaves the current language, the locale object and the C runtime as they
    // were.
    if (!IsLanguageAllowed(language)) return false;
    mLanguage = language;
    mLocale->SetLanguage(language);
    cKRString runtimeName;
    if (!GetLanguageRuntimeName(runtimeName, language)) return false;
    // The first category that KRSetCLocale refuses ends the loop; earlier ones keep the new
    // setting and the call still returns true, since the service's own language has already
    // changed.
    for (int category : {LC_COLLATE, LC_MONETARY, LC_NUMERIC, LC_TIME})
        if (!KRSetCLocale(category, runtimeName.CStr())) break;
    return true;
}

uint32_t cKRLocaleService::GetSystemLanguage() {
    // This is the POSIX order of precedence, with an empty variable counting as unset. The first
    // non-empty value decides even if it names no known language: LC_ALL=C with LANG=de_DE gives
    // English.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::optional<std::string> value = platform::GetEnvironmentValue(variable);
        if (value && !value->empty()) return KRLanguageFromPosixLocale(value->c_str());
    }
    return kDefaultLanguage;
}

uint32_t cKRLocaleService::GetLanguageLCID(uint32_t language) {
    const sLanguage* entry = Language(Current(language));
    return entry ? entry->lcid : kUnknownLCID;
}

uint32_t cKRLocaleService::GetLanguageFromLCID(uint32_t lcid) { return LanguageOfLCID(lcid); }

bool cKRLocaleService::GetLanguageRuntimeName(cIKRString& out, uint32_t language) {
    // On failure out keeps its old text, unlike in GetLanguageName, which empties it.
    const sLanguage* entry = Language(Current(language));
    if (!entry) return false;
    AssignText(out, entry->runtimeName);
    return true;
}

// The argument is a cursor: start with 0 and pass the result back in. With 4 and 9 allowed it goes
// 4, 9, then 45 with false. A cursor already past the end is set to 45 again, so further calls
// keep answering false.
bool cKRLocaleService::NextAllowedLanguage(uint32_t& language) {
    while (language < kLanguageCount) {
        ++language;
        if (IsLanguageAllowed(language)) return true;
    }
    language = kLanguageCount + 1;
    return false;
}

bool cKRLocaleService::GetLanguageName(cIKRString& out, uint32_t language) {
    const sLanguage* entry = Language(Current(language));
    // A number outside the table empties out as well as returning false.
    AssignText(out, entry ? entry->englishName : nullptr);
    return entry != nullptr;
}

bool cKRLocaleService::GetLanguageNameNonEmpty(cIKRString& out, uint32_t language) {
    GetLanguageName(out, language);
    return out.Length() > 0;
}

bool cKRLocaleService::GetLanguageNativeName(cIKRString& out, uint32_t language) {
    const sLanguage* entry = Language(Current(language));
    // A row without a native name leaves out untouched, so text already in it would be taken for
    // the answer; callers need to pass an empty string. A row that stores "Untranslated" counts as
    // having a name and returns true.
    if (entry && entry->nativeName) AssignText(out, entry->nativeName);
    if (out.Length() == 0) {
        AssignText(out, kUntranslated);
        return false;
    }
    return true;
}

bool cKRLocaleService::ToUpperInPlace(cIKRString& text, uint32_t language) {
    cKRAutoRef<cIKRLocale> locale;
    // CreateLocale hands over a reference, which is adopted here rather than added to. A separate
    // locale is used so that the service's own one keeps its language.
    locale.Adopt(CreateLocale(Current(language)));
    // The result goes to a second string, so text is unchanged when the conversion fails.
    cKRString upper;
    if (!locale->ToUpper(text, upper)) return false;
    text.AssignChars(upper.Data(), upper.Length());
    return true;
}

uint32_t cKRLocaleService::GetBaseLanguage(uint32_t language) {
    const uint32_t number = Current(language);
    const sLanguage* entry = Language(number);
    // An unlisted number is its own base, so comparing the bases of two unknown languages still
    // tells them apart.
    return entry ? entry->base : number;
}

bool cKRLocaleService::GetLanguageCode(cIKRString& out, uint32_t language) {
    const sLanguage* entry = Language(Current(language));
    AssignText(out, entry ? entry->code : nullptr);
    return entry != nullptr;
}

bool cKRLocaleService::GetCountryCode(cIKRString& out, uint32_t country) {
    const sCountry* entry = Country(country == 0 ? mCountry : country);
    AssignText(out, entry ? entry->code : nullptr);
    // A listed country may have no code: Holy See (21) gives an empty text and false.
    return entry && entry->code;
}

bool cKRLocaleService::SetCountry(uint32_t country) {
    // As in SetLanguage, 0 selects the default rather than the current value. Numbers outside the
    // table are stored too, and the lookups then give their fallbacks.
    mCountry = country == 0 ? kDefaultCountry : country;
    mLocale->SetCountry(mCountry);
    return true;
}

uint32_t cKRLocaleService::GetCountryLanguage(uint32_t country) {
    const sCountry* entry = Country(country == 0 ? mCountry : country);
    // A 0 result, for an unlisted country or a row holding 0, would mean the current language if
    // passed on to a language lookup.
    return entry ? entry->language : 0;
}

uint32_t cKRLocaleService::GetLanguageCountry(uint32_t language) {
    const sLanguage* entry = Language(Current(language));
    return entry ? entry->country : kDefaultCountry;
}

bool cKRLocaleService::GetCountryName(cIKRString& out, uint32_t country) {
    const sCountry* entry = Country(country == 0 ? mCountry : country);
    // An unlisted country still fills out with a placeholder name, so the result and not the text
    // tells whether it was found.
    AssignText(out, entry ? entry->name : kUnknownCountryName);
    return entry != nullptr;
}

// Tries numbers 1 to last in order and answers the lowest match; it starts at 1 because the
// getters read 0 as the current entry. On a miss out receives the fallback, so the return value is
// the only sign of failure. The comparison runs in the service's locale and so in the current
// language.
template <class Getter>
bool cKRLocaleService::FindByText(const cIKRString& text, uint32_t last, uint32_t fallback, uint32_t& out,
                                  Getter get) {
    cKRString candidate;
    for (uint32_t number = 1; number <= last; ++number) {
        // Needed because GetLanguageNativeName can leave its output alone: at 36, which has no
        // native name, the candidate would still hold "Portugues" from 35.
        candidate.Clear();
        // The getter's result is tested first, so an entry without text is skipped and an empty
        // search text does not match Holy See's missing code.
        if (get(candidate, number) && mLocale->Compare(candidate, text, false) == 0) {
            out = number;
            return true;
        }
    }
    out = fallback;
    return false;
}

bool cKRLocaleService::FindLanguageByName(const cIKRString& name, uint32_t& language) {
    return FindByText(name, kLanguageCount, kDefaultLanguage, language,
                      [this](cIKRString& out, uint32_t n) { return GetLanguageName(out, n); });
}

// Native names repeat, and the lower number wins: "Portugues" gives 14, never 35, and "English"
// gives 1.
bool cKRLocaleService::FindLanguageByNativeName(const cIKRString& name, uint32_t& language) {
    return FindByText(name, kLanguageCount, kDefaultLanguage, language,
                      [this](cIKRString& out, uint32_t n) { return GetLanguageNativeName(out, n); });
}

bool cKRLocaleService::FindLanguageByCode(const cIKRString& code, uint32_t& language) {
    return FindByText(code, kLanguageCount, kDefaultLanguage, language,
                      [this](cIKRString& out, uint32_t n) { return GetLanguageCode(out, n); });
}

// Country searches run one past the table, where the lookups answer false.
bool cKRLocaleService::FindCountryByCode(const cIKRString& code, uint32_t& country) {
    return FindByText(code, kCountryCount + 1, kDefaultCountry, country,
                      [this](cIKRString& out, uint32_t n) { return GetCountryCode(out, n); });
}

bool cKRLocaleService::FindCountryByName(const cIKRString& name, uint32_t& country) {
    // At 57 the getter writes its placeholder name but answers false, so the placeholder is not
    // matched there.
    return FindByText(name, kCountryCount + 1, kDefaultCountry, country,
                      [this](cIKRString& out, uint32_t n) { return GetCountryName(out, n); });
}

cIKRLocale* cKRLocaleService::GetLocale(uint32_t language) {
    // Any other language gives null; its locale has to come from CreateLocale.
    return (language == 0 || language == mLanguage) ? mLocale : nullptr;
}

cIKRLocale* cKRLocaleService::CreateLocale(uint32_t language) {
    auto* locale = new cKRLocale;
    // The number is used as given, with 0 not replaced by the current language, which is why
    // ToUpperInPlace resolves it beforehand. The country is the default one, not mCountry.
    locale->SetLanguage(language);
    locale->SetCountry(kDefaultCountry);
    locale->AddRef();
    return locale;
}

bool cKRLocaleService::GetAllowedLanguageNames(std::vector<cKRString>& names) {
    names.clear();
    // The cursor starts before language 1. With no restriction set, the loop yields all 44 names.
    uint32_t language = 0;
    cKRString name;
    while (NextAllowedLanguage(language)) {
        GetLanguageName(name, language);
        names.push_back(name);
    }
    return true;
}

bool cKRLocaleService::GetAllowedLanguages(std::vector<uint32_t>& languages) {
    // This copies the restriction itself: with none set the list is empty, although
    // GetAllowedLanguageNames then lists every language.
    languages.assign(mAllowed.begin(), mAllowed.end());
    return true;
}
