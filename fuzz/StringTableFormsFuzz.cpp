// Reads a string-table body made of arbitrary bytes as the application decodes the game's
// text tables, every language, texts and comments. Decoded texts of every form but the
// classic one are UTF-8.
#include "properties/KPStringSetResource.h"
#include "framework/text/KRTextEncoding.h"
#include "resdb/persist/KRStringSetRecord.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint16_t form = size >= 2 ? uint16_t(data[0] | data[1] << 8) : 0;
    const bool classic = form != kKRStringSetPerLanguage && form != kKRStringSetDefaultWithComments &&
                         form != kKRStringSetDefaultOnly && form != kKRStringSetBlocks;
    for (int language = 0; language < kKRStringSetLanguageCount; ++language) {
        for (bool comments : {false, true}) {
            std::vector<cKRString> texts;
            cKRString problem;
            KRReadStringSetTexts(data, size, language, comments, texts, problem,
                                 cKPStringSetResource::TextTableDecoding());
            // Every entry takes at least one byte of the body.
            if (texts.size() > size) std::abort();
            if (comments || classic) continue;
            for (const cKRString& text : texts)
                if (!KRValidateUTF8(text.Data(), text.Length())) std::abort();
        }
    }
    return 0;
}
