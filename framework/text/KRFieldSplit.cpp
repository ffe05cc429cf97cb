/*
 * Cuts one line into fields in a single pass. KRSplitFields trims the line's outer blanks, looks
 * for separators outside quotes and hands each range to StoreField, which strips it and copies it
 * into the caller's array; count serves as the store index.
 */
#include "framework/text/KRFieldSplit.h"

namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Stores text[begin, end) minus enclosing double quotes (and, for separators other than
// a blank, minus trailing blanks and tabs) as the next field; false when the array is full.
bool StoreField(const char* text, uint32_t begin, uint32_t end, bool trimTrailing, cKRString* fields, uint32_t capacity,
                uint32_t& stored) {
    if (trimTrailing)
        while (end > begin && IsBlankOrTab(text[end - 1])) --end;
    if (end - begin >= 2 && text[begin] == '"' && text[end - 1] == '"') {
        ++begin;
        --end;
    }
    if (stored >= capacity) return false;
    fields[stored++].AssignChars(text + begin, end - begin);
    return true;
}

}  // namespace

bool KRSplitFields(const char* text, uint32_t length, char separator, cKRString* fields, uint32_t& count) {
    uint32_t capacity = count;
    count = 0;
    uint32_t begin = 0;
    while (begin < length && IsBlankOrTab(text[begin])) ++begin;
    while (length > begin && IsBlankOrTab(text[length - 1])) --length;
    if (begin == length) return true;

    bool blankSeparator = separator == ' ';
    auto isSeparator = [&](char c) { return c == separator || (blankSeparator && c == '\t'); };
    uint32_t fieldStart = begin;
    uint32_t quotes = 0;
    for (uint32_t at = begin; at < length; ++at) {
        char c = text[at];
        if (c == '"') {
            ++quotes;
            continue;
        }
        // An odd quote count means the scan is inside quotes: in a,"b,c" the second comma is
        // skipped and the fields are a and b,c.
        if (!isSeparator(c) || quotes % 2 != 0) continue;
        if (!StoreField(text, fieldStart, at, !blankSeparator, fields, capacity, count)) return false;
        while (at + 1 < length && IsBlankOrTab(text[at + 1])) ++at;
        fieldStart = at + 1;
        quotes = 0;
    }
    // A comma at the very end of the line adds no empty field, though a,,b does store one in the
    // middle.
    if (fieldStart < length && !StoreField(text, fieldStart, length, !blankSeparator, fields, capacity, count))
        return false;
    return true;
}
