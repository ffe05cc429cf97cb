/*
 * Renders weekday and month names, times, dates, amounts and personal names by the rules of one
 * language, and also maps letter case and picks a Windows code page. A name lookup goes from
 * mLanguage through a selector such as DayNames to a static table, and AssignName turns the entry,
 * or its absence, into text. Numbers are built in layers: GetThousandsSeparator feeds GroupDigits,
 * which feeds FormatInteger and FormatCurrency, and FormatCurrencyFloat borrows its layout from
 * FormatCurrency. The methods share the language, the country and mBlank, so SetLanguage has to
 * come before the calls it should affect. Sets of language numbers are written out method by
 * method; where a number is missing, the default branch answers.
 */
#include "framework/readers/KRLocale.h"

#include "platform/Collation.h"
#include "platform/UnicodeCase.h"

#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

// ---- name tables ----

using tNames7 = const char* const[7];
using tNames12 = const char* const[12];

// Position is meaning in these tables: entry 0 answers index 1. A table with too few names would
// still compile and end in null pointers, which AssignName would pass on as if they were names.
constexpr tNames7 kDaysEnglish = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr tNames7 kDaysFrench = {"Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"};
constexpr tNames7 kDaysGerman = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
constexpr tNames7 kDaysItalian = {"Lunedì", "Martedì", "Mercoledì", "Giovedì", "Venerdì", "Sabato", "Domenica"};
constexpr tNames7 kDaysSpanish = {"Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado", "Domingo"};
constexpr tNames7 kDaysDutch = {"Maandag", "Dinsdag", "Woensdag", "Donderdag", "Vrijdag", "Zaterdag", "Zondag"};
constexpr tNames7 kDaysDanish = {"Mandag", "Tirsdag", "Onsdag", "Torsdag", "Fredag", "Lørdag", "Søndag"};
constexpr tNames7 kDaysFinnish = {"Maanantai", "Tiistai", "Keskiviikko", "Torstai", "Perjantai", "Lauantai", "Sunnuntai"};
constexpr tNames7 kDaysPortuguese = {"Segunda-feira", "Terça-feira", "Quarta-feira", "Quinta-feira",
                                     "Sexta-feira",   "Sábado",      "Domingo"};
constexpr tNames7 kDaysJapanese = {"月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日", "日曜日"};
constexpr tNames7 kDaysChinese = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期天"};
constexpr tNames7 kDaysKorean = {"월요일", "화요일", "수요일", "목요일", "금요일", "토요일", "일요일"};

// Short names have no common width: "Thur" has four letters and the Spanish ones a single letter,
// so a caller cannot count on a fixed column.
constexpr tNames7 kShortDaysEnglish = {"Mon", "Tue", "Wed", "Thur", "Fri", "Sat", "Sun"};
constexpr tNames7 kShortDaysFrench = {"lun", "mar", "mer", "jeu", "ven", "sam", "dim"};
constexpr tNames7 kShortDaysGerman = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
constexpr tNames7 kShortDaysItalian = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};
constexpr tNames7 kShortDaysSpanish = {"L", "M", "X", "J", "V", "S", "D"};
constexpr tNames7 kShortDaysDutch = {"Ma", "Di", "Wo", "Do", "Vr", "Za", "Zo"};
constexpr tNames7 kShortDaysDanish = {"Man", "Tir", "Ons", "Tor", "Fre", "Lør", "Søn"};
constexpr tNames7 kShortDaysSwedish = {"Mån", "Tis", "Ons", "Tor", "Fre", "Lör", "Sön"};
constexpr tNames7 kShortDaysFinnish = {"ma", "ti", "ke", "to", "pe", "la", "su"};
constexpr tNames7 kShortDaysRussian = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
constexpr tNames7 kShortDaysPortuguese = {"Seg", "Ter", "Qua", "Qui", "Sex", "Sab", "Dom"};
constexpr tNames7 kShortDaysPolish = {"Po", "Wt", "Śv", "Cz", "Pt", "So", "N"};
constexpr tNames7 kShortDaysThai = {"อา", "จ", "อ", "พ", "พฤ", "ศ", "ส"};
constexpr tNames7 kShortDaysCzech = {"Po", "Út", "St", "Čt", "Pá", "So", "Ne"};

constexpr tNames12 kMonthsEnglish = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
constexpr tNames12 kMonthsFrench = {"janvier", "Février", "mars",      "avril",   "mai",      "juin",
                                    "juillet", "Août",    "septembre", "octobre", "novembre", "Décembre"};
constexpr tNames12 kMonthsGerman = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
constexpr tNames12 kMonthsItalian = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                                     "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};
constexpr tNames12 kMonthsSpanish = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                     "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
constexpr tNames12 kMonthsDutch = {"Januari", "Februari", "Maart",     "April",   "Mei",      "Juni",
                                   "Juli",    "Augustus", "September", "Oktober", "November", "December"};
constexpr tNames12 kMonthsDanish = {"januar", "februar", "marts",     "april",   "maj",      "juni",
                                    "juli",   "august",  "september", "oktober", "november", "december"};
constexpr tNames12 kMonthsSwedish = {"Januari", "Februari", "Mars",      "April",   "Maj",      "Juni",
                                     "Juli",    "Augusti",  "September", "Oktober", "November", "December"};
constexpr tNames12 kMonthsFinnish = {"tamikuu",  "helmikuu", "maaliskuu", "huhtikuu", "toukokuu",  "kesäkuu",
                                     "heinäkuu", "elokuu",   "syyskuu",   "lokakuu",  "marraskuu", "joulukuu"};
constexpr tNames12 kMonthsPortuguese = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                        "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
constexpr tNames12 kMonthsJapanese = {"1 月", "2 月", "3 月", "4 月",  "5 月",  "6 月",
                                      "7 月", "8 月", "9 月", "10 月", "11 月", "12 月"};
constexpr tNames12 kMonthsPolish = {"Styczeń", "Luty",     "Marzec",    "Kwiecień",    "Maj",      "Czerwiec",
                                    "Lipiec",  "Sierpień", "Wrzesień",  "Październik", "Listopad", "Grudzień"};
constexpr tNames12 kMonthsChinese = {"1月", "2月", "3月", "4月",  "5月",  "6月",
                                     "7月", "8月", "9月", "10月", "11月", "12月"};
constexpr tNames12 kMonthsKorean = {"1월", "이월", "3월", "4월",  "오월", "유월",
                                    "칠월", "팔월", "9월", "10월", "11월", "십이월"};

// The abbreviations carry no full stop, because FormatDate adds its own after them in kinds 4 and
// 5 for languages other than 15, 17, 18 and 20.
constexpr tNames12 kShortMonthsEnglish = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr tNames12 kShortMonthsFrench = {"jan", "Fév", "mar", "Avr", "mai", "juin",
                                         "juil", "Août", "sept", "oct", "nov", "Déc"};
constexpr tNames12 kShortMonthsGerman = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                         "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
constexpr tNames12 kShortMonthsItalian = {"Gen", "Feb", "Mar", "Apr", "Mag", "Giu",
                                          "Lug", "Ago", "Set", "Ott", "Nov", "Dic"};
constexpr tNames12 kShortMonthsSpanish = {"En", "Feb", "Mar", "Abr", "Mayo", "Jun",
                                          "Jul", "Ag", "Sep", "Oct", "Nov", "Dic"};
constexpr tNames12 kShortMonthsDutch = {"Jan", "Feb", "Mrt", "Apr", "Mei", "Jun",
                                        "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"};
constexpr tNames12 kShortMonthsSwedish = {"Jan", "Feb", "Mar", "Apr", "Maj", "Jun",
                                          "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"};
constexpr tNames12 kShortMonthsPortuguese = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun",
                                             "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
constexpr tNames12 kShortMonthsPolish = {"Sty", "Lut", "Mar", "Kwi", "Maj", "Cze",
                                         "Lip", "Sie", "Wrz", "Paź", "Lis", "Gru"};

// A linear search, which is enough for sets this small; an empty set gives false.
bool IsOneOf(uint32_t language, std::initializer_list<uint32_t> set) {
    for (uint32_t member : set)
        if (member == language) return true;
    return false;
}

// Several languages share a table, such as the English one for 9, 13 and 16. The returned pointer
// no longer carries the array length, so the caller has to pass the matching 7 to AssignName. Null
// means that the language has no table, which AssignName accepts.
const char* const* DayNames(uint32_t language) {
    if (IsOneOf(language, {1, 2, 9, 12, 13, 16, 19})) return kDaysEnglish;
    switch (language) {
        case 3: return kDaysFrench;
        case 4: return kDaysGerman;
        case 5: return kDaysItalian;
        case 6: return kDaysSpanish;
        case 7: return kDaysDutch;
        case 8: case 10: return kDaysDanish;
        case 11: return kDaysFinnish;
        case 14: case 35: return kDaysPortuguese;
        case 15: return kDaysJapanese;
        case 17: case 18: return kDaysChinese;
        case 20: return kDaysKorean;
        default: return nullptr;
    }
}

// Coverage differs from DayNames: languages 10 and 12 have full day names but get null here, while
// 26 has only short ones.
const char* const* ShortDayNames(uint32_t language) {
    switch (language) {
        case 1: case 2: return kShortDaysEnglish;
        case 3: return kShortDaysFrench;
        case 4: return kShortDaysGerman;
        case 5: return kShortDaysItalian;
        case 6: return kShortDaysSpanish;
        case 7: return kShortDaysDutch;
        case 8: return kShortDaysDanish;
        case 9: return kShortDaysSwedish;
        case 11: return kShortDaysFinnish;
        case 13: return kShortDaysRussian;
        case 14: case 35: return kShortDaysPortuguese;
        case 16: return kShortDaysPolish;
        case 19: return kShortDaysThai;
        case 26: return kShortDaysCzech;
        // These languages have no separate short table, so the full names serve as the short ones.
        case 15: case 17: case 18: case 20: return DayNames(language);
        default: return nullptr;
    }
}

// As with the days, null stands for a language without a table, and the count that goes with the
// result is 12.
const char* const* MonthNames(uint32_t language) {
    if (IsOneOf(language, {1, 2, 12, 13, 19})) return kMonthsEnglish;
    switch (language) {
        case 3: return kMonthsFrench;
        case 4: return kMonthsGerman;
        case 5: return kMonthsItalian;
        case 6: return kMonthsSpanish;
        case 7: return kMonthsDutch;
        case 8: return kMonthsDanish;
        case 9: return kMonthsSwedish;
        case 11: return kMonthsFinnish;
        case 14: case 35: return kMonthsPortuguese;
        case 15: return kMonthsJapanese;
        case 16: return kMonthsPolish;
        case 17: case 18: return kMonthsChinese;
        case 20: return kMonthsKorean;
        default: return nullptr;
    }
}

const char* const* ShortMonthNames(uint32_t language) {
    // Languages 8 and 11 take the English abbreviations although MonthNames has tables of their
    // own for them.
    if (IsOneOf(language, {1, 2, 8, 11, 12, 13, 19})) return kShortMonthsEnglish;
    switch (language) {
        case 3: return kShortMonthsFrench;
        case 4: return kShortMonthsGerman;
        case 5: return kShortMonthsItalian;
        case 6: return kShortMonthsSpanish;
        case 7: return kShortMonthsDutch;
        case 9: return kShortMonthsSwedish;
        case 14: case 35: return kShortMonthsPortuguese;
        case 16: return kShortMonthsPolish;
        case 15: case 17: case 18: case 20: return MonthNames(language);
        default: return nullptr;
    }
}

constexpr const char* kUntranslated = "Untranslated";

// The name at a 1-based index (only its low byte counts); out keeps its text when there is
// none, and an empty result becomes "Untranslated" with false.
bool AssignName(const char* const* names, uint32_t count, uint32_t index, cIKRString& out) {
    // The higher bytes are dropped before the range check, so 0x0103 asks for entry 3, just as 3
    // does.
    const uint32_t position = index & 0xFF;
    // Testing for at least 1 comes before the subtraction, since position 0 would otherwise wrap
    // to a huge unsigned index.
    if (names && position >= 1 && position <= count) out.AssignCString(names[position - 1]);
    // Success is judged by the length of out, not by whether a name was found, so text that out
    // already held counts as a result and gives true. Pass an empty string to learn whether the
    // name exists.
    if (out.Length() == 0) {
        out.AssignCString(kUntranslated);
        return false;
    }
    return true;
}

void Assign(cIKRString& out, const std::string& text) { out.AssignChars(text.data(), uint32_t(text.size())); }

// The arguments must match the conversions in the format, since nothing here checks them. The
// buffer holds 127 characters and the terminator; snprintf cuts longer output there.
template <class... A>
std::string Format(const char* format, A... args) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// ---- UTF-8 case mapping ----

// Decodes one well-formed UTF-8 sequence at text[at]; 0 bytes when it is not one.
uint32_t DecodeUTF8(std::string_view text, size_t at, char32_t& c) {
    // char may be signed, so without the cast a byte such as 0xC3 could be negative and fail the
    // comparisons below.
    const auto byte = [&](size_t i) { return uint8_t(text[at + i]); };
    const uint8_t lead = byte(0);
    // Continuation bytes and the leads 0xC0 and 0xC1, which could only begin overlong forms, get
    // length 0. A lead above 0xF4 gets 3 here and is turned away on the next line.
    uint32_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // The length check has to precede the loop, which reads the following bytes without looking at
    // the end of the text.
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
    // The shift leaves just the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 A9 that gives 3, and the loop then makes (3 << 6) | 0x29 = 0xE9.
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (uint32_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Bytes of the right shape can still be invalid: E0 80 80 decodes to 0, below the 0x800 a
    // three-byte form needs, and F4 90 80 80 gives 0x110000, past the last code point. Surrogates
    // are refused as well.
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

// The inverse of DecodeUTF8, with the length chosen by the size of c. U+20AC falls in the
// three-byte range and becomes E2 82 AC. There is no range check, so c must not exceed 0x10FFFF.
void AppendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Maps every character; bytes that are not well-formed UTF-8 pass unchanged.
template <class F>
std::string MapCharacters(std::string_view text, F map) {
    std::string out;
    // Only an estimate, because a mapped character may need more or fewer bytes than the one it
    // replaces.
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const uint32_t length = DecodeUTF8(text, at, c);
        // Stepping on by one byte, not by the length the lead announced, lets decoding resume at
        // the next character, so a broken sequence does not swallow the good text after it.
        if (length == 0) {
            out += text[at++];
            continue;
        }
        AppendUTF8(out, map(c));
        at += length;
    }
    return out;
}

// The view owns nothing: it is valid only while s lives and its text is left alone. Callers that
// go on to write to out copy it into a std::string first where the two could be the same object.
std::string_view View(const cIKRString& s) { return std::string_view(s.Data(), s.Length()); }

}  // namespace

// mBlank needs its value from the start, because it separates the thousands in languages such as 3
// and 9 and stands between currency symbol and amount.
cKRLocale::cKRLocale() { ResetSpacing(); }

// On success the caller receives a counted reference and has to release it. For an unknown iid,
// out is left untouched.
bool cKRLocale::QueryInterface(uint32_t iid, void** out) {
    if (iid != 1 && iid != kIID) return false;
    *out = static_cast<cIKRLocale*>(this);
    AddRef();
    return true;
}

bool cKRLocale::ResetSpacing() {
    mBlank = " ";
    return true;
}

// The 7 must agree with the tables DayNames returns, since it is the only bound AssignName has.
bool cKRLocale::GetDayName(uint32_t index, cIKRString& out) { return AssignName(DayNames(mLanguage), 7, index, out); }

bool cKRLocale::GetShortDayName(uint32_t index, cIKRString& out) {
    return AssignName(ShortDayNames(mLanguage), 7, index, out);
}

bool cKRLocale::GetMonthName(uint32_t index, cIKRString& out) {
    return AssignName(MonthNames(mLanguage), 12, index, out);
}

bool cKRLocale::GetShortMonthName(uint32_t index, cIKRString& out) {
    return AssignName(ShortMonthNames(mLanguage), 12, index, out);
}

// Chooses one of three shapes by what is present: with seconds, hour only, or hour and minute. A
// given second wins over a missing minute, which then shows as 00.
bool cKRLocale::FormatTime(int32_t hour, int32_t minute, int32_t second, cIKRString& out) {
    const unsigned h = unsigned(hour) % 24;
    const bool hasMinute = minute >= 0, hasSecond = second >= 0;
    // Too large values wrap without carrying over: minute 75 becomes 15 and the hour stays as it
    // was.
    const unsigned m = hasMinute ? unsigned(minute) % 60 : 0, s = hasSecond ? unsigned(second) % 60 : 0;
    const uint32_t l = mLanguage;
    if (IsOneOf(l, {1, 42})) {
        const char* suffix = h < 12 ? "am" : "pm";
        // On the 12-hour clock, hour 0 reads "12 am", hour 12 "12 pm" and hour 13 "1 pm".
        const unsigned shown = h == 0 ? 12 : h > 12 ? h - 12 : h;
        Assign(out, hasSecond   ? Format("%u:%.2u:%.2u %s", shown, m, s, suffix)
                    : !hasMinute ? Format("%u %s", shown, suffix)
                                 : Format("%u:%.2u %s", shown, m, suffix));
        return true;
    }
    // The languages differ in the separator and in padding the hour. 9:05 comes out as "09:05",
    // "09.05", "9.05" or "9:05", in the order of the branches below.
    const char *full, *hourOnly, *hourMinute;
    if (IsOneOf(l, {2, 3, 4, 5, 9, 10, 16, 29})) {
        full = "%.2u:%.2u:%.2u", hourOnly = "%.2u:00", hourMinute = "%.2u:%.2u";
    } else if (IsOneOf(l, {8, 36, 39, 40})) {
        full = "%.2u.%.2u.%.2u", hourOnly = "%.2u.00", hourMinute = "%.2u.%.2u";
    } else if (IsOneOf(l, {11, 28})) {
        full = "%u.%.2u.%.2u", hourOnly = "%u.00", hourMinute = "%u.%.2u";
    } else {
        full = "%u:%.2u:%.2u", hourOnly = "%u:00", hourMinute = "%u:%.2u";
    }
    Assign(out, hasSecond ? Format(full, h, m, s) : !hasMinute ? Format(hourOnly, h) : Format(hourMinute, h, m));
    return true;
}

// Month and day are printed as given, with no check against the calendar. The branches differ in
// the order of the parts and in punctuation; the last one, month first, serves the languages not
// named before it.
bool cKRLocale::FormatDate(uint32_t month, uint32_t day, uint32_t year, cIKRString& out, uint32_t kind) {
    constexpr uint32_t kLastKind = 5;
    // This has to come first, because kind indexes the six-entry form arrays below. On false, out
    // is unchanged.
    if (kind > kLastKind) return false;
    // Short years are padded to two digits, so 5 gives "05", while 800 and 2024 stay as they are.
    const std::string y = Format(year <= 99 ? "%02u" : year <= 999 ? "%03u" : year <= 9999 ? "%04u" : "%05u", year);
    // A fresh string, so that AssignName cannot mistake older text for a name. A month without a
    // name, such as 13, puts "Untranslated" into the date.
    cKRString name;
    if (kind == 2 || kind == 3) GetMonthName(month, name);
    if (kind == 4 || kind == 5) GetShortMonthName(month, name);
    // n and ys point into name and y, so neither string may change or go away before the text is
    // formatted.
    const char* n = name.CStr();
    const char* ys = y.c_str();
    const uint32_t l = mLanguage;
    std::string text;
    if (IsOneOf(l, {15})) {
        // Year first. From kind 2 on, even kinds include the day and odd ones do not, so the forms
        // at even places need three arguments and those at odd places two; reordering them would
        // break that match. 5 March 2024 gives "2024/3/5" for kind 0 and "2024.3 月.5" for kind 2.
        const char* forms[] = {"%s/%u/%u", "%s/%u", "%s.%s.%u", "%s.%s", "%s.%s.%u", "%s.%s"};
        text = kind == 0 ? Format(forms[0], ys, month, day) : kind == 1 ? Format(forms[1], ys, month)
               : (kind % 2 == 0) ? Format(forms[kind], ys, n, day) : Format(forms[kind], ys, n);
    } else if (IsOneOf(l, {17, 18, 20})) {
        // The same even and odd pattern as above, with other separators: "2024-3-5" for kind 0.
        const char* forms[] = {"%s-%u-%u", "%s-%u", "%s %s %u", "%s %s", "%s %s %u", "%s %s"};
        text = kind == 0 ? Format(forms[0], ys, month, day) : kind == 1 ? Format(forms[1], ys, month)
               : (kind % 2 == 0) ? Format(forms[kind], ys, n, day) : Format(forms[kind], ys, n);
    } else if (l == 9) {
        // Only this language pads month and day in the numeric forms: "2024-03-05", but "5 Mars
        // 2024" for kind 2.
        switch (kind) {
            case 0: text = Format("%s-%02u-%02u", ys, month, day); break;
            case 1: text = Format("%s-%02u", ys, month); break;
            case 2: text = Format("%u %s %s", day, n, ys); break;
            case 3: text = Format("%s %s", n, ys); break;
            case 4: text = Format("%u %s. %s", day, n, ys); break;
            default: text = Format("%s. %s", n, ys); break;
        }
    } else if (IsOneOf(l, {2, 3, 5, 6, 13, 19, 35, 4, 10, 11, 16, 7, 8, 14})) {
        // The languages of this branch put the day first and differ only in the numeric separator:
        // 5 March 2024 is "5.3.2024" for language 4, "5-3-2024" for 7 and "5/3/2024" for 3.
        const char separator = IsOneOf(l, {4, 10, 11, 16}) ? '.' : IsOneOf(l, {7, 8, 14}) ? '-' : '/';
        switch (kind) {
            case 0: text = Format("%u%c%u%c%s", day, separator, month, separator, ys); break;
            case 1: text = Format("%u%c%s", month, separator, ys); break;
            case 2: text = Format("%u %s, %s", day, n, ys); break;
            case 3: text = Format("%s %s", n, ys); break;
            case 4: text = Format("%u %s., %s", day, n, ys); break;
            default: text = Format("%s. %s", n, ys); break;
        }
    } else {
        // Month before day: language 1 gets "3/5/2024" for kind 0, "March 5, 2024" for kind 2 and
        // "Mar. 5, 2024" for kind 4.
        switch (kind) {
            case 0: text = Format("%u/%u/%s", month, day, ys); break;
            case 1: text = Format("%u/%s", month, ys); break;
            case 2: text = Format("%s %u, %s", n, day, ys); break;
            case 3: text = Format("%s %s", n, ys); break;
            case 4: text = Format("%s. %u, %s", n, day, ys); break;
            default: text = Format("%s. %s", n, ys); break;
        }
    }
    Assign(out, text);
    return true;
}

// The same symbol for every language; a caller that needs another one passes it to FormatCurrency.
bool cKRLocale::GetCurrencySymbol(cIKRString& out) {
    out.AssignCString("$");
    return true;
}

bool cKRLocale::IsCurrencySymbolFirst() {
    return IsOneOf(mLanguage, {1, 2, 5, 7, 8, 10, 12, 14, 15, 17, 18, 19, 20, 34, 35});
}

bool cKRLocale::HasCurrencyBlank() { return !IsOneOf(mLanguage, {1, 2, 12, 15, 17, 18, 19, 20}); }

// False means that the language has no rule here, yet out still receives a comma. GroupDigits
// ignores the result and relies on that fallback.
bool cKRLocale::GetThousandsSeparator(cIKRString& out) {
    const uint32_t l = mLanguage;
    if (IsOneOf(l, {1, 2, 12, 15, 17, 18, 19, 20})) {
        out.AssignCString(",");
    } else if (IsOneOf(l, {3, 9, 10, 11, 16, 26, 28})) {
        out.AssignChars(mBlank.Data(), mBlank.Length());
    } else if (IsOneOf(l, {4, 5, 6, 7, 8, 13, 14, 35})) {
        out.AssignCString(".");
    } else {
        out.AssignCString(",");
        return false;
    }
    return true;
}

// As with the thousands, out is filled in either case, and false marks "." as a mere fallback.
bool cKRLocale::GetDecimalSeparator(cIKRString& out) {
    const uint32_t l = mLanguage;
    if (IsOneOf(l, {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 16, 28, 35})) {
        out.AssignCString(",");
        return true;
    }
    out.AssignCString(".");
    return IsOneOf(l, {1, 2, 12, 15, 17, 18, 19, 20});
}

cKRString cKRLocale::GroupDigits(int64_t value) {
    // The magnitude as unsigned, so the most negative value has one too.
    const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    const std::string digits = Format("%" PRIu64, magnitude);
    cKRString separator;
    GetThousandsSeparator(separator);
    cKRString grouped;
    // The first group takes the odd digits, so that what remains is a multiple of three: "1234567"
    // starts with "1" and becomes "1,234,567". A remainder of 0 has to count as 3, or "123456"
    // would begin with a separator.
    size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    grouped.AppendChars(digits.data(), uint32_t(first));
    for (size_t at = first; at < digits.size(); at += 3) {
        grouped.AppendChars(separator.Data(), separator.Length());
        grouped.AppendChars(digits.data() + at, 3);
    }
    return grouped;
}

// GroupDigits drops the sign, so it is put in front here: -1234567 gives "-1,234,567" in language
// 1.
bool cKRLocale::FormatInteger(int64_t value, cIKRString& out) {
    cKRString text = value < 0 ? cKRString("-") : cKRString();
    const cKRString digits = GroupDigits(value);
    text.AppendChars(digits.Data(), digits.Length());
    out.AssignChars(text.Data(), text.Length());
    return true;
}

// The amount is in whole units, with no decimals. A null symbol selects the one from
// GetCurrencySymbol.
bool cKRLocale::FormatCurrency(int64_t amount, cIKRString& out, const cIKRString* symbol) {
    const cKRString digits = GroupDigits(amount);
    cKRString sign;
    if (symbol) {
        sign.AssignChars(symbol->Data(), symbol->Length());
    } else {
        GetCurrencySymbol(sign);
    }
    const std::string blank = HasCurrencyBlank() ? std::string(View(mBlank)) : std::string();
    std::string text;
    // Here the minus stands between symbol and digits, and mBlank is used directly, so language 12
    // gets a blank for negative amounts though HasCurrencyBlank denies it one: -1234 gives "$
    // -1,234".
    if (amount < 0 && IsOneOf(mLanguage, {8, 12})) {
        text = std::string(View(sign)) + std::string(View(mBlank)) + "-" + std::string(View(digits));
    } else if (amount < 0 && mLanguage == 10) {
        text = std::string(View(sign)) + "-" + std::string(View(digits));
    } else {
        // The minus goes in front of the finished text, whichever side the symbol is on: -1234 is
        // "-$1,234" in language 1 and "-1.234 $" in language 4.
        text = IsCurrencySymbolFirst() ? std::string(View(sign)) + blank + std::string(View(digits))
                                       : std::string(View(digits)) + blank + std::string(View(sign));
        if (amount < 0) text = "-" + text;
    }
    Assign(out, text);
    return true;
}

namespace {

// "%%" becomes "%".
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Skipping the second sign of a pair keeps it from starting another pair, so "%%%" becomes
        // "%%". A single "%" is kept.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return out;
}

}  // namespace

// Splits format into prefix, conversion and suffix, formats the magnitude, groups its digits and
// sets it into the layout FormatCurrency gives. In language 1, 1234.5 with "Total: %.2f" becomes
// "Total: $1,234.50".
bool cKRLocale::FormatCurrencyFloat(double amount, cIKRString& out, const cIKRString& format,
                                    const cIKRString* symbol) {
    // Every false return therefore leaves out empty. It also means that out must not be the same
    // object as format or symbol, whose text would be gone before it is read.
    out.AssignChars(nullptr, 0);
    const std::string_view f = View(format);
    size_t start = std::string_view::npos;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        // A doubled sign is literal text, and both characters are skipped so that the second is
        // not taken for the start of a conversion.
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        start = i;
        break;
    }
    if (start == std::string_view::npos) return false;
    // The search stops at length letters too, so "%lf" ends at "l" and is refused just like "%d".
    // What passes ends in one of f, e, g, E or G and so takes the double handed over below.
    const size_t end = f.find_first_of("fegEGcCdiouxXnpsSlLIh", start + 1);
    if (end == std::string_view::npos || std::string_view("fegEG").find(f[end]) == std::string_view::npos)
        return false;
    const std::string conversion(f.substr(start, end - start + 1));
    // The conversion is a single floating one, checked above, so the format is safe to use.
    std::string number = Format(conversion.c_str(), amount < 0 ? -amount : amount);
    cKRString separator;
    GetThousandsSeparator(separator);
    if (separator.Length() > 0) {
        // Finds the end of the whole-number digits; blanks count as part of them because a field
        // width pads with blanks. Without a decimal point, as after "%.0f", grouping starts at the
        // end of the text.
        size_t at = number.find_first_not_of("0123456789 ");
        if (at == std::string::npos) at = number.size();
        // Works from right to left, so an insertion never shifts the places still to be visited:
        // "1234567.50" turns into "1234,567.50" and then "1,234,567.50". The test of the fourth
        // character back avoids a separator right after padding.
        while (at > 3 && number[at - 4] != ' ') {
            at -= 3;
            number.insert(at, separator.Data(), separator.Length());
        }
    }
    cKRString pattern;
    // Formats 1 or -1 only to learn where symbol, blank and minus belong; the "1" is then replaced
    // by the real number. For -1234.5 in language 1, "-$1" becomes "-$1,234.50".
    FormatCurrency(amount < 0 ? -1 : 1, pattern, symbol);
    std::string money(View(pattern));
    const size_t one = money.find('1');
    if (one != std::string::npos) money.replace(one, 1, number);
    Assign(out, Unescape(f.substr(0, start)) + money + Unescape(f.substr(end + 1)));
    return true;
}

// The language plays no part here: the caller's format alone shapes the text.
bool cKRLocale::FormatFloat(double value, cIKRString& out, const cIKRString& format) {
    cKRString text;
    text.Sprintf(format.CStr(), value);
    out.AssignChars(text.Data(), text.Length());
    return true;
}

// The mapped text is complete before out is written, so in and out may be the same string. Each
// character maps to exactly one other, so a letter cannot expand into two.
bool cKRLocale::ToLower(const cIKRString& in, cIKRString& out) {
    Assign(out, MapCharacters(View(in), platform::ToLowerCodePoint));
    return true;
}

bool cKRLocale::ToUpper(const cIKRString& in, cIKRString& out) {
    Assign(out, MapCharacters(View(in), platform::ToUpperCodePoint));
    return true;
}

// Orders as the user's own locale collates, so that accented letters stand beside their
// base letters rather than after "z"; case decides only between otherwise equal texts.
int32_t cKRLocale::Compare(const cIKRString& a, const cIKRString& b, bool caseSensitive) {
    return platform::CollateForUser(View(a), View(b), caseSensitive);
}

// A language may belong to more than one page: 13 is accepted for 1250 and 1251, and 28 for 1250
// and 1252.
bool cKRLocale::IsCodePageForLanguage(uint32_t codePage) {
    const uint32_t l = mLanguage;
    switch (codePage) {
        case 874: return l == 19;
        case 932: return l == 15;
        case 936: return l == 17;
        case 949: return l == 20;
        case 950: return l == 18;
        case 1250: return IsOneOf(l, {13, 16, 26, 28, 30, 32, 33});
        case 1251: return IsOneOf(l, {13, 23, 24});
        case 1252: return (l >= 1 && l <= 11) || l == 14 || (l >= 28 && l <= 31) || (l >= 35 && l <= 42);
        case 1253: return l == 27;
        case 1254: return l == 34;
        case 1255: return l == 12;
        case 1256: return l == 22;
        default: return false;
    }
}

uint32_t cKRLocale::GetCodePage() {
    // The order settles which page wins for such languages: 28 gets 1252, and 13 gets 1250 rather
    // than 1251. A language without a page, such as 21, falls through to 1252.
    for (uint32_t page : {1252u, 1250u, 874u, 932u, 936u, 950u, 949u, 1251u, 1253u, 1254u, 1255u, 1256u, 1257u})
        if (IsCodePageForLanguage(page)) return page;
    return 1252;
}

bool cKRLocale::Reserved25() { return mLanguage != 2 && mLanguage != 15; }

// False until SetCountry is called with another number, as the country starts out as 54.
bool cKRLocale::Reserved26() { return mCountry != 54; }

bool cKRLocale::Reserved30() { return mLanguage != 1 && mLanguage != 2; }

bool cKRLocale::IsFamilyNameFirst() { return IsOneOf(mLanguage, {15, 17, 18, 20}); }

bool cKRLocale::ComposeFullName(const cIKRString& given, const cIKRString& family, cIKRString& out) {
    // With one part missing, the other stands alone without a separator; with both empty, out
    // becomes empty.
    if (given.Length() == 0 || family.Length() == 0) {
        const cIKRString& only = family.Length() ? family : given;
        Assign(out, std::string(View(only)));
        return true;
    }
    // Given "Anna" and family "Berg", language 17 yields "Berg·Anna", 18 "BergAnna", 15 and 20
    // "Berg Anna", and the others "Anna Berg".
    const char* separator = mLanguage == 17 ? "·" : mLanguage == 18 ? "" : " ";
    // Copies, so that out may be the same string as given or family.
    const std::string g(View(given)), f(View(family));
    Assign(out, IsFamilyNameFirst() ? f + separator + g : g + separator + f);
    return true;
}
