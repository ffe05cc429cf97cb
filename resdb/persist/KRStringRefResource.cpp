/*
 * Offers one string set as a resource whose entries count from 0 in the default language. The work
 * is done by an inner cKRStringSetResource, whose entries count from 1, so an index gains one on
 * the way in. Loading or setting a key only points the inner set at a group and instance; its
 * texts are read on first use. The state kept here besides the set is the lower-case flag, cleared
 * when the set is pointed somewhere, so MakeLowerCase works again on the texts loaded next.
 */
#include "resdb/persist/KRStringRefResource.h"

#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/persist/KRGroupResourceFile.h"
#include "resdb/persist/KRStringSetResource.h"

namespace {

// How the group resource file opens a group for reading.
constexpr uint32_t kGroupOpenMode = 4;
constexpr int8_t kDefaultLanguage = 0;

}  // namespace

cKRStringRefResource::cKRStringRefResource() {
    cIKRStringSet* set = new cKRStringSetResource;
    set->AddRef();
    mSet = set;
}

cKRStringRefResource::~cKRStringRefResource() { mSet->Release(); }

cIKRUnknown* cKRStringRefResource::Create() {
    // Both interface bases lead to cIKRUnknown, so the cast names the one that QueryInterface
    // answers with as well.
    return static_cast<cIKRStringRefResource*>(new cKRStringRefResource);
}

bool cKRStringRefResource::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRStringRefResource::kIID)
        return KRAnswerInterface<cIKRStringRefResource>(this, out);
    if (iid == cIKRPersistResource::kIID) return KRAnswerInterface<cIKRPersistResource>(this, out);
    *out = nullptr;
    return false;
}

bool cKRStringRefResource::Clone(cIKRStringRefResource** out) {
    if (!out) return false;
    cKRAutoRef<cKRStringRefResource> copy(new cKRStringRefResource);
    // On failure the holder frees the copy and out stays untouched.
    if (!copy->mSet->CopyFrom(mSet)) return false;
    *out = copy.Detach();
    return true;
}

int32_t cKRStringRefResource::LoadFromGroup(uint32_t group, uint32_t instance) {
    cKRAutoRef<cIKRGroupResourceFile> file(new cKRGroupResourceFile);
    const int32_t status = file->Open(group, kGroupOpenMode);
    if (status != kNQStatusOk) return status;
    // The set only learns where its texts are here (they load on first use), so what
    // LoadFromFile answers says nothing about the group.
    LoadFromFile(file, instance);
    return kNQStatusOk;
}

bool cKRStringRefResource::LoadFromFile(cIKRGroupResourceFile* file, uint32_t instance) {
    mLowerCase = false;
    return mSet->LoadFrom(file ? file->GetGroupID() : 0, instance);
}

uint32_t cKRStringRefResource::GetGroup() { return mSet->GetPersistResource()->GetGroup(); }

int16_t cKRStringRefResource::GetID() { return mSet->GetInstance16(); }

// Index 0 becomes entry 1; an i of -1 becomes 0, which the set answers with its shared empty text.
// The reference may point into the set's own list, so it must not be kept across an edit or a new
// key.
const cKRString& cKRStringRefResource::GetStringRef(int32_t i) { return mSet->GetStringRef(i + 1, kDefaultLanguage); }

bool cKRStringRefResource::GetString(cIKRString* out, int32_t i) {
    return mSet->GetString(out, i + 1, kDefaultLanguage);
}

bool cKRStringRefResource::GetComment(cIKRString* out, int32_t i) { return mSet->GetComment(out, i + 1); }

int32_t cKRStringRefResource::GetCount() { return mSet->GetStringCount(kDefaultLanguage); }

void cKRStringRefResource::MakeLowerCase() {
    if (mLowerCase) return;
    mLowerCase = true;
    const int32_t count = GetCount();
    for (int32_t n = 1; n <= count; ++n) {
        cKRString text;
        if (!mSet->GetString(&text, n, kDefaultLanguage)) continue;
        text.MakeLower();
        mSet->SetString(text, n, kDefaultLanguage);
    }
}

cKRResKey* cKRStringRefResource::GetKey(cKRResKey* out) {
    if (out) *out = cKRResKey(kCLSID, GetGroup(), GetInstance(), 0);
    return out;
}

bool cKRStringRefResource::SetKey(const cKRResKey& key) {
    mLowerCase = false;
    mSet->LoadFrom(key.mGroup, key.mInstance);  // only points the set there, see LoadFromGroup
    return true;
}

// An ID of 0x8001 is -32767 and comes back as 0xffff8001; the set masks it to 16 bits again when
// SetGroup passes it on.
uint32_t cKRStringRefResource::GetInstance() { return uint32_t(int32_t(GetID())); }

bool cKRStringRefResource::SetGroup(uint32_t group) { return SetKey(cKRResKey(kCLSID, group, GetInstance(), 0)); }

bool cKRStringRefResource::SetInstance(uint32_t instance) {
    return SetKey(cKRResKey(kCLSID, GetGroup(), instance, 0));
}
