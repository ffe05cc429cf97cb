/*
 * Answers interface queries for the two command base classes, stores the parser for plain commands
 * and formats floats into a fixed buffer.
 */
#include "framework/script/KRCommand.h"

#include "framework/text/KRNumberText.h"

#include <cstdarg>
#include <cstring>

bool cKRCommand::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRCommand::kIID) return KRAnswerInterface<cIKRCommand>(this, out);
    return false;
}

int32_t cKRCommand::SetParser(cIKRCommandParser* parser, const sKRCommandContext*) {
    mParser = parser;
    return 0;
}

bool cKRMetaCommand::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // One pointer serves all three IDs, since cIKRMetaCommand derives from cIKRCommand.
    if (iid == cIKRUnknown::kIID || iid == cIKRCommand::kIID || iid == cIKRMetaCommand::kIID)
        return KRAnswerInterface<cIKRMetaCommand>(this, out);
    return false;
}

bool KRFormatFloats(char* buffer, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    uint32_t used = 0;
    bool fits = true;
    for (const char* at = format; *at && fits; ++at) {
        // The letter is not examined, so even "%%" uses up an argument. A '%' at the very end is
        // copied as text.
        if (*at == '%' && at[1] != 0) {
            ++at;  // the conversion letter is replaced with the value
            double value = va_arg(args, double);
            fits = KRFormatDouble(value, buffer + used, static_cast<int32_t>(size - used), 6);
            if (fits) used += static_cast<uint32_t>(std::strlen(buffer + used));
        } else if (used < size) {
            buffer[used++] = *at;
        } else {
            fits = false;
        }
    }
    va_end(args);
    // Text that fills the buffer exactly fails too, as the zero needs a byte: 4 characters need
    // size 5.
    if (!fits || used >= size) return false;
    buffer[used] = 0;
    return true;
}
