#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/text/KRMessage2.h"
#include "framework/text/KRPropertySet.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class cIKRMessageTarget2;

// What a property listener is told: the changed property's name and the value now stored
// (not a copy). Both travel as pointer-sized words, which the message's 32-bit data words
// could not carry on this machine; a listener queries the message it receives for this
// interface. The message type is the listener's cookie.
class cIKPPropertyNotice : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6bb22f39;

    // The name as the registry holds it (a std::string), and the stored value (an AnyValue).
    virtual uintptr_t GetNameWord() = 0;
    virtual uintptr_t GetValueWord() = 0;

    const std::string& GetName() { return *reinterpret_cast<const std::string*>(GetNameWord()); }
    AnyValue* GetValue() { return reinterpret_cast<AnyValue*>(GetValueWord()); }
};

// The listener face of the property service.
class cIKPPropertyService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6bb22f38;

    // The service's own property set, without adding a reference.
    virtual cIKRPropertySet* GetPropertySet() = 0;
    // Registers the listener for the name (found without regard to case). A listener is
    // registered once per name and keeps its first cookie: false for a repeat. When the
    // property exists the new listener is told at once; when it does not and a default is
    // given, the default is stored and every listener of the name is told.
    virtual bool AddListener(cIKRMessageTarget2* listener, uint32_t cookie, std::string_view name,
                             const AnyValue* defaultValue) = 0;
    // False when the name has no registrations; otherwise drops the listener's registration
    // under it (whatever its cookie) and answers true.
    virtual bool RemoveListener(cIKRMessageTarget2* listener, uint32_t cookie, std::string_view name) = 0;
    // True when anything was removed.
    virtual bool RemoveListenerFromAll(cIKRMessageTarget2* listener) = 0;
};

// The process-wide property set, offered as a system service (first band up, last down):
// a name-keyed set whose SetProperty tells the listeners of the name after it succeeds,
// also when the value did not change. Remove and Clear tell nobody. Listeners are called
// on the main thread from inside SetProperty and AddListener; the registry holds a counted
// reference to each until it is removed or the service shuts down.
class cKPPropertyService final : public cKRSystemService, public cIKPPropertyService, public cIKRPropertySet {
public:
    static constexpr uint32_t kServiceID = kKRApplicationPropertiesServiceID;
    static constexpr int32_t kPriority = 0;

    cKPPropertyService();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // Forgets every listener, then every property.
    bool Shutdown() override;

    // cIKPPropertyService
    cIKRPropertySet* GetPropertySet() override { return this; }
    bool AddListener(cIKRMessageTarget2* listener, uint32_t cookie, std::string_view name,
                     const AnyValue* defaultValue) override;
    bool RemoveListener(cIKRMessageTarget2* listener, uint32_t cookie, std::string_view name) override;
    bool RemoveListenerFromAll(cIKRMessageTarget2* listener) override;

    // cIKRPropertySet
    bool SetProperty(std::string_view name, const AnyValue& value) override;
    bool RemoveProperty(std::string_view name) override { return mProperties->RemoveProperty(name); }
    void Clear() override { mProperties->Clear(); }
    bool First(cKRString* name, AnyValue** value) override { return mProperties->First(name, value); }
    bool Next(cKRString* name, AnyValue** value) override { return mProperties->Next(name, value); }
    AnyValue* GetProperty(std::string_view name) override { return mProperties->GetProperty(name); }
    bool GetPropertyValue(std::string_view name, AnyValue& value) override {
        return mProperties->GetPropertyValue(name, value);
    }
    bool HasProperty(std::string_view name) override { return mProperties->HasProperty(name); }
    uint32_t Count() override { return mProperties->Count(); }
    // Goes through SetProperty, so every copied property is told.
    void CopyFrom(cIKRPropertySet& other) override;
    const char* KeyToString(std::string_view name, cKRString& out) override {
        return mProperties->KeyToString(name, out);
    }

private:
    // Names compare without regard to ASCII case, as the set finds them.
    struct sNameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    // One name's registrations, ordered and kept unique by the listener.
    using tRegistrations = std::map<cIKRMessageTarget2*, uint32_t>;
    using tRegistry = std::map<std::string, tRegistrations, sNameLess>;

    ~cKPPropertyService() override;
    // Tells the listeners of the name (all, or only the one given) about its stored value.
    void Notify(std::string_view name, cIKRMessageTarget2* only = nullptr);
    void ReleaseAll(tRegistrations& registrations);

    cKRAutoRef<cKRPropertySetString> mProperties;
    tRegistry mListeners;
};
