#pragma once
#include <cstdint>

// Numbers as text, always in the C locale (a point as decimal separator) whatever
// language the program shows. Parsers never fail: they stop at the first character that
// does not fit, and text without a number gives 0.

// The runtime's string-to-double conversion (leading white space, sign, decimal or 0x
// hexadecimal forms, inf and nan), C locale.
double KRAtof(const char* text);
// KRParseDouble without the end pointer.
double KRStrToDouble(const char* text);
// Decimal parser: blanks, optional sign, digits, optional point and digits, optional
// e/E with optional sign and digits (end just after an e without digits). The value is
// the correctly rounded double of the text read; end (may be null) receives the first
// character not used.
double KRParseDouble(const char* text, const char** end = nullptr);
double KRParseDoubleW(const char16_t* text, const char16_t** end = nullptr);
// Blanks, optional sign, then base 16 after 0x/0X, base 8 after a leading 0, else 10;
// 64-bit wrap-around, a minus sign negates at the end.
int64_t KRStrToInt64(const char* text);
// Base 16 after 0x/0X, else base 10, as the 32-bit unsigned conversion of the runtime
// (blanks and a sign accepted; overflow gives 0xFFFFFFFF).
uint32_t KRStrToUint32(const char* text);
// Blanks, optional 0x/0X, then at most 8 (16) hexadecimal digits.
uint32_t KRHexToUint32(const char* text);
uint64_t KRHexToUint64(const char* text);
// base to the power exponent (0 or more), 32-bit wrap-around.
int32_t KRIntPow(int32_t base, int32_t exponent);

// Fixed-point text with at most maxDecimals digits after the point, cut (not rounded)
// after the last nonzero digit; zeros between the point and the first digit of a value
// below 1 do not count. The digits cut are those of the value's shortest exact text (0.3
// gives "0.3"). False (with a cut, terminated text) when the buffer is too small.
bool KRFormatDoubleFixed(double value, char* buffer, int32_t size, int32_t maxDecimals);
// Fixed form for exponents -4 .. digits-1, else a mantissa with digits-1 decimals and
// "e+N"/"e-N" ("1.234e+5").
bool KRFormatDouble(double value, char* buffer, int32_t size, int32_t digits);

// Two upper-case digits per byte, high nibble first, then a zero byte (2*count+1 bytes).
void KRBytesToHex(const void* bytes, uint32_t count, char* output);
// Each pair of characters becomes one byte; false when a character is not a hexadecimal
// digit (it counts as 0) or the count is odd (the last character is ignored).
bool KRHexToBytes(const char* hex, uint32_t count, void* output);
