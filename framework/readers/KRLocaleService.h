/*
 * Separates the abstract interface that clients obtain through QueryInterface from the one final
 * class that implements it on the system-service base. The class keeps little state: the allowed
 * set, the current language and country, and one locale object that is updated along with them.
 * Methods ending in 2 forward to their plain namesakes, and the Reserved ones give fixed answers
 * or copy their input. A free function maps POSIX locale names to the same language numbers.
 */
#pragma once
#include "framework/com/KRSystemService.h"
#include "framework/readers/KRLocale.h"

#include <cstdint>
#include <set>
#include <vector>

// The 44 languages and 56 countries the program can name, the current language and
// country, the languages a user may pick, and the formatter of each language. Language
// and country arguments of 0 mean the current ones unless said otherwise.
class cIKRLocaleService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0054b7d5;

    // The number in a Reserved name is the method's position, counting from 3 here:
    // GetLanguageCountry is 31 and Reserved32 follows it. Adding or moving a method shifts the
    // virtual table for everything after it.
    virtual bool Reserved3() = 0;
    virtual bool Reserved4() = 0;
    // Numbers above 44 are ignored.
    virtual bool AddAllowedLanguage(uint32_t language) = 0;
    // False when the language was not in the restriction; removing its last entry allows every
    // language again.
    virtual bool RemoveAllowedLanguage(uint32_t language) = 0;
    virtual uint32_t GetLanguage() = 0;
    // Here 0 selects English, not the current language. False when the language is not allowed, in
    // which case nothing changes.
    virtual bool SetLanguage(uint32_t language) = 0;
    // True when no restriction is set or the language is in it.
    virtual bool IsLanguageAllowed(uint32_t language) = 0;
    // The language of the user's own locale.
    virtual uint32_t GetSystemLanguage() = 0;
    // Gives 1 for unlisted languages and for listed ones without an id of their own.
    virtual uint32_t GetLanguageLCID(uint32_t language) = 0;
    // Uses the low 16 bits; an unknown id gives English, and 0 is not read as a current value.
    virtual uint32_t GetLanguageFromLCID(uint32_t lcid) = 0;
    // Leaves out unchanged when it returns false.
    virtual bool GetLanguageRuntimeName(cIKRString& out, uint32_t language) = 0;
    // Steps to the next allowed language; false (and 45) past the last.
    virtual bool NextAllowedLanguage(uint32_t& language) = 0;
    // Judges by the text obtained, where GetLanguageName judges by whether the number is listed.
    virtual bool GetLanguageNameNonEmpty(cIKRString& out, uint32_t language) = 0;
    virtual bool GetLanguageName(cIKRString& out, uint32_t language) = 0;
    // Pass an empty out: a language without a native name does not overwrite it. If it is then
    // still empty it receives "Untranslated" and the result is false.
    virtual bool GetLanguageNativeName(cIKRString& out, uint32_t language) = 0;
    // The searches write a default on a miss, English or the United States, so check the result
    // before using the number.
    virtual bool FindLanguageByName(const cIKRString& name, uint32_t& language) = 0;
    virtual bool FindLanguageByNativeName(const cIKRString& name, uint32_t& language) = 0;
    // Replaces text by its upper-case form in the given language's locale.
    virtual bool ToUpperInPlace(cIKRString& text, uint32_t language) = 0;
    virtual bool GetLanguageName2(cIKRString& out, uint32_t language) = 0;
    virtual bool GetLanguageNativeName2(cIKRString& out, uint32_t language) = 0;
    // A regional variant gives its main language, as 42 gives 6; an unlisted number comes back
    // unchanged.
    virtual uint32_t GetBaseLanguage(uint32_t language) = 0;
    virtual bool GetLanguageCode(cIKRString& out, uint32_t language) = 0;
    virtual bool FindLanguageByCode(const cIKRString& code, uint32_t& language) = 0;
    virtual bool GetCountryCode(cIKRString& out, uint32_t country) = 0;
    virtual bool FindCountryByCode(const cIKRString& code, uint32_t& country) = 0;
    virtual uint32_t GetCountry() = 0;
    // Here 0 selects the United States. The number is not checked against the table.
    virtual bool SetCountry(uint32_t country) = 0;
    // Can return 0, which the language lookups would read as the current language.
    virtual uint32_t GetCountryLanguage(uint32_t country) = 0;
    virtual uint32_t GetLanguageCountry(uint32_t language) = 0;
    virtual int32_t Reserved32() = 0;
    virtual bool Reserved33(uint32_t value) = 0;
    virtual bool GetCountryName(cIKRString& out, uint32_t country) = 0;
    virtual bool GetCountryName2(cIKRString& out, uint32_t country) = 0;
    virtual bool FindCountryByName(const cIKRString& name, uint32_t& country) = 0;
    virtual bool FindCountryByName2(const cIKRString& name, uint32_t& country) = 0;
    // The service's own locale for 0 or the current language, else null; no reference added.
    virtual cIKRLocale* GetLocale(uint32_t language) = 0;
    // A new locale for the language, holding one reference for the caller.
    virtual cIKRLocale* CreateLocale(uint32_t language) = 0;
    virtual double Reserved40(double value) = 0;
    virtual void Reserved41(uint32_t a, uint32_t b) = 0;
    virtual bool Reserved42(int64_t value, int64_t& out, uint32_t extra) = 0;
    virtual bool Reserved43(int32_t value, int32_t& out, uint32_t extra) = 0;
    virtual bool Reserved44(int64_t value, uint32_t extra, int64_t& out, uint32_t extra2) = 0;
    virtual bool Reserved45(int32_t value, uint32_t extra, int32_t& out, uint32_t extra2) = 0;
    // English names of the allowed languages, ascending.
    virtual bool GetAllowedLanguageNames(std::vector<cKRString>& names) = 0;
    // Ascending, and empty when no restriction is set, whereas GetAllowedLanguageNames then lists
    // every language.
    virtual bool GetAllowedLanguages(std::vector<uint32_t>& languages) = 0;
};

// Both bases lead to cIKRUnknown, so the object holds two such subobjects. QueryInterface has to
// return the right one, and the counting methods have to be overridden here to serve both.
class cKRLocaleService final : public cKRSystemService, public cIKRLocaleService {
public:
    static constexpr uint32_t kCLSID = 0xa3024279;
    static constexpr uint32_t kServiceID = 0x441e5070;
    static constexpr int32_t kPriority = -3000000;
    // These two counts size the tables in the source file and bound every loop and range check, so
    // they change together with the rows. Valid numbers run from 1 to the count inclusive.
    static constexpr uint32_t kLanguageCount = 44;
    static constexpr uint32_t kCountryCount = 56;
    static constexpr uint32_t kDefaultLanguage = 1;   // English
    static constexpr uint32_t kDefaultCountry = 54;   // United States

    cKRLocaleService();
    // Component-system factory: a new service with count 0, as its service interface.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Sends both interfaces to a single count, so a reference taken through either keeps the whole
    // object alive.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Reserved3() override { return true; }
    bool Reserved4() override { return true; }
    bool AddAllowedLanguage(uint32_t language) override;
    bool RemoveAllowedLanguage(uint32_t language) override;
    uint32_t GetLanguage() override { return mLanguage; }
    bool SetLanguage(uint32_t language) override;
    bool IsLanguageAllowed(uint32_t language) override;
    uint32_t GetSystemLanguage() override;
    uint32_t GetLanguageLCID(uint32_t language) override;
    uint32_t GetLanguageFromLCID(uint32_t lcid) override;
    bool GetLanguageRuntimeName(cIKRString& out, uint32_t language) override;
    bool NextAllowedLanguage(uint32_t& language) override;
    bool GetLanguageNameNonEmpty(cIKRString& out, uint32_t language) override;
    bool GetLanguageName(cIKRString& out, uint32_t language) override;
    bool GetLanguageNativeName(cIKRString& out, uint32_t language) override;
    bool FindLanguageByName(const cIKRString& name, uint32_t& language) override;
    bool FindLanguageByNativeName(const cIKRString& name, uint32_t& language) override;
    bool ToUpperInPlace(cIKRString& text, uint32_t language) override;
    bool GetLanguageName2(cIKRString& out, uint32_t language) override { return GetLanguageName(out, language); }
    bool GetLanguageNativeName2(cIKRString& out, uint32_t language) override {
        return GetLanguageNativeName(out, language);
    }
    uint32_t GetBaseLanguage(uint32_t language) override;
    bool GetLanguageCode(cIKRString& out, uint32_t language) override;
    bool FindLanguageByCode(const cIKRString& code, uint32_t& language) override;
    bool GetCountryCode(cIKRString& out, uint32_t country) override;
    bool FindCountryByCode(const cIKRString& code, uint32_t& country) override;
    uint32_t GetCountry() override { return mCountry; }
    bool SetCountry(uint32_t country) override;
    uint32_t GetCountryLanguage(uint32_t country) override;
    uint32_t GetLanguageCountry(uint32_t language) override;
    int32_t Reserved32() override { return -1; }
    bool Reserved33(uint32_t) override { return true; }
    bool GetCountryName(cIKRString& out, uint32_t country) override;
    bool GetCountryName2(cIKRString& out, uint32_t country) override { return GetCountryName(out, country); }
    bool FindCountryByName(const cIKRString& name, uint32_t& country) override;
    bool FindCountryByName2(const cIKRString& name, uint32_t& country) override {
        return FindCountryByName(name, country);
    }
    cIKRLocale* GetLocale(uint32_t language) override;
    cIKRLocale* CreateLocale(uint32_t language) override;
    // Gives 1.0 whatever the argument.
    double Reserved40(double) override { return 1.0; }
    void Reserved41(uint32_t, uint32_t) override {}
    // This and the next three pass the value through unchanged, ignore the extra arguments and
    // report success.
    bool Reserved42(int64_t value, int64_t& out, uint32_t) override {
        out = value;
        return true;
    }
    bool Reserved43(int32_t value, int32_t& out, uint32_t) override {
        out = value;
        return true;
    }
    bool Reserved44(int64_t value, uint32_t, int64_t& out, uint32_t) override {
        out = value;
        return true;
    }
    bool Reserved45(int32_t value, uint32_t, int32_t& out, uint32_t) override {
        out = value;
        return true;
    }
    bool GetAllowedLanguageNames(std::vector<cKRString>& names) override;
    bool GetAllowedLanguages(std::vector<uint32_t>& languages) override;

private:
    // Private, so outside code can neither delete the service nor place it on the stack; its life
    // ends through the reference count.
    ~cKRLocaleService() override;
    // Replaces 0 but does not check the range; the table lookup behind it does.
    uint32_t Current(uint32_t language) const { return language == 0 ? mLanguage : language; }
    // The body is in the source file, so this template can be used only there.
    template <class Getter>
    bool FindByText(const cIKRString& text, uint32_t last, uint32_t fallback, uint32_t& out, Getter get);

    // Empty means every language is allowed. The ordering of the set is what makes
    // GetAllowedLanguages ascending.
    std::set<uint32_t> mAllowed;
    // Must change together with the language held by mLocale, since GetLocale compares against
    // this number and then returns that object.
    uint32_t mLanguage = kDefaultLanguage;
    uint32_t mCountry = kDefaultCountry;
    // One object for the service's whole life, changed in place: a pointer from GetLocale follows
    // later changes of language and country. The text searches also compare through it.
    cKRLocale* mLocale;
};

// The language of a POSIX locale name (LC_ALL, LC_MESSAGES or LANG form: "de_DE.UTF-8",
// "pt_BR", "zh_TW", ...); English when nothing matches.
uint32_t KRLanguageFromPosixLocale(const char* name);
