/*
 * Reads a string set's texts and comments one language at a time from a record in one package.
 * Texts and Comments both end in ReadLanguage, which answers from its cache or opens the record,
 * decodes one language and caches the list. LoadAll changes how that opening works: while
 * mHeld.holding is set, OpenTable hands out one kept record and CloseTable leaves it open, until
 * LoadAll closes it and resets mHeld.
 */
#include "properties/KPStringSetResource.h"

#include "properties/KPPackageRecordSource.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/text/KRTextEncoding.h"
#include "resdb/segments/KRDBMemoryRecord.h"

namespace {

constexpr uint32_t kRecordOptions = 4;
constexpr int32_t kProblemMessageLevel = 8;
constexpr int32_t kAnsiCodePage = 1252;

void DecodeTextTable(const uint8_t* bytes, size_t length, eKRStringSetForm form, int language, cKRString& out) {
    if (form == eKRStringSetForm::Classic) {
        out.AssignChars(reinterpret_cast<const char*>(bytes), uint32_t(length));
        return;
    }
    const char* text = reinterpret_cast<const char*>(bytes);
    // One bad byte sends the whole text through code page 1252. The bytes 63 61 66 E9 fail the
    // check, since E9 needs two more bytes in UTF-8, and become 63 61 66 C3 A9, "café".
    if (KRValidateUTF8(text, uint32_t(length)))
        out.AssignChars(text, uint32_t(length));
    else
        KRConvertBufferToUTF8String(bytes, uint32_t(length), kAnsiCodePage, out);
    // Runs after the conversion, so a bullet stored as the 1252 byte 0x95 is by now the same
    // character as one stored in UTF-8.
    KRFixStringSetText(out, language == kKRStringSetBulletLanguage);
}

void LogProblem(const cKRResKey& key, const cKRString& problem) {
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
        .Log("KPStringSetResource", kKRLogWarning, "%08x-%08x-%08x: %s\n", unsigned(key.mType), unsigned(key.mGroup),
             unsigned(key.mInstance), problem.CStr());
}

}  // namespace

const sKRStringSetDecoding& cKPStringSetResource::TextTableDecoding() {
    static const sKRStringSetDecoding decoding{DecodeTextTable, true};
    return decoding;
}

bool cKPStringSetResource::OpenTable(cKRAutoRef<cKPPackageRecordSource>& source,
                                     cKRAutoRef<cIKRDBMemoryRecord>& record) {
    if (mHeld.holding && mHeld.tried) {
        source = mHeld.source;
        record = mHeld.record;
        return bool(record);
    }
    source = new cKPPackageRecordSource;
    source->SetPackage(mPackage);
    source->SetGroup(Key().mGroup, kRecordOptions);
    const bool opened = source->OpenRecord(Key().mType, Key().mInstance, record.Receive());
    if (mHeld.holding) {
        // Set on failure too: the held record then stays null, and later calls answer false
        // without asking the package again.
        mHeld.tried = true;
        if (opened) {
            mHeld.source = source;
            mHeld.record = record;
        }
    }
    return opened;
}

void cKPStringSetResource::CloseTable(cKPPackageRecordSource& source, cIKRDBMemoryRecord* record) {
    if (!mHeld.holding) source.CloseRecord(record);
}

void cKPStringSetResource::LoadAll() {
    // Must be set before OpenTable, or the record opened below would not be kept for the languages
    // that follow.
    mHeld.holding = true;
    // Every language's read opens the table first: when it does not open, none reads anything.
    cKRAutoRef<cKPPackageRecordSource> source;
    cKRAutoRef<cIKRDBMemoryRecord> record;
    mTableOpened = Key().mGroup != 0 && mPackage && OpenTable(source, record);
    if (mTableOpened) cKRStringSetResource::LoadAll();
    // Closed before the reset, which drops the source needed to hand the record back.
    if (mHeld.record) mHeld.source->CloseRecord(mHeld.record.Get());
    mHeld = sHeldTable{};
}

std::vector<cKRString>* cKPStringSetResource::ReadLanguage(tCache& cache, int8_t language, bool comments) {
    // Turns -1 into the current language before the lookup, so the cache is keyed by real
    // languages and a later change of language finds its own entry. The pointer returned stays
    // good while other languages are added, as map entries do not move.
    KRResolveLanguage(language);
    if (auto found = cache.find(language); found != cache.end()) return &found->second;
    if (Key().mGroup == 0 || !mPackage) return nullptr;
    cKRAutoRef<cKPPackageRecordSource> source;
    cKRAutoRef<cIKRDBMemoryRecord> record;
    if (!OpenTable(source, record)) return nullptr;
    cKRString name, problem;
    record->GetName(name);
    mTableName = cKRSharedStringRef(name.View());
    SetNameText(mTableName.Text());
    std::vector<cKRString> list;
    const eKRStringSetRead result =
        KRReadStringSetTexts(record->GetData(), record->GetDataSize(), language, comments, list, problem,
                             TextTableDecoding());
    // The record's bytes are needed only up to here. Closing before the results are looked at
    // covers every return below.
    CloseTable(*source, record.Get());
    if (result == eKRStringSetRead::NoLanguage) return nullptr;
    if (result == eKRStringSetRead::Damaged) {
        LogProblem(Key(), problem);
        // What a damaged table held before the damage is still its text.
        if (list.empty()) return nullptr;
    }
    // An undamaged table may give an empty list, which is cached and returned as non-null; null is
    // kept for a read that found nothing.
    return &(cache[language] = std::move(list));
}

const std::vector<cKRString>* cKPStringSetResource::GetLanguageTexts(int8_t language) { return Texts(language); }

const std::vector<cKRString>* cKPStringSetResource::GetLanguageComments(int8_t language) { return Comments(language); }

std::vector<cKRString>* cKPStringSetResource::Texts(int8_t language) { return ReadLanguage(mTexts, language, false); }

std::vector<cKRString>* cKPStringSetResource::Comments(int8_t language) { return ReadLanguage(mComments, language, true); }

void cKPStringSetResource::ClearStrings() {
    // Pointers handed out by GetLanguageTexts and GetLanguageComments die here.
    mTexts.clear();
    mComments.clear();
    cKRStringSetResource::ClearStrings();
}
