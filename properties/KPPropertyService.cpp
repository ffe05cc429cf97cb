/*
 * Keeps a name-keyed property set and tells registered listeners about a name's value when it is
 * stored. SetProperty stores through mProperties and then runs Notify, which looks the name up in
 * mListeners and sends each listener a notice typed with its cookie. AddListener uses Notify too,
 * so a newcomer learns a value that already exists. mListeners owns one reference per
 * registration, taken in AddListener and given back by whichever call drops the registration.
 */
#include "properties/KPPropertyService.h"

#include "framework/threads/KRMessageServer2.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The message a listener receives, with the two pointer-sized words.
class cKPPropertyNotice final : public cKRMessage2, public cIKPPropertyNotice {
public:
    cKPPropertyNotice(const std::string* name, AnyValue* value)
        : mName(reinterpret_cast<uintptr_t>(name)), mValue(reinterpret_cast<uintptr_t>(value)) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKPPropertyNotice::kIID) return KRAnswerInterface<cIKPPropertyNotice>(this, out);
        return cKRMessage2::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRMessage2::AddRef(); }
    uint32_t Release() override { return cKRMessage2::Release(); }

    uintptr_t GetNameWord() override { return mName; }
    uintptr_t GetValueWord() override { return mValue; }

private:
    ~cKPPropertyNotice() override = default;

    uintptr_t mName;
    uintptr_t mValue;
};

}  // namespace

// The casts make bytes above 0x7F sort the same whether char is signed or not. "Volume" and
// "VOLUME" fold to the same bytes, so neither is less and the map treats them as one name.
bool cKPPropertyService::sNameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(platform::FoldAscii(x)) < static_cast<unsigned char>(platform::FoldAscii(y));
    });
}

cKPPropertyService::cKPPropertyService() : cKRSystemService(kServiceID, kPriority), mProperties(new cKRPropertySetString) {}

cKPPropertyService::~cKPPropertyService() {
    // After Shutdown the map is empty and this does nothing; it matters when the service is
    // destroyed without that call.
    for (auto& [name, registrations] : mListeners) ReleaseAll(registrations);
}

bool cKPPropertyService::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKPPropertyService::kIID) return KRAnswerInterface<cIKPPropertyService>(this, out);
    if (iid == cIKRUnknown::kIID || iid == cIKRPropertySet::kIID) return KRAnswerInterface<cIKRPropertySet>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

void cKPPropertyService::ReleaseAll(tRegistrations& registrations) {
    for (auto& [listener, cookie] : registrations) listener->Release();
    registrations.clear();
}

bool cKPPropertyService::Shutdown() {
    for (auto& [name, registrations] : mListeners) ReleaseAll(registrations);
    mListeners.clear();
    mProperties->Clear();
    return true;
}

void cKPPropertyService::Notify(std::string_view name, cIKRMessageTarget2* only) {
    const auto found = mListeners.find(std::string(name));
    if (found == mListeners.end()) return;
    AnyValue* value = mProperties->GetProperty(name);
    if (!value) return;
    // A copy of the registrations (each with a reference), so a listener that changes the
    // registry while it is told cannot pull the list from under this loop.
    std::vector<std::pair<cKRAutoRef<cIKRMessageTarget2>, uint32_t>> told;
    // Listeners are told in the order of their addresses, not of registration. One that an earlier
    // listener removes during the loop is still told this time.
    for (const auto& [listener, cookie] : found->second)
        if (!only || listener == only) told.emplace_back(listener, cookie);
    // The name as registered, kept here so it outlives a listener that drops its entry.
    const std::string registeredName = found->first;
    // One notice serves the whole loop, its type rewritten before each call. It points at the
    // local string above, so a listener must read the name during DoMessage and not later.
    cKRAutoRef<cKPPropertyNotice> notice(new cKPPropertyNotice(&registeredName, value));
    for (auto& [listener, cookie] : told) {
        notice->SetType(cookie);
        listener->DoMessage(notice.Get());
    }
}

bool cKPPropertyService::SetProperty(std::string_view name, const AnyValue& value) {
    if (!mProperties->SetProperty(name, value)) return false;
    Notify(name);
    return true;
}

void cKPPropertyService::CopyFrom(cIKRPropertySet& other) {
    // Copying from itself would clear the source before its first property is read.
    if (&other == this) return;
    Clear();
    cKRString name;
    AnyValue* value = nullptr;
    for (bool more = other.First(&name, &value); more; more = other.Next(&name, &value)) SetProperty(name.View(), *value);
}

bool cKPPropertyService::AddListener(cIKRMessageTarget2* listener, uint32_t cookie, std::string_view name,
                                     const AnyValue* defaultValue) {
    if (!listener) return false;
    tRegistrations& registrations = mListeners[std::string(name)];
    if (!registrations.emplace(listener, cookie).second) return false;
    listener->AddRef();
    // Say A listens to "Volume" and nothing is stored. B joins with default 5: it is stored, and
    // both A and B are told. C joins with default 9: the property exists, so 9 is ignored and C
    // alone is told of 5. Nothing may use registrations after Notify, because a told listener can
    // remove itself and so erase the entry.
    if (mProperties->HasProperty(name)) {
        Notify(name, listener);
    } else if (defaultValue && mProperties->SetProperty(name, *defaultValue)) {
        Notify(name);
    }
    return true;
}

bool cKPPropertyService::RemoveListener(cIKRMessageTarget2* listener, uint32_t, std::string_view name) {
    const auto found = mListeners.find(std::string(name));
    if (found == mListeners.end()) return false;
    if (const auto registration = found->second.find(listener); registration != found->second.end()) {
        registration->first->Release();
        found->second.erase(registration);
    }
    if (found->second.empty()) mListeners.erase(found);
    return true;
}

bool cKPPropertyService::RemoveListenerFromAll(cIKRMessageTarget2* listener) {
    bool removed = false;
    for (auto name = mListeners.begin(); name != mListeners.end();) {
        if (const auto registration = name->second.find(listener); registration != name->second.end()) {
            registration->first->Release();
            name->second.erase(registration);
            removed = true;
        }
        // erase returns the following name, so the walk never steps from an erased entry.
        name = name->second.empty() ? mListeners.erase(name) : std::next(name);
    }
    return removed;
}
