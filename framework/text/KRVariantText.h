#pragma once
#include <cstdint>

class cIKRVariant;
class cIKRString;
class cKRString;

// Text forms of a variant, always in the C locale. Flags: kKRVariantTextHex prints
// unsigned integers in hexadecimal, kKRVariantTextBoolWords prints booleans as words; the
// separator goes between array elements.

// The text form; always true.
bool KRVariantToText(const cIKRVariant& variant, cIKRString& out, uint32_t flags, char separator);
// False for "f", "false" and "0" (without case), true for anything else.
bool KRTextToBool(const char* text);
// Parses text into the variant's current type. Text never becomes a pointer or a
// component reference: a pointer or a component that is not a string answers false and
// keeps its value. Empty, raw-byte and unknown variants become sint32 0 and answer false.
bool KRVariantAssignText(const char* text, cIKRVariant& variant);
// Clears the variant and parses text as the type (SetFromString): the string type takes
// the bytes, arrays split at the separator, scalars parse the trimmed text.
bool KRVariantSetFromText(cIKRVariant& variant, const char* text, uint16_t type, uint32_t count, char separator);

// Formats every element with the printf format and joins them with the separator (none
// after the last); out receives the text.
void KRJoinArray(const uint8_t* values, uint32_t count, const char* format, char separator, cKRString& out);
void KRJoinArray(const int8_t* values, uint32_t count, const char* format, char separator, cKRString& out);
void KRJoinArray(const uint16_t* values, uint32_t count, const char* format, char separator, cKRString& out);
void KRJoinArray(const int16_t* values, uint32_t count, const char* format, char separator, cKRString& out);
void KRJoinArray(const uint32_t* values, uint32_t count, const char* format, char separator, cKRString& out);
void KRJoinArray(const int32_t* values, uint32_t count, const char* format, char separator, cKRString& out);
void KRJoinArray(const uint64_t* values, uint32_t count, const char* format, char separator, cKRString& out);
void KRJoinArray(const int64_t* values, uint32_t count, const char* format, char separator, cKRString& out);
// Floats are printed as doubles.
void KRJoinArray(const float* values, uint32_t count, const char* format, char separator, cKRString& out);
void KRJoinArray(const double* values, uint32_t count, const char* format, char separator, cKRString& out);
