/*
 * Holds the texts of one string set by language and loads them from its record as they are asked
 * for. The key says where the record is; a lookup goes through LoadList, which returns a list
 * already held or reads the record through the resource manager and parses one language of it.
 * Edits change the lists in memory, and those that move entries or write the record load
 * everything first. Saving turns all lists into one record and hands it to a segment. A language
 * of -1 stands for the locale's language, resolved once and shared by all sets.
 */
#include "resdb/persist/KRStringSetResource.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/readers/KRLocaleService.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRSegmentWriteAccess.h"
#include "resdb/managers/KRPersistResourceManager.h"

#include <algorithm>
#include <atomic>

namespace {

const char* kLogGroup = "KRStringSetResource";
constexpr int32_t kProblemMessageLevel = 8;
// Must differ from -1, which callers pass to ask for the locale's language, and from the indexes,
// which start at 0.
constexpr int kUnresolved = -2;
std::atomic<int> sResolvedLanguage{kUnresolved};

void LogProblem(const cKRResKey& key, const char* text) {
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kKRLogWarning, "%08x-%08x-%08x: %s\n", unsigned(key.mType), unsigned(key.mGroup),
             unsigned(key.mInstance), text);
}

const cKRString& EmptyText() {
    static const cKRString empty;
    return empty;
}

// Makes list hold at least count entries, new ones taken from source at the same position
// (empty where source has none).
void ExtendTo(std::vector<cKRString>& list, size_t count, const std::vector<cKRString>* source) {
    while (list.size() < count) {
        const size_t at = list.size();
        list.push_back(source && at < source->size() ? (*source)[at] : cKRString());
    }
}

// Text a sorts before text b: bytes unsigned, a prefix first.
bool SortsBefore(const cKRString& a, const cKRString& b) {
    return std::lexicographical_compare(
        reinterpret_cast<const uint8_t*>(a.Data()), reinterpret_cast<const uint8_t*>(a.Data()) + a.Length(),
        reinterpret_cast<const uint8_t*>(b.Data()), reinterpret_cast<const uint8_t*>(b.Data()) + b.Length());
}

}  // namespace

// Changes only -1; other values pass through. The locale counts languages from 1, so its 3 becomes
// index 2, while 0, 255 or a missing service count as 1 and give the default language 0. The
// result, fallback included, is kept until KRForgetResolvedLanguage.
void KRResolveLanguage(int8_t& language) {
    if (language != -1) return;
    int index = sResolvedLanguage.load(std::memory_order_acquire);
    if (index == kUnresolved) {
        uint32_t number = 1;
        if (cIKRLocaleService* locale = KRGetLocaleService()) number = locale->GetLanguage();
        if (number == 0 || number == 255) number = 1;
        index = static_cast<int>(number) - 1;
        sResolvedLanguage.store(index, std::memory_order_release);
    }
    language = static_cast<int8_t>(index);
}

void KRForgetResolvedLanguage() { sResolvedLanguage.store(kUnresolved, std::memory_order_release); }

bool KRGetResourceManager(cIKRPersistResourceManager** out) {
    cIKRFrameWork* framework = KRGetFrameWork();
    return framework && framework->GetSystemService(cKRPersistResourceManager::kServiceID,
                                                    cIKRPersistResourceManager::kIID, reinterpret_cast<void**>(out));
}

bool cKRStringSetResource::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRStringSet::kIID || iid == cIKRStringSet::kIIDCopySource)
        return KRAnswerInterface<cIKRStringSet>(this, out);
    return cKRPersistResource::QueryInterface(iid, out);
}

bool cKRStringSetResource::SetKey(const cKRResKey& key) {
    cKRResKey stored = key;
    if (stored.mType == 0) stored.mType = kKRStringSetType;
    // The type is filled in before the comparison, so a key with type 0 can equal the current one.
    // An equal key keeps the lists with their unsaved edits; a different one drops them, since
    // they belong to the old record.
    if (!(stored == Key())) ClearStrings();
    return cKRPersistResource::SetKey(stored);
}

bool cKRStringSetResource::SetType(uint32_t type) {
    cKRResKey key = Key();
    // The three part setters go through SetKey rather than changing the key in place, so that a
    // changed part also drops the loaded lists.
    key.mType = type;
    return SetKey(key);
}

bool cKRStringSetResource::SetGroup(uint32_t group) {
    cKRResKey key = Key();
    key.mGroup = group;
    return SetKey(key);
}

bool cKRStringSetResource::SetInstance(uint32_t instance) {
    cKRResKey key = Key();
    key.mInstance = instance;
    return SetKey(key);
}

bool cKRStringSetResource::ReadRecordBytes(std::vector<uint8_t>& bytes) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return false;
    cKRAutoRef<cIKRDBRecord> record;
    if (!manager->OpenRecordForKey(Key(), record.Receive(), false)) return false;
    bytes.resize(record->GetSize());
    // An empty record counts as read; the missing name field is then reported when the record is
    // split.
    const bool read = bytes.empty() || (record->SeekAbsolute(0) && record->Read(bytes.data(), uint32_t(bytes.size())));
    // The record is closed whether or not the read worked. Detach hands its reference to the
    // manager, so the holder does not release it a second time.
    manager->CloseRecordAndRelease(record.Detach());
    if (!read) LogProblem(Key(), "the record could not be read");
    return read;
}

// Returns the list for a language, reading the record when the list is not held yet. The whole
// record is read again for each such list, because a read parses only one language and either
// texts or comments. Null means that no list could be had; callers then fall back or make one.
std::vector<cKRString>* cKRStringSetResource::LoadList(tKRStringSetTexts& lists, int8_t language, bool comments) {
    KRResolveLanguage(language);
    if (auto found = lists.find(language); found != lists.end()) return &found->second;
    // Group 0 means the set has no record behind it, as after CopyFrom, so there is nothing to
    // look for.
    if (Key().mGroup == 0) return nullptr;
    // Lists live in a std::map, so a pointer to one stays valid while other languages are loaded.
    std::vector<cKRString>& list = lists[language];
    std::vector<uint8_t> bytes;
    if (!ReadRecordBytes(bytes)) return nullptr;
    cKRString problem;
    size_t body = 0;
    // Each record read also overwrites mName with the stored name.
    if (!KRSplitStringSetRecord(bytes.data(), bytes.size(), mName, body, problem)) {
        LogProblem(Key(), problem.CStr());
        return nullptr;
    }
    switch (KRReadStringSetTexts(bytes.data() + body, bytes.size() - body, language, comments, list, problem)) {
        case eKRStringSetRead::Found:
            return &list;
        case eKRStringSetRead::NoLanguage:
            return nullptr;
        case eKRStringSetRead::Damaged:
            // What was read before the damage stays usable.
            LogProblem(Key(), problem.CStr());
            return &list;
    }
    return nullptr;
}

std::vector<cKRString>* cKRStringSetResource::Texts(int8_t language) { return LoadList(mStrings, language, false); }

std::vector<cKRString>* cKRStringSetResource::Comments(int8_t language) {
    return LoadList(mComments, language, true);
}

bool cKRStringSetResource::CopyFrom(cIKRUnknown* other) {
    cKRAutoRef<cIKRStringSet> source;
    if (!other || !other->QueryInterface(cIKRStringSet::kIIDCopySource, source.ReceiveVoid())) return false;
    auto* set = static_cast<cKRStringSetResource*>(source.Get());
    // The source is loaded in full because lists are read on demand, and the copy will have no
    // record from which to fetch the rest.
    set->LoadAll();
    if (set == this) return true;
    mName = set->mName;
    mStrings = set->mStrings;
    mComments = set->mComments;
    cKRResKey key = Key();
    // The copy belongs to no record. The base class SetKey is called because this class's own
    // would see a changed key and clear the lists just copied.
    key.mType = key.mGroup = key.mInstance = 0;
    cKRPersistResource::SetKey(key);
    return true;
}

int32_t cKRStringSetResource::GetStringCount(int8_t language) {
    if (const auto* list = Texts(language)) return static_cast<int32_t>(list->size());
    if (const auto* list = Texts(0)) return static_cast<int32_t>(list->size());
    return 0;
}

// Finds entry n, counted from 1, in the language or else in the default texts. With "Yes" and "No"
// as defaults and "Ja" and an empty text as the translation, entry 2 gives "No". The pointer leads
// into the list, so an edit or a new key can invalidate it.
const cKRString* cKRStringSetResource::Lookup(int32_t n, int8_t language) {
    if (n < 1) return nullptr;
    KRResolveLanguage(language);
    const size_t at = static_cast<size_t>(n) - 1;
    if (language != 0) {
        // An empty translation falls back to the default text.
        const auto* list = Texts(language);
        if (list && at < list->size() && !(*list)[at].IsEmpty()) return &(*list)[at];
    }
    const auto* list = Texts(0);
    if (list && at < list->size()) return &(*list)[at];
    return nullptr;
}

const cKRString& cKRStringSetResource::GetStringRef(int32_t n, int8_t language) {
    const cKRString* text = Lookup(n, language);
    return text ? *text : EmptyText();
}

bool cKRStringSetResource::GetString(cIKRString* out, int32_t n, int8_t language) {
    const cKRString* text = Lookup(n, language);
    if (!text || !out) return false;
    out->Copy(*text);
    return true;
}

void cKRStringSetResource::SetString(const cIKRString& text, int32_t n, int8_t language) {
    if (n < 1) return;
    KRResolveLanguage(language);
    std::vector<cKRString>* list = Texts(language);
    // An empty list is treated like a missing one, since LoadList can leave an empty one behind
    // for a language that it did not find.
    if (!list || list->empty()) {
        const std::vector<cKRString>* defaults = language == 0 ? nullptr : Texts(0);
        list = &mStrings[language];
        // A first translation starts as a copy of the defaults, so setting entry 2 of three leaves
        // entries 1 and 3 with their default texts.
        if (defaults) *list = *defaults;
    }
    const size_t at = static_cast<size_t>(n) - 1;
    // Only the gap before the entry is filled: setting entry 5 of a two-entry list adds two empty
    // texts, and the new text is then appended as the fifth.
    ExtendTo(*list, at, nullptr);
    if (at < list->size())
        (*list)[at] = cKRString(text);
    else
        list->emplace_back(text);
}

void cKRStringSetResource::InsertEntry(const cIKRString& text, int32_t n) {
    if (n < 1) return;
    // Every list must be in memory before positions move; one read from the record later would
    // still have the old numbering.
    LoadAll();
    const size_t at = static_cast<size_t>(n) - 1;
    std::vector<cKRString>& defaults = mStrings[0];
    ExtendTo(defaults, at, nullptr);
    defaults.insert(defaults.begin() + static_cast<std::ptrdiff_t>(at), cKRString(text));
    for (auto& [language, list] : mStrings) {
        if (language == 0) continue;
        // A short list is filled up from the defaults first, so the new entry lands at the same
        // position in each language. The insertion already made in the defaults does not disturb
        // this, as only positions before it are copied.
        ExtendTo(list, at, &defaults);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())), cKRString(text));
    }
    if (std::vector<cKRString>* comments = Comments(0)) {
        // The comments shift along with the texts, and the new entry starts with an empty comment.
        ExtendTo(*comments, at, nullptr);
        comments->insert(comments->begin() + static_cast<std::ptrdiff_t>(std::min(at, comments->size())), cKRString());
    }
}

void cKRStringSetResource::RemoveEntry(int32_t n) {
    if (n < 1) return;
    // Loaded first for the same reason as in InsertEntry. Lists too short to have entry n are left
    // alone.
    LoadAll();
    const size_t at = static_cast<size_t>(n) - 1;
    for (tKRStringSetTexts* lists : {&mStrings, &mComments})
        for (auto& [language, list] : *lists)
            if (at < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
}

bool cKRStringSetResource::GetComment(cIKRString* out, int32_t n) {
    const auto* comments = Comments(0);
    if (n < 1 || !comments || static_cast<size_t>(n) > comments->size() || !out) return false;
    out->Copy((*comments)[static_cast<size_t>(n) - 1]);
    return true;
}

void cKRStringSetResource::SetComment(const cIKRString& text, int32_t n) {
    if (n < 1) return;
    std::vector<cKRString>* comments = Comments(0);
    if (!comments) comments = &mComments[0];
    const size_t at = static_cast<size_t>(n) - 1;
    ExtendTo(*comments, at, nullptr);
    if (at < comments->size())
        (*comments)[at] = cKRString(text);
    else
        comments->emplace_back(text);
}

void cKRStringSetResource::SetLocation(uint32_t group, uint32_t instance, uint32_t type) {
    // Only the low 16 bits of the instance are kept, so a sign-extended 0xffff8001 becomes 0x8001.
    SetKey(cKRResKey(type, group, instance & 0xffff, 0));
}

bool cKRStringSetResource::LoadFrom(uint32_t group, uint32_t instance) {
    SetLocation(group, instance, Key().mType);
    return Load();
}

void cKRStringSetResource::LoadAll() {
    const cKRString name = mName;
    for (int language = 0; language < kKRStringSetLanguageCount; ++language) Texts(static_cast<int8_t>(language));
    Comments(0);
    mName = name;
}

bool cKRStringSetResource::GetName(cIKRString* out) {
    // The name comes in with a record read, so the default texts are asked for first.
    Texts(0);
    if (out) out->Copy(mName);
    return true;
}

void cKRStringSetResource::SetName(const cIKRString& name) {
    // Reading the lists now keeps a later read from putting the stored name back over the new one.
    LoadAll();
    mName = cKRString(name);
}

void cKRStringSetResource::SetInstance16(int16_t instance) {
    SetInstance(static_cast<uint32_t>(static_cast<int32_t>(instance)));
}

bool KRFindSaveSegment(cIKRPersistResourceManager* manager, const cKRResKey& key, cIKRDBSegment** out) {
    // The segment found for the key itself comes first; otherwise the one whose ID is the key's
    // group is taken, unless the group is 0.
    if (manager->FindSegmentForKey(key, out)) return true;
    return key.mGroup != 0 && manager->FindSegmentByID(key.mGroup, out);
}

bool cKRStringSetResource::CanSave() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    cKRAutoRef<cIKRDBSegment> segment;
    return KRGetResourceManager(manager.Receive()) && KRFindSaveSegment(manager, Key(), segment.Receive()) &&
           KRSegmentCanBeWritten(segment);
}

bool cKRStringSetResource::WriteRecord(std::vector<uint8_t>& out, cKRString& problem) {
    // The record is written whole, so languages nobody has asked for yet must be loaded or they
    // would be missing from it.
    LoadAll();
    return KRWriteStringSetRecord(mName, mStrings, mComments, out, problem);
}

int32_t cKRStringSetResource::Save() {
    std::vector<uint8_t> bytes;
    cKRString problem;
    // The bytes are built before the segment is reopened for writing, because building them may
    // still read the old record.
    if (!WriteRecord(bytes, problem)) {
        LogProblem(Key(), problem.CStr());
        return -1;
    }
    cKRAutoRef<cIKRPersistResourceManager> manager;
    cKRAutoRef<cIKRDBSegment> segment;
    if (!KRGetResourceManager(manager.Receive()) || !KRFindSaveSegment(manager, Key(), segment.Receive())) {
        LogProblem(Key(), "no segment to save the string set into");
        return -1;
    }
    if (!KRReopenForWrite(segment) || !segment->WriteRecord(Key(), bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        LogProblem(Key(), "the segment did not take the string set");
        return -1;
    }
    return 0;
}

int32_t cKRStringSetResource::SaveTo(uint32_t group, uint32_t instance) {
    SetLocation(group, instance, Key().mType);
    return Save();
}

void cKRStringSetResource::ResetSortedIndex() {
    const int32_t count = GetStringCount(0);
    // One more than the count, as entries are numbered from 1 and position 0 holds 0.
    mSortedIndex.resize(static_cast<size_t>(count) + 1);
    for (int32_t i = 0; i <= count; ++i) mSortedIndex[static_cast<size_t>(i)] = i;
}

void cKRStringSetResource::BuildSortedIndex() {
    ResetSortedIndex();
    // Position 0 stays; entries 1..count are ordered by the texts they name.
    std::stable_sort(mSortedIndex.begin() + 1, mSortedIndex.end(), [this](int32_t a, int32_t b) {
        return SortsBefore(GetStringRef(a, -1), GetStringRef(b, -1));
    });
}

int32_t cKRStringSetResource::GetSortedIndex(int32_t i) {
    if (i < 0) return 0;
    // An i past the end replaces the index with plain entry order for the current count; sorted
    // order returns only with BuildSortedIndex. If i is still past the end, the answer is 0.
    if (static_cast<size_t>(i) >= mSortedIndex.size()) ResetSortedIndex();
    return static_cast<size_t>(i) < mSortedIndex.size() ? mSortedIndex[static_cast<size_t>(i)] : 0;
}

// Leaves mName alone; the next record that is split replaces it.
void cKRStringSetResource::ClearStrings() {
    mStrings.clear();
    mComments.clear();
}
