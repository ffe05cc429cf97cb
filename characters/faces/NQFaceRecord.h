#pragma once
#include "characters/faces/INQFaceResource.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

class cIKRDBRecordStream;
class cKRString;
class cNQFaceResource;

// The stored face record. All values little-endian: version (1 to 5), the id count N and
// the N ids, the vector tag; version 1 then has per id a 32-bit count and that many
// absolute vectors; versions 2 to 5 have a 16-bit count V and V distinct vectors, the index
// tag and per id a 16-bit count and that many 16-bit indices into the vectors; the end tag.
inline constexpr uint32_t kNQFaceRecordVersion = 5;
inline constexpr uint32_t kNQFaceRecordVectorTag = 0x6B657965;
inline constexpr uint32_t kNQFaceRecordIndexTag = 0x6D737472;
inline constexpr uint32_t kNQFaceRecordEndTag = 0x64617461;
// 16-bit counts and indices: the most vectors one record (or one id's list) can hold.
inline constexpr uint32_t kNQFaceRecordMaxVectors = 0xFFFF;

// Whether the age code is one the face system has (0 to 5 and 7).
bool NQFaceRecordAgeIsValid(uint32_t ageCode);

// Reads a face record into out (cleared first) as it is stored: absolute vectors for
// version 1, the expanded vectors of each id's list for versions 2 to 5. An id listed
// more than once keeps its last list, in the place of its last mention. Every count is
// checked against the record's remaining bytes before anything is allocated. False, with
// out left empty, for a version outside 1 to 5, a wrong tag, a short record, an index at
// or past V, an odd list in versions 3 to 5 (they hold pairs) or an id whose age code the
// face system does not have. A record that cannot tell its size is trusted with nothing.
// The failure's reason (field, value, limit) goes to reason when given.
bool NQReadFaceRecord(cIKRDBRecordStream* stream, uint32_t* version, cNQFaceResource* out,
                      cKRString* reason = nullptr);

// Writes the stored form as version 5, equal vectors (within the tolerance) once in the
// order first met. False, writing nothing, when the record would need more than
// kNQFaceRecordMaxVectors distinct vectors or an id holds more than that many.
bool NQWriteFaceRecord(cIKRDBRecordStream* stream, cINQFaceResource* stored, cKRString* reason = nullptr);

// Clears out and appends table[i] for each index in order; false (out cleared) when an
// index is at or past the table's end.
bool NQExpandIndexedVectors(const std::vector<uint16_t>& indices, std::vector<Vector3f>& out,
                            const std::vector<Vector3f>& table);
// Clears indices; for each vector in order finds the first same vector of the table by a
// walk from its start, appends the vector when there is none, and appends the position.
// Positions past 16 bits are not representable: the caller checks the table's size.
void NQAppendUniqueVectors(const std::vector<Vector3f>& vectors, std::vector<uint32_t>& indices,
                           std::vector<Vector3f>& table);
