#pragma once
#include <string>

class cIKRPersistInputSerializer;

// A record string (a 7-bit variable-length byte count, low group first, then the bytes),
// parsed here byte by byte: the record stream's own string reading guesses at other text
// forms and takes a string in the last three bytes of a record for the whole record. False
// when the count runs past five bytes or past the bytes left.
bool ReadRecordString(cIKRPersistInputSerializer* serializer, std::string& out);
