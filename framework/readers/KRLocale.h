#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"

#include <atomic>
#include <cstdint>

// Turns values into text the way one language writes them: weekday and month names,
// times, dates, digit grouping, decimal and currency forms; also case mapping, text
// comparison, the language's Windows code page and the order of given and family names.
// Language and country numbers are the locale service's.
class cIKRLocale : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1054b7d5;

    // Sets the wide separator back to a single blank.
    virtual bool ResetSpacing() = 0;
    virtual bool Reserved4() = 0;
    // Names by 1-based index (Monday, January); "Untranslated" and false when the language
    // has no such name and out was empty.
    virtual bool GetDayName(uint32_t index, cIKRString& out) = 0;
    virtual bool GetShortDayName(uint32_t index, cIKRString& out) = 0;
    virtual bool GetMonthName(uint32_t index, cIKRString& out) = 0;
    virtual bool GetShortMonthName(uint32_t index, cIKRString& out) = 0;
    // A negative minute or second is not shown.
    virtual bool FormatTime(int32_t hour, int32_t minute, int32_t second, cIKRString& out) = 0;
    // Kinds 0-5: numeric, month and year, long, long month and year, short, short month and year.
    virtual bool FormatDate(uint32_t month, uint32_t day, uint32_t year, cIKRString& out, uint32_t kind) = 0;
    virtual bool GetCurrencySymbol(cIKRString& out) = 0;
    virtual bool IsCurrencySymbolFirst() = 0;
    virtual bool HasCurrencyBlank() = 0;
    virtual bool GetThousandsSeparator(cIKRString& out) = 0;
    virtual bool GetDecimalSeparator(cIKRString& out) = 0;
    virtual bool FormatCurrency(int64_t amount, cIKRString& out, const cIKRString* symbol) = 0;
    // format holds one floating conversion ("%.2f") between an optional prefix and suffix.
    virtual bool FormatCurrencyFloat(double amount, cIKRString& out, const cIKRString& format,
                                     const cIKRString* symbol) = 0;
    virtual bool FormatInteger(int64_t value, cIKRString& out) = 0;
    virtual bool FormatFloat(double value, cIKRString& out, const cIKRString& format) = 0;
    virtual bool ToLower(const cIKRString& in, cIKRString& out) = 0;
    virtual bool ToUpper(const cIKRString& in, cIKRString& out) = 0;
    // -1, 0 or 1.
    virtual int32_t Compare(const cIKRString& a, const cIKRString& b, bool caseSensitive) = 0;
    virtual uint32_t GetCodePage() = 0;
    virtual bool IsCodePageForLanguage(uint32_t codePage) = 0;
    virtual bool Reserved25() = 0;
    virtual bool Reserved26() = 0;
    virtual bool IsFamilyNameFirst() = 0;
    virtual bool ComposeFullName(const cIKRString& given, const cIKRString& family, cIKRString& out) = 0;
    virtual uint32_t IsFamilyNameFirstNumber() = 0;
    virtual bool Reserved30() = 0;
    virtual void SetLanguage(uint32_t language) = 0;
    virtual void SetCountry(uint32_t country) = 0;
};

class cKRLocale final : public cKRUnknownOfMT<cIKRLocale> {
public:
    cKRLocale();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool ResetSpacing() override;
    bool Reserved4() override { return true; }
    bool GetDayName(uint32_t index, cIKRString& out) override;
    bool GetShortDayName(uint32_t index, cIKRString& out) override;
    bool GetMonthName(uint32_t index, cIKRString& out) override;
    bool GetShortMonthName(uint32_t index, cIKRString& out) override;
    bool FormatTime(int32_t hour, int32_t minute, int32_t second, cIKRString& out) override;
    bool FormatDate(uint32_t month, uint32_t day, uint32_t year, cIKRString& out, uint32_t kind) override;
    bool GetCurrencySymbol(cIKRString& out) override;
    bool IsCurrencySymbolFirst() override;
    bool HasCurrencyBlank() override;
    bool GetThousandsSeparator(cIKRString& out) override;
    bool GetDecimalSeparator(cIKRString& out) override;
    bool FormatCurrency(int64_t amount, cIKRString& out, const cIKRString* symbol) override;
    bool FormatCurrencyFloat(double amount, cIKRString& out, const cIKRString& format,
                             const cIKRString* symbol) override;
    bool FormatInteger(int64_t value, cIKRString& out) override;
    bool FormatFloat(double value, cIKRString& out, const cIKRString& format) override;
    bool ToLower(const cIKRString& in, cIKRString& out) override;
    bool ToUpper(const cIKRString& in, cIKRString& out) override;
    int32_t Compare(const cIKRString& a, const cIKRString& b, bool caseSensitive) override;
    uint32_t GetCodePage() override;
    bool IsCodePageForLanguage(uint32_t codePage) override;
    bool Reserved25() override;
    bool Reserved26() override;
    bool IsFamilyNameFirst() override;
    bool ComposeFullName(const cIKRString& given, const cIKRString& family, cIKRString& out) override;
    uint32_t IsFamilyNameFirstNumber() override { return IsFamilyNameFirst() ? 1 : 0; }
    bool Reserved30() override;
    void SetLanguage(uint32_t language) override { mLanguage = language; }
    void SetCountry(uint32_t country) override { mCountry = country; }

    uint32_t GetLanguage() const { return mLanguage; }

private:
    ~cKRLocale() override = default;
    // The grouped digits of |value|, without a sign.
    cKRString GroupDigits(int64_t value);

    uint32_t mLanguage = 1;
    uint32_t mCountry = 54;
    cKRString mBlank;
};
