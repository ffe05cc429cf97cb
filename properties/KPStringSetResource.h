#pragma once
#include "framework/com/KRAutoRef.h"
#include "properties/KPPackageRecordSource.h"
#include "resdb/segments/KRDBMemoryRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/persist/KRSharedStringRef.h"
#include "resdb/persist/KRStringSetRecord.h"
#include "resdb/persist/KRStringSetResource.h"

#include <cstdint>
#include <map>
#include <vector>

// A string set that reads its record from one given package (not through the resource
// manager), every language on its own, with a cache of texts and one of comments per
// language. Texts are decoded as the game's text tables need: a text that is not wholly
// UTF-8 is read as code page 1252 (except in the classic form), every CR LF becomes CR,
// and for language 18 every bullet becomes a zero-width space. Lookups through the base
// (GetString, ...) use these lists and fall back to language 0 as the base does.
//
// A read that finds nothing (no record, a single-language table asked for another
// language, a table too damaged to give a text) is not cached, so a later lookup still
// falls back to the default language.
class cKPStringSetResource final : public cKRStringSetResource {
public:
    cKPStringSetResource() = default;

    // The package the set's record is read from; it must stay open while the set is used.
    void SetPackage(cIKRDBSegment* package) { mPackage = package; }

    // The language's texts (-1: the current language), or null.
    const std::vector<cKRString>* GetLanguageTexts(int8_t language);
    // The language's comments as stored, or null; empty for tables without comments.
    const std::vector<cKRString>* GetLanguageComments(int8_t language);
    // Reads the texts of languages 0 to 43 and the comments of language 0 now; false when
    // the table's record does not open (no language read anything).
    bool Preload() {
        LoadAll();
        return mTableOpened;
    }
    // Every language from one opening of the table's record: each language's read takes
    // what it needs from the same bytes.
    void LoadAll() override;
    // A new key forgets the cached lists too.
    void ClearStrings() override;

    // The decoding of the game's text tables (see above).
    static const sKRStringSetDecoding& TextTableDecoding();

protected:
    ~cKPStringSetResource() override = default;

    std::vector<cKRString>* Texts(int8_t language) override;
    std::vector<cKRString>* Comments(int8_t language) override;

private:
    using tCache = std::map<int, std::vector<cKRString>>;
    std::vector<cKRString>* ReadLanguage(tCache& cache, int8_t language, bool comments);
    // The table's record for one language's read: the one LoadAll holds (opened at its first
    // read, and a record that did not open is not tried again), else opened for this read.
    bool OpenTable(cKRAutoRef<cKPPackageRecordSource>& source, cKRAutoRef<cIKRDBMemoryRecord>& record);
    // Hands a record OpenTable opened for one read back (a held one stays until LoadAll ends).
    void CloseTable(cKPPackageRecordSource& source, cIKRDBMemoryRecord* record);

    // What LoadAll holds while it reads every language.
    struct sHeldTable {
        bool holding = false;
        bool tried = false;
        cKRAutoRef<cKPPackageRecordSource> source;
        cKRAutoRef<cIKRDBMemoryRecord> record;
    };

    cKRAutoRef<cIKRDBSegment> mPackage;
    // The table's name, shared with every other set of the same name.
    cKRSharedStringRef mTableName;
    tCache mTexts;
    tCache mComments;
    sHeldTable mHeld;
    // Whether the last LoadAll opened the table's record.
    bool mTableOpened = false;
};
