#include "catalogs/records/NQCatalogGUID.h"

#include "framework/text/KRNumberText.h"
#include "framework/text/KRString.h"

#include <cstdio>

void GUIDToString(const cNQGUID& guid, cIKRString& out) {
    const uint32_t* w = guid.mWords;
    char text[kNQGUIDTextLength + 1];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", w[0], w[1] >> 16, w[1] & 0xffff, w[2] >> 16,
                  w[2] & 0xffff, w[3]);
    out.AssignCString(text);
}

cNQGUID GUIDFromString(const char* text) {
    cNQGUID guid;
    if (!text) return guid;
    char run[9] = {};
    uint32_t collected = 0;
    uint32_t word = 0;
    for (const char* c = text; *c && word < 4; ++c) {
        if (*c == '-' || *c == '{' || *c == '}') continue;
        run[collected++] = *c;
        if (collected == 8) {
            guid.mWords[word++] = KRHexToUint32(run);
            collected = 0;
        }
    }
    return guid;
}

const cNQGUID& GetNullGUID() {
    static const cNQGUID null;
    return null;
}
