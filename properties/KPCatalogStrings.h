#pragma once
#include "resdb/persist/KRCatalogStrings.h"

#include <cstdint>

class cKPPackageRecordSource;

// The catalog texts of one catalog id in one package, read through a record source: from
// a 'CATS' record (after its 64-byte header: the description, then the name when more
// bytes follow, each zero-terminated), or else from the 'CTSS' table of the id's low 16
// bits (entries 1 name, 2 description, 3 second text) in the current language with the
// fall-back to the default language.
class cKPCatalogStrings final : public cKRCatalogStrings {
public:
    static constexpr int32_t kNameEntry = 1;
    static constexpr int32_t kDescriptionEntry = 2;
    static constexpr int32_t kSecondTextEntry = 3;

    cKPCatalogStrings() = default;

    // Empties the three texts, then fills what the package holds; a table's texts in the
    // language given (0-based; -1: the current language).
    void Load(cKPPackageRecordSource& source, uint32_t catalogId, int8_t language = -1);

private:
    ~cKPCatalogStrings() override = default;
    // False when the package has no 'CATS' record for the id.
    bool LoadCatalogRecord(cKPPackageRecordSource& source, uint32_t catalogId);
};
