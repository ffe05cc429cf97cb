/*
 * Stores numbered application facts as entries of one property set, which lives inside a resource
 * the database can save and load. The setters and Save make the set on demand, while the getters,
 * the listings and FillStandard do nothing without one. Loading swaps in the stored resource
 * together with its set, so mResource and mSet have to stay a pair.
 */
#include "console/NQAppInfo.h"

#include "properties/NQPropertySetResource.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/files/KRSystemInfo.h"
#include "framework/readers/KRLocaleService.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRSegmentWriteAccess.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string NumberKey(uint32_t number) { return std::to_string(number); }

// An entry without a label shows its own key; that pointer belongs to key and is good only until
// the key changes.
const char* LabelOf(const cKRString& key) {
    if (key.View() == "0") return "Application Name";
    if (key.View() == "1") return "Application Version";
    if (key.View() == "2") return "Language";
    return key.CStr();
}

}  // namespace

cIKRUnknown* cNQAppInfo::Create() { return new cNQAppInfo; }

bool cNQAppInfo::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
    *out = static_cast<cINQAppInfo*>(this);
    AddRef();
    return true;
}

void cNQAppInfo::EnsureSet() {
    if (mSet) return;
    cKRAutoRef<cNQPropertySetResource> resource(new cNQPropertySetResource);
    // Edits made through mSet land in the resource that Save writes, because the set is part of
    // it.
    mResource = resource.Get();
    mSet = &resource->GetSet();
}

void cNQAppInfo::SetUint(uint32_t number, uint32_t value) {
    EnsureSet();
    mSet->SetProperty(NumberKey(number), AnyUint32(value));
}

void cNQAppInfo::SetString(uint32_t number, const cIKRString& value) {
    EnsureSet();
    mSet->SetProperty(NumberKey(number), AnyString(value));
}

bool cNQAppInfo::GetUint(uint32_t number, uint32_t* value) {
    AnyUint32 read;
    if (!mSet || !value || !mSet->GetPropertyValue(NumberKey(number), read)) return false;
    *value = read.Get();
    return true;
}

bool cNQAppInfo::GetString(uint32_t number, cIKRString& value) {
    AnyString read;
    if (!mSet || !mSet->GetPropertyValue(NumberKey(number), read)) return false;
    value.AssignChars(read.Text().CStr(), read.Text().Length());
    return true;
}

void cNQAppInfo::FillStandard() {
    cIKRApp* app = KRGetApp();
    if (!mSet || !KRGetFrameWork() || !app) return;
    const char* name = app->GetName();
    SetString(kName, cKRString(name ? name : ""));
    cKRString version;
    cKRVersionInfo info;
    info.GetFileVersion(version);
    SetString(kVersion, version);
    if (cIKRLocaleService* locale = KRGetLocaleService()) SetUint(kLanguage, locale->GetLanguage());
}

void cNQAppInfo::GetNumbers(std::vector<int32_t>* numbers) {
    if (!mSet || !numbers) return;
    cKRString key;
    AnyValue* value = nullptr;
    // Keys turn back from text to numbers, so "12" gives 12; a key that does not start with a
    // number gives 0.
    for (bool more = mSet->First(&key, &value); more; more = mSet->Next(&key, &value))
        numbers->push_back(int32_t(std::strtol(key.CStr(), nullptr, 10)));
}

void cNQAppInfo::Dump(cIKRString& text) {
    // An empty set leaves text as it was, without even the heading line.
    if (!mSet || mSet->Count() == 0) return;
    std::string out = "===== Save Game Info =====\n";
    cKRString key;
    AnyValue* value = nullptr;
    for (bool more = mSet->First(&key, &value); more; more = mSet->Next(&key, &value)) {
        out += LabelOf(key);
        out += " = ";
        // The type id has to match before the cast. Entry 2 holding the number 1 reads "Language =
        // 1"; entry 7 holding 5 reads "7 = 5".
        if (value->GetTypeId() == AnyString::kTypeId) {
            out += static_cast<AnyString*>(value)->Text().View();
        } else if (value->GetTypeId() == AnyUint32().GetTypeId()) {
            out += std::to_string(static_cast<AnyUint32*>(value)->Get());
        } else {
            out += "<unsupported value>";
        }
        out += "\n";
    }
    text.AssignChars(out.data(), uint32_t(out.size()));
}

bool cNQAppInfo::Save(uint32_t group, uint32_t instance) {
    EnsureSet();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return false;
    cKRResKey previous;
    mResource->GetKey(&previous);
    const cKRResKey key{kResourceType, group, instance, 0};
    mResource->SetKey(key);
    cKRAutoRef<cIKRDBSegment> segment;
    // Each step runs only if the one before it succeeded, and a failure still reaches the key
    // restore below.
    const bool saved =
        KRFindSaveSegment(manager, key, segment.Receive()) && KRReopenForWrite(segment) &&
        manager->SaveResource(mResource, key, segment);
    // Puts the old key back whether or not the save worked, so a resource loaded from one place
    // can be saved to another and keep its identity. With a previous group of 0 the new key stays.
    if (previous.mGroup != 0) mResource->SetKey(previous);
    return saved;
}

bool cNQAppInfo::Load(uint32_t group, uint32_t instance) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return false;
    // The old entries go before the lookup, so a failed lookup leaves the object empty and the
    // next setter starts a new set. Without a resource manager the old entries stay.
    mResource.Reset();
    mSet.Reset();
    const cKRResKey key{kResourceType, group, instance, 0};
    cKRAutoRef<cIKRPersistResource> resource;
    if (!manager->GetResource(key, cIKRPersistResource::kIID, resource.ReceiveVoid(), 0, 0)) return false;
    if (!resource->QueryInterface(cIKRPropertySet::kIID, mSet.ReceiveVoid())) return false;
    mResource = resource.Get();
    return true;
}
