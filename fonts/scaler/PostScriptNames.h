#pragma once
// Published name tables of PostScript fonts: the StandardEncoding and ISOLatin1 code of a
// glyph name, and the 391 standard strings of CFF fonts.
#include <cstdint>

namespace nKRScaler {

inline constexpr int32_t kStandardStringCount = 391;
inline constexpr int32_t kNoEncodingCode = -1;

// StandardEncoding: the glyph name of each code, or null.
const char* StandardEncodingName(int32_t code);
// The name's code in StandardEncoding and in ISOLatin1Encoding (kNoEncodingCode for none).
int32_t StandardEncodingCode(const char* name, int32_t length);
int32_t IsoLatin1Code(const char* name, int32_t length);
// Standard string of a CFF SID below kStandardStringCount.
const char* CffStandardString(int32_t sid);
// The SID of a standard string, or -1.
int32_t CffStandardSid(const char* name, int32_t length);

}  // namespace nKRScaler
