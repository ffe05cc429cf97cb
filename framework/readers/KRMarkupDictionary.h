#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"
#include "framework/text/KRVariant.h"

#include <cstdint>
#include <unordered_map>
#include <string_view>

// Binds names to values for the markup reader; names compare without ASCII case and are
// bound at most once.
class cIKRMarkupDictionary : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1a2bdebb;

    // Binds the name to a new unsigned 32-bit value; false when the name is bound already.
    virtual bool SetNumber(const char* name, uint32_t number) = 0;
    // Binds the name to the variant (referenced); false when the name is bound already.
    virtual bool SetValue(const char* name, cIKRVariant* value) = 0;
    // False when the name is not bound.
    virtual bool Remove(const char* name) = 0;
    // The bound variant, referenced for the caller; false when the name is not bound.
    virtual bool Find(const char* name, cIKRVariant** out) = 0;
    virtual bool Clear() = 0;
};

class cKRMarkupDictionary final : public cKRUnknownOf<cIKRMarkupDictionary> {
public:
    static constexpr uint32_t kCLSID = 0xba2e7954;
    static cIKRUnknown* Create();

    cKRMarkupDictionary() = default;
    cKRMarkupDictionary(const cKRMarkupDictionary&) = delete;
    cKRMarkupDictionary& operator=(const cKRMarkupDictionary&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool SetNumber(const char* name, uint32_t number) override;
    bool SetValue(const char* name, cIKRVariant* value) override;
    bool Remove(const char* name) override;
    bool Find(const char* name, cIKRVariant** out) override;
    bool Clear() override;
    // How many names are bound.
    uint32_t Count() const { return uint32_t(mValues.size()); }

private:
    // Hashed without ASCII case, transparent, so that a lookup by a view of the name copies
    // nothing: every word of a script is looked up here. The bound names are the program's
    // own; outside words are only looked up.
    struct sNoCaseHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const;
        size_t operator()(const cKRString& name) const { return (*this)(name.View()); }
    };
    struct sNoCaseEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
        bool operator()(const cKRString& a, const cKRString& b) const { return (*this)(a.View(), b.View()); }
        bool operator()(const cKRString& a, std::string_view b) const { return (*this)(a.View(), b); }
        bool operator()(std::string_view a, const cKRString& b) const { return (*this)(a, b.View()); }
    };
    ~cKRMarkupDictionary() override = default;

    std::unordered_map<cKRString, cKRAutoRef<cIKRVariant>, sNoCaseHash, sNoCaseEqual> mValues;
};
