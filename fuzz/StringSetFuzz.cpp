// Reads a string-set record made of arbitrary bytes: its name, then the texts and the
// comments of every language.
#include "resdb/persist/KRStringSetRecord.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cKRString name, problem;
    size_t body = 0;
    if (!KRSplitStringSetRecord(data, size, name, body, problem)) return 0;
    for (int language = 0; language < kKRStringSetLanguageCount; ++language) {
        for (bool comments : {false, true}) {
            std::vector<cKRString> texts;
            KRReadStringSetTexts(data + body, size - body, language, comments, texts, problem);
            // Every entry takes at least one byte of the body.
            if (texts.size() > size - body) abort();
        }
    }
    return 0;
}
