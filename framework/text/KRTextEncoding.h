#pragma once
#include "framework/text/KRString.h"

#include <cstdint>
#include <string>
#include <string_view>

// Text encodings are numbered: 0 ASCII, 8 UTF-8, 16 UTF-16 (16-bit units, no surrogate
// handling), -1 the system ANSI code page, -2 UTF-8; any other value is a Windows code
// page. Lengths are in units of the encoding (bytes, or 16-bit units for 16).
constexpr int32_t kKREncodingASCII = 0;
constexpr int32_t kKREncodingUTF8 = 8;
constexpr int32_t kKREncodingUTF16 = 16;
constexpr int32_t kKREncodingAnsi = -1;
constexpr int32_t kKREncodingUTF8Alias = -2;

// The system ANSI code page (1252 here), cached until KRSetCLocale.
int32_t KRGetAnsiCodePage();
// The window system's name for the same answer.
inline int32_t KRGetSystemCodePage() { return KRGetAnsiCodePage(); }
// Sets the runtime library locale of one category (an LC_* value) and forgets the
// cached ANSI code page. Returns the runtime's answer (null on failure). Number text
// stays in the C locale: the numeric category is checked but never applied.
const char* KRSetCLocale(int category, const char* localeName);

// Lead bytes of the double-byte code pages 932, 936, 949 and 950; none elsewhere.
bool KRIsDBCSLeadByte(uint8_t byte, int32_t codePage);
// True when all of bytes[0, length) are complete, valid UTF-8 sequences (5- and 6-byte
// forms and surrogate code points included).
bool KRValidateUTF8(const char* bytes, uint32_t length);
bool KRIsUTF8Lead(uint8_t byte);          // 0xC0-0xFD
bool KRIsUTF8Continuation(uint8_t byte);  // 0x80-0xBF
uint32_t KRUTF8TrailCount(uint8_t byte);  // bytes that follow this lead byte
bool KRIsLeadByte(uint8_t byte, int32_t encoding);
uint32_t KRTrailByteCount(uint8_t byte, int32_t encoding);

// Units taken by the character at text (at most available).
uint32_t KRCharByteLength(const void* text, uint32_t available, int32_t encoding);
// Units taken by the character that ends at end (at most available).
uint32_t KRPrevCharByteLength(const void* end, uint32_t available, int32_t encoding);
uint32_t KRCountCharacters(const void* text, uint32_t length, int32_t encoding);
// Units that count characters from text take.
uint32_t KRCharsToBytes(const void* text, uint32_t count, int32_t encoding);

// The one converter. destinationLength is the capacity on entry and the units written on
// return. Returns the source units consumed; a short count means the conversion stopped
// (invalid input or no room). Never writes past the capacity.
uint32_t KRConvertText(const void* source, uint32_t sourceLength, int32_t sourceEncoding, void* destination,
                       uint32_t& destinationLength, int32_t destinationEncoding);
// Converts through a UTF-16 step; sourceLength on full success, else 0 with nothing written.
uint32_t KRConvertViaUTF16(const void* source, uint32_t sourceLength, int32_t sourceEncoding, void* destination,
                           uint32_t& destinationLength, int32_t destinationEncoding);

// Converts length units of an encoding into UTF-8 text; returns the units consumed.
uint32_t KRConvertBufferToUTF8String(const void* text, uint32_t length, int32_t encoding, cKRString& out);
// Converts UTF-8 text into a buffer of an encoding; returns the bytes consumed.
uint32_t KRConvertStringToBuffer(const cKRString& text, void* destination, uint32_t& destinationLength,
                                 int32_t encoding);
// Converts text held in an 8-bit encoding into UTF-8; false when not all of it converted
// or the encoding is UTF-16.
bool KRConvertStringToUTF8(const cKRString& source, int32_t encoding, cKRString& target);
// Converts UTF-8 text into an 8-bit encoding; false when not all of it converted or the
// target encoding is UTF-16 (a framework string does not carry 16-bit units).
bool KRConvertStringFromUTF8(const cKRString& source, cKRString& target, int32_t encoding);

// The first character of text as one 16-bit unit; length (in: available units) becomes
// the units it took, 0 when none could be decoded.
char16_t KRDecodeChar(const void* text, uint32_t& length, int32_t encoding);
// The last character before end as one 16-bit unit; length likewise.
char16_t KRDecodePrevChar(const void* end, uint32_t& length, int32_t encoding);

// Whole-text conveniences over KRConvertText: UTF-8 <-> UTF-16 (code points above
// U+FFFF keep their low 16 bits; decoding stops at the first invalid sequence).
std::u16string KRUTF8ToUTF16(std::string_view text);
cKRString KRUTF16ToUTF8(std::u16string_view text);
