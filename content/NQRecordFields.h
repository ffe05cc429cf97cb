#pragma once
#include "framework/text/KRString.h"

#include <cstdint>

class cIKRIStream;
class cIKROStream;

// Fields shared by the game's object records.

// Bytes of the name field at the start of every object record.
inline constexpr uint32_t kNQRecordNameBytes = 64;

// The name is the bytes before the first zero byte, at most all 64.
bool NQReadNameField(cIKRIStream* stream, cKRString& name);
// The name's bytes (at most 64), then zero bytes up to 64.
bool NQWriteNameField(cIKROStream* stream, const cKRString& name);

// A count read from a record, checked before anything is allocated: refused (logged with
// field, value and limit, and the stream marked failed) when negative, above limit, or
// when count entries of entryBytes each cannot fit in what is left of the stream.
bool NQCheckRecordCount(cIKRIStream* stream, const char* record, const char* field, int64_t count,
                        int64_t limit, uint64_t entryBytes);
