/*
 * Loads and stores three texts of an object in a package, which may keep them in a string set or
 * in a single record of zero-terminated texts. Read tries the record first and falls back to the
 * set from the resource manager. Write goes to the set alone and then removes the record, so the
 * texts move to the set form. They are held in three reference-counted strings that are changed in
 * place, also while callers hold them.
 */
#include "resdb/persist/KRCatalogStrings.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRSegmentWriteAccess.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kNameEntry = 1;
constexpr int32_t kDescriptionEntry = 2;
constexpr int32_t kThirdTextEntry = 3;
constexpr int8_t kCurrentLanguage = -1;

// The reference taken here belongs to the cKRCatalogStrings object, whose destructor gives it
// back.
cKRString* NewText() {
    auto* text = new cKRString;
    text->AddRef();
    return text;
}

// The set's instance is cut to 16 bits, while the record is looked up with the full one: for
// 0x00012345 the set is at 0x2345.
cKRResKey CatalogSetKey(uint32_t group, uint32_t instance) {
    return cKRResKey(kKRCatalogStringSetType, group, instance & 0xffff, 0);
}

// The 'CATS' record's bytes; false when the package has none.
bool ReadCatalogRecord(cIKRDBSegment* package, const cKRResKey& key, std::vector<uint8_t>& bytes) {
    if (!package->HasRecord(key)) return false;
    cKRAutoRef<cIKRDBRecord> record;
    if (!package->OpenRecord(key, record.Receive(), kKRDBAccessRead)) return false;
    bytes.resize(record->GetSize());
    // An empty record counts as read, and Read then succeeds with empty texts.
    const bool read = bytes.empty() || (record->SeekAbsolute(0) && record->Read(bytes.data(), uint32_t(bytes.size())));
    package->CloseRecord(record);
    return read;
}

// The zero-terminated text at offset (up to the end when the zero is missing); offset
// moves past its zero.
cKRString TextAt(const std::vector<uint8_t>& bytes, size_t& offset) {
    const char* start = reinterpret_cast<const char*>(bytes.data()) + offset;
    const size_t length = strnlen(start, bytes.size() - offset);
    // With the five bytes 'ab', zero, 'cd', the first call gives 'ab' and offset 3, the second
    // 'cd' and offset 6. That is past the end, so callers must compare offset with the size before
    // each call.
    offset += length + 1;
    return cKRString(start, static_cast<uint32_t>(length));
}

}  // namespace

cKRCatalogStrings::cKRCatalogStrings() : mName(NewText()), mThirdText(NewText()), mDescription(NewText()) {}

cKRCatalogStrings::~cKRCatalogStrings() {
    for (cKRString* text : {mName, mThirdText, mDescription}) text->Release();
}

cIKRUnknown* cKRCatalogStrings::Create() { return static_cast<cIKRCatalogStrings*>(new cKRCatalogStrings); }

bool cKRCatalogStrings::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRCatalogStrings::kIID)
        return KRAnswerInterface<cIKRCatalogStrings>(this, out);
    return false;
}

bool cKRCatalogStrings::Get(cKRString* text, cIKRString* out) {
    if (!text || !out) return false;
    out->Copy(*text);
    return true;
}

// Hands out the live string with a reference for the caller. Later Read and Set calls show through
// it, because they assign into the string and do not replace it.
bool cKRCatalogStrings::GetObject(cKRString* text, cIKRString** out) {
    if (!text || !out) return false;
    text->AddRef();
    *out = text;
    return true;
}

bool cKRCatalogStrings::Set(cKRString* text, const cIKRString& value) {
    if (!text) return false;
    text->Copy(value);
    return true;
}

void cKRCatalogStrings::Clear() {
    for (cKRString* text : {mName, mThirdText, mDescription}) text->AssignChars("", 0);
}

int32_t cKRCatalogStrings::Read(cIKRDBSegment* package, uint32_t instance) {
    Clear();
    if (!package) return -1;
    const uint32_t group = package->GetSegmentID();
    std::vector<uint8_t> bytes;
    if (ReadCatalogRecord(package, cKRResKey(kKRCatalogRecordType, group, instance), bytes)) {
        size_t offset = 0;
        if (!bytes.empty()) *mDescription = TextAt(bytes, offset);
        // A record with one text only leaves the name empty. The third text has no place in the
        // record and stays as Clear left it.
        if (offset < bytes.size()) *mName = TextAt(bytes, offset);
        return 0;
    }
    cKRAutoRef<cIKRPersistResourceManager> manager;
    cKRAutoRef<cIKRStringSet> set;
    if (!KRGetResourceManager(manager.Receive()) ||
        !manager->GetResource(CatalogSetKey(group, instance), cIKRStringSet::kIID, set.ReceiveVoid(), 0, 0)) {
        return -1;
    }
    set->GetString(mName, kNameEntry, kCurrentLanguage);
    set->GetString(mDescription, kDescriptionEntry, kCurrentLanguage);
    set->GetString(mThirdText, kThirdTextEntry, kCurrentLanguage);
    return 0;
}

int32_t cKRCatalogStrings::Write(cIKRDBSegment* package, uint32_t instance) {
    if (!package) return -1;
    const uint32_t group = package->GetSegmentID();
    const cKRResKey key = CatalogSetKey(group, instance);
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return -1;
    cKRAutoRef<cIKRStringSet> set;
    if (!manager->GetResource(key, cIKRStringSet::kIID, set.ReceiveVoid(), 0, 0)) {
        cKRAutoRef<cKRStringSetResource> made(new cKRStringSetResource);
        made->SetKey(key);
        set = made.Get();
    }
    int8_t language = kCurrentLanguage;
    KRResolveLanguage(language);
    // The default language gets the texts too, so every language finds them.
    std::vector<int8_t> languages{language};
    if (language != 0) languages.push_back(0);
    for (int8_t target : languages) {
        set->SetString(*mName, kNameEntry, target);
        set->SetString(*mDescription, kDescriptionEntry, target);
        set->SetString(*mThirdText, kThirdTextEntry, target);
    }
    const int32_t saved = set->Save();
    // The old record goes only once the texts are safely in the set.
    const cKRResKey oldKey(kKRCatalogRecordType, group, instance);
    // Read prefers the record, so one left in place would hide the texts just saved. The package
    // is reopened for writing only when there is a record to delete.
    if (saved == 0 && package->HasRecord(oldKey) && KRReopenForWrite(package)) package->DeleteRecord(oldKey);
    return saved;
}
