/*
 * Checks the lookup tables and the choice of a language in cKRLocaleService, then the names,
 * times, dates, numbers, currency and comparisons that cKRLocale gives for one language. Languages
 * and countries are passed as table numbers: language 1 is English, 3 French, 4 German. The
 * expected values pin the exact text and also what a failed call leaves in its output.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/readers/KRLocale.h"
#include "framework/readers/KRLocaleService.h"
#include "platform/tests/EnvironmentOverride.h"
#include "framework/text/KRNumberText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

cKRAutoRef<cKRLocale> LocaleFor(uint32_t language) {
    cKRAutoRef<cKRLocale> locale(new cKRLocale);
    locale->SetLanguage(language);
    return locale;
}

cKRAutoRef<cKRLocaleService> Service() { return cKRAutoRef<cKRLocaleService>(new cKRLocaleService); }

std::string Text(const cKRString& s) { return s.ToStdString(); }

}  // namespace

TEST(LocaleService, StartsInEnglishForTheUnitedStatesWithEveryLanguageAllowed) {
    auto service = Service();
    EXPECT_EQ(service->GetLanguage(), 1u);
    EXPECT_EQ(service->GetCountry(), 54u);
    EXPECT_TRUE(service->IsLanguageAllowed(44));
    EXPECT_TRUE(service->SetLanguage(3));
    EXPECT_TRUE(service->SetLanguage(0));
    EXPECT_EQ(service->GetLanguage(), 1u);
}

TEST(LocaleService, AllowedLanguagesRestrictTheChoice) {
    auto service = Service();
    // The first added number turns the open choice into a list: 1 is then no longer allowed,
    // although it is still the current language.
    service->AddAllowedLanguage(3);
    service->AddAllowedLanguage(4);
    service->AddAllowedLanguage(45);  // beyond the table: ignored
    EXPECT_FALSE(service->IsLanguageAllowed(1));
    EXPECT_TRUE(service->SetLanguage(1));  // already current
    EXPECT_TRUE(service->SetLanguage(3));
    EXPECT_FALSE(service->SetLanguage(1));
    EXPECT_EQ(service->GetLanguage(), 3u);
    // The number is both cursor and result: from 0 it moves to 3, then 4, and at the end to 45,
    // one past the last table entry.
    uint32_t language = 0;
    EXPECT_TRUE(service->NextAllowedLanguage(language));
    EXPECT_EQ(language, 3u);
    EXPECT_TRUE(service->NextAllowedLanguage(language));
    EXPECT_EQ(language, 4u);
    EXPECT_FALSE(service->NextAllowedLanguage(language));
    EXPECT_EQ(language, 45u);
    std::vector<cKRString> names;
    service->GetAllowedLanguageNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Text(names[0]), "French");
    EXPECT_EQ(Text(names[1]), "German");
    EXPECT_TRUE(service->RemoveAllowedLanguage(3));
    EXPECT_FALSE(service->RemoveAllowedLanguage(3));
}

TEST(LocaleService, LookupsAndTheirFallbacks) {
    auto service = Service();
    cKRString out;
    uint32_t number = 0;
    EXPECT_TRUE(service->FindLanguageByName(cKRString("german"), number));
    EXPECT_EQ(number, 4u);
    EXPECT_TRUE(service->FindLanguageByCode(cKRString("zh"), number));
    EXPECT_EQ(number, 17u);
    // A failed lookup still writes a usable number: language 1 here, country 54 below.
    EXPECT_FALSE(service->FindLanguageByName(cKRString("Klingon"), number));
    EXPECT_EQ(number, 1u);
    EXPECT_TRUE(service->FindCountryByName(cKRString("united kingdom"), number));
    EXPECT_EQ(number, 53u);
    EXPECT_FALSE(service->FindCountryByCode(cKRString("xx"), number));
    EXPECT_EQ(number, 54u);

    EXPECT_FALSE(service->GetCountryName(out, 57));
    EXPECT_EQ(Text(out), "UnitedStates");
    EXPECT_FALSE(service->GetCountryCode(out, 21));
    EXPECT_EQ(Text(out), "");
    EXPECT_EQ(service->GetCountryLanguage(17), 0u);
    EXPECT_TRUE(service->GetLanguageNativeName(out, 3));
    EXPECT_EQ(Text(out), "FranÇais");
    out.Clear();
    EXPECT_FALSE(service->GetLanguageNativeName(out, 21));
    EXPECT_EQ(Text(out), "Untranslated");
    out = "kept";
    EXPECT_FALSE(service->GetLanguageRuntimeName(out, 45));
    EXPECT_EQ(Text(out), "kept");
    EXPECT_FALSE(service->GetLanguageName(out, 45));
    EXPECT_EQ(Text(out), "");
    EXPECT_EQ(service->GetBaseLanguage(25), 13u);
    EXPECT_EQ(service->GetBaseLanguage(50), 50u);
    EXPECT_EQ(service->GetLanguageLCID(50), 1u);
    EXPECT_EQ(service->GetLanguageCountry(50), 54u);
}

TEST(LocaleService, WindowsLocaleIdsMapToLanguages) {
    auto service = Service();
    // The low ten bits of a Windows locale id name the language and the next six the region:
    // 0x0C0A and 0x080A are both Spanish, yet give 6 and 42. In the last case only the low 16
    // bits, 0x0419, count.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x0C0A, 6},  {0x080A, 42}, {0x0409, 1},  {0x1009, 1},  {0x0809, 2},  {0x3409, 2}, {0x0401, 22},
        {0x4001, 22}, {0x0404, 18}, {0x0C04, 18}, {0x1404, 17}, {0x0416, 35}, {0x0816, 14}, {0x12340419, 13},
    };
    for (const auto& [lcid, language] : cases) EXPECT_EQ(service->GetLanguageFromLCID(lcid), language) << lcid;
}

TEST(LocaleService, PosixLocaleNamesGiveTheUsersLanguage) {
    // What follows '.' or '@' does not matter, but the region can: pt_BR gives 35 and pt_PT 14.
    // "C", "POSIX" and sr_RS fall back to 1.
    const std::pair<const char*, uint32_t> cases[] = {
        {"de_DE.UTF-8", 4}, {"pt_BR.UTF-8", 35}, {"pt_PT", 14}, {"zh_TW.UTF-8", 18}, {"zh_CN", 17},
        {"en_GB.UTF-8", 2}, {"en_US", 1},        {"es_MX", 42}, {"es_ES@euro", 6},   {"C", 1},
        {"POSIX", 1},       {"sr_RS", 1},        {"ja_JP.eucJP", 15},
    };
    for (const auto& [name, language] : cases) EXPECT_EQ(KRLanguageFromPosixLocale(name), language) << name;
}

// Choosing a language never changes how data is parsed.
TEST(LocaleService, DataStillParsesInTheCLocaleAfterAChoice) {
    auto service = Service();
    EXPECT_TRUE(service->SetLanguage(3));
    // French writes a decimal comma; if the choice had switched the C library's locale, a
    // conversion such as strtod would stop at the point and give 1.
    EXPECT_DOUBLE_EQ(KRStrToDouble("1.5"), 1.5);
    // 0 stands for the current language, so both calls give the same object; 4 was not chosen and
    // gives null.
    EXPECT_EQ(service->GetLocale(0), service->GetLocale(3));
    EXPECT_EQ(service->GetLocale(4), nullptr);
}

TEST(Locale, NamesAndUntranslated) {
    cKRString out;
    EXPECT_TRUE(LocaleFor(3)->GetMonthName(8, out));
    EXPECT_EQ(Text(out), "Août");
    EXPECT_TRUE(LocaleFor(15)->GetShortMonthName(10, out));
    EXPECT_EQ(Text(out), "10 月");
    EXPECT_TRUE(LocaleFor(6)->GetShortDayName(3, out));
    EXPECT_EQ(Text(out), "X");
    // 0x107 & 0xff is 7, which is Sunday when the week starts with Monday as 1.
    EXPECT_TRUE(LocaleFor(1)->GetDayName(0x107, out));  // only the low byte counts
    EXPECT_EQ(Text(out), "Sunday");
    out.Clear();
    EXPECT_FALSE(LocaleFor(21)->GetDayName(3, out));
    EXPECT_EQ(Text(out), "Untranslated");
    // The placeholder only goes into an empty string: text already in out is kept, and the call
    // then reports success.
    out = "kept";
    EXPECT_TRUE(LocaleFor(21)->GetDayName(3, out));
    EXPECT_EQ(Text(out), "kept");
}

TEST(Locale, TimesAndDates) {
    struct sTime {
        uint32_t language;
        int32_t h, m, s;
        const char* expected;
    };
    // A minute or second of -1 was not given: language 1 then writes "1 pm", but language 11
    // "7.00". Parts out of range wrap without a carry: 25 % 24 = 1 and 61 % 60 = 1 give
    // "01.01.01", not hour 2.
    const sTime times[] = {
        {1, 0, 5, -1, "12:05 am"},  {1, 13, -1, -1, "1 pm"},   {1, 12, 0, 7, "12:00:07 pm"}, {3, 9, 5, -1, "09:05"},
        {8, 25, 61, 1, "01.01.01"}, {11, 7, -1, -1, "7.00"},   {44, 7, 3, -1, "7:03"},
    };
    cKRString out;
    for (const sTime& t : times) {
        EXPECT_TRUE(LocaleFor(t.language)->FormatTime(t.h, t.m, t.s, out));
        EXPECT_EQ(Text(out), t.expected) << t.language;
    }
    struct sDate {
        uint32_t language, month, day, year, kind;
        const char* expected;
    };
    // The month comes before the day in each row. The kind picks the parts: kind 1 keeps year and
    // month only, so year 5 and month 3 give "05-03" and the day is dropped.
    const sDate dates[] = {
        {1, 3, 14, 2006, 0, "3/14/2006"},  {1, 3, 14, 2006, 2, "March 14, 2006"}, {9, 3, 4, 2006, 0, "2006-03-04"},
        {9, 3, 4, 5, 1, "05-03"},          {4, 3, 4, 2006, 0, "4.3.2006"},        {7, 3, 4, 2006, 0, "4-3-2006"},
        {3, 8, 1, 2006, 4, "1 Août., 2006"}, {15, 3, 4, 2006, 2, "2006.3 月.4"},    {20, 1, 2, 99, 3, "99 1월"},
        {1, 1, 2, 123456, 5, "Jan. 123456"},
    };
    for (const sDate& d : dates) {
        EXPECT_TRUE(LocaleFor(d.language)->FormatDate(d.month, d.day, d.year, out, d.kind));
        EXPECT_EQ(Text(out), d.expected) << d.language << " kind " << d.kind;
    }
    out = "kept";
    EXPECT_FALSE(LocaleFor(1)->FormatDate(1, 1, 2000, out, 6));
    EXPECT_EQ(Text(out), "kept");
}

TEST(Locale, NumbersAndCurrency) {
    cKRString out;
    LocaleFor(4)->FormatInteger(-1234567, out);
    EXPECT_EQ(Text(out), "-1.234.567");
    LocaleFor(3)->FormatInteger(1234567, out);
    EXPECT_EQ(Text(out), "1 234 567");
    LocaleFor(1)->FormatInteger(999, out);
    EXPECT_EQ(Text(out), "999");
    // INT64_MIN has no positive counterpart in 64 bits, so the digits cannot come from simply
    // negating the value.
    LocaleFor(1)->FormatInteger(INT64_MIN, out);
    EXPECT_EQ(Text(out), "-9,223,372,036,854,775,808");
    // With a null symbol the sign is "$". The language decides where minus and sign stand:
    // "-$1,234", "$ -1.234" or "$-5".
    LocaleFor(1)->FormatCurrency(-1234, out, nullptr);
    EXPECT_EQ(Text(out), "-$1,234");
    LocaleFor(3)->FormatCurrency(1234, out, nullptr);
    EXPECT_EQ(Text(out), "1 234 $");
    LocaleFor(8)->FormatCurrency(-1234, out, nullptr);
    EXPECT_EQ(Text(out), "$ -1.234");
    LocaleFor(10)->FormatCurrency(-5, out, nullptr);
    EXPECT_EQ(Text(out), "$-5");
    const cKRString euro("€");
    LocaleFor(4)->FormatCurrency(5, out, &euro);
    EXPECT_EQ(Text(out), "5 €");

    // The pattern needs a place for the amount, such as "%.2f". "%%" becomes one percent sign and
    // is no such place, so "100%%" fails below, as does "%d".
    EXPECT_TRUE(LocaleFor(1)->FormatCurrencyFloat(1234.5, out, cKRString("Total: %.2f (100%%)"), nullptr));
    EXPECT_EQ(Text(out), "Total: $1,234.50 (100%)");
    EXPECT_TRUE(LocaleFor(1)->FormatCurrencyFloat(-1234567.25, out, cKRString("%.2f"), nullptr));
    EXPECT_EQ(Text(out), "-$1,234,567.25");
    EXPECT_FALSE(LocaleFor(1)->FormatCurrencyFloat(12, out, cKRString("%d"), nullptr));
    EXPECT_FALSE(LocaleFor(1)->FormatCurrencyFloat(12, out, cKRString("100%%"), nullptr));

    EXPECT_TRUE(LocaleFor(6)->GetDecimalSeparator(out));
    EXPECT_EQ(Text(out), ",");
    EXPECT_FALSE(LocaleFor(40)->GetDecimalSeparator(out));
    EXPECT_EQ(Text(out), ".");
    EXPECT_FALSE(LocaleFor(40)->GetThousandsSeparator(out));
    EXPECT_EQ(Text(out), ",");
}

TEST(Locale, CaseCompareCodePagesAndNames) {
    cKRString out;
    LocaleFor(3)->ToUpper(cKRString("élève ß"), out);
    EXPECT_EQ(Text(out), "ÉLÈVE ß");
    LocaleFor(13)->ToLower(cKRString("ПРИВЕТ"), out);
    EXPECT_EQ(Text(out), "привет");
    auto english = LocaleFor(1);
    EXPECT_EQ(english->Compare(cKRString("Deutsch"), cKRString("DEUTSCH"), false), 0);
    // By character code 'B' (66) comes before 'a' (97); the expected -1 shows that the letter
    // ranks before its case.
    EXPECT_EQ(english->Compare(cKRString("a"), cKRString("B"), true), -1);
    EXPECT_EQ(english->Compare(cKRString("b"), cKRString("a"), false), 1);
    {
        EnvironmentOverride environment;
        environment.Set("LC_ALL", "fr_FR.UTF-8");
        // By bytes é (0xC3 0xA9) would follow z, and É (0xC3 0x89) would precede é. The expected
        // orders are the opposite, so comparing bytes is not enough.
        EXPECT_EQ(english->Compare(cKRString("élève"), cKRString("zèbre"), false), -1) << "accents sort with their letter";
        EXPECT_EQ(english->Compare(cKRString("élève"), cKRString("ÉLÈVE"), false), 0);
        EXPECT_EQ(english->Compare(cKRString("élève"), cKRString("Élève"), true), -1) << "lower case first";
    }
    EXPECT_EQ(LocaleFor(19)->GetCodePage(), 874u);
    EXPECT_EQ(LocaleFor(13)->GetCodePage(), 1250u);
    EXPECT_EQ(LocaleFor(43)->GetCodePage(), 1252u);
    cKRString given("Taro"), family("Yamada"), none;
    // Order and separator follow the language; an empty part also drops the separator, so the last
    // result has no leading space.
    LocaleFor(15)->ComposeFullName(given, family, out);
    EXPECT_EQ(Text(out), "Yamada Taro");
    LocaleFor(17)->ComposeFullName(given, family, out);
    EXPECT_EQ(Text(out), "Yamada·Taro");
    LocaleFor(1)->ComposeFullName(given, family, out);
    EXPECT_EQ(Text(out), "Taro Yamada");
    LocaleFor(1)->ComposeFullName(none, family, out);
    EXPECT_EQ(Text(out), "Yamada");
}
