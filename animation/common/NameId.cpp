#include "animation/common/NameId.h"

#include "framework/files/KRStringHash.h"

uint32_t NameToIdNoCase(const char* text) {
    // The hash of "" is its initial value, not 0: empty names must mean "no name".
    if (!text || text[0] == '\0') return 0;
    return KRHashString32(text, true);
}

void MirrorSideName(const char* text, std::string& out) {
    out = text ? text : "";
    if (out.size() < 2 || out[1] != '_') return;
    if (out[0] == 'l')
        out[0] = 'r';
    else if (out[0] == 'r')
        out[0] = 'l';
}
