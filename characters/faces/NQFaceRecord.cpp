/*
 * Turns the stored face record into a face resource and back. Reading checks the ids, vectors and
 * tags in stream order into a temporary list, and fills the resource only once the end tag has
 * matched, so a failure part way leaves it empty. Writing first gathers distinct vectors and
 * per-id index lists in memory, then emits them in one chain that stops at the first failed write.
 * Both directions rely on position: the n-th list in the record belongs to the n-th id.
 */
#include "characters/faces/NQFaceRecord.h"

#include "characters/faces/NQFaceResource.h"
#include "characters/faces/NQFaceVectorGrid.h"
#include "framework/files/KRDBRecord.h"
#include "framework/text/KRString.h"

#include <cstdio>
#include <unordered_map>
#include <utility>

namespace {

constexpr uint32_t kNQFaceRecordFirstVersion = 1;
constexpr uint32_t kNQFaceRecordFirstPairVersion = 3;
constexpr uint64_t kNQFaceRecordVectorBytes = 12;
constexpr uint32_t kNQFaceRecordFoldedAge = 7;
constexpr uint32_t kNQFaceRecordLastAge = 5;

// What a record answers for GetSize when it cannot tell: nothing is trusted then.
constexpr uint32_t kNQFaceRecordUnknownSize = 0xFFFFFFFFu;

// Where a failure's reason goes (field, value and limit), when the caller wants it.
void NQFaceRecordWhy(cKRString* reason, const char* field, uint64_t value, uint64_t limit) {
    if (!reason) return;
    char text[160];
    std::snprintf(text, sizeof text, "%s: %llu (limit %llu)", field, static_cast<unsigned long long>(value),
                  static_cast<unsigned long long>(limit));
    *reason = text;
}

// Answers 0 when there is no record, its size is unknown or the position is at or past the end, so
// Fits then refuses every non-zero count.
uint64_t NQFaceRecordRemaining(cIKRDBRecordStream* stream) {
    cIKRDBRecord* record = stream->GetRecord();
    if (!record) return 0;
    const uint64_t size = record->GetSize();
    if (size == kNQFaceRecordUnknownSize) return 0;
    const uint64_t at = record->GetPosition();
    return at < size ? size - at : 0;
}

// The stream being read and where a failure's reason goes.
struct sNQFaceRecordReading {
    cIKRDBRecordStream* stream;
    cKRString* reason;

    bool Fail(const char* field, uint64_t value, uint64_t limit) const {
        NQFaceRecordWhy(reason, field, value, limit);
        return false;
    }
    // count x size bytes must remain before anything is allocated for them.
    bool Fits(const char* field, uint64_t count, uint64_t size) const {
        // The 64-bit product cannot wrap for 32-bit counts. The limit is reported in elements:
        // with 30 bytes left and 12-byte vectors, a count of 3 fails with limit 2.
        const uint64_t remaining = NQFaceRecordRemaining(stream);
        return count * size <= remaining || Fail(field, count, remaining / size);
    }
    bool Word(const char* field, uint32_t& value) const {
        return stream->ReadUint32(value) || Fail(field, 4, NQFaceRecordRemaining(stream));
    }
    bool Half(const char* field, uint16_t& value) const {
        return stream->ReadUint16(value) || Fail(field, 2, NQFaceRecordRemaining(stream));
    }
    // On a mismatch the reason carries the tag found as its value and the expected tag as its
    // limit.
    bool Tag(const char* field, uint32_t expected) const {
        uint32_t tag = 0;
        if (!Word(field, tag)) return false;
        return tag == expected || Fail(field, tag, expected);
    }
    bool Vectors(const char* field, uint64_t count, std::vector<Vector3f>& out) const {
        if (!Fits(field, count, kNQFaceRecordVectorBytes)) return false;
        out.resize(size_t(count));
        // Reads the vectors as one run of floats starting at the first x, which needs Vector3f to
        // be exactly three packed floats. The zero test comes first because an empty vector has no
        // element to point at.
        return count == 0 || stream->ReadFloatArray(&out.data()->x, uint32_t(count * 3)) ||
               Fail(field, count, NQFaceRecordRemaining(stream) / kNQFaceRecordVectorBytes);
    }
};

using tNQFaceRecordLists = std::vector<std::pair<uint32_t, std::vector<Vector3f>>>;

// Version 1: per id a 32-bit count and the vectors.
bool NQFaceRecordReadAbsolute(const sNQFaceRecordReading& in, const std::vector<uint32_t>& ids,
                              tNQFaceRecordLists& lists) {
    for (uint32_t id : ids) {
        uint32_t count = 0;
        std::vector<Vector3f> vectors;
        if (!in.Word("vector count", count) || !in.Vectors("vectors", count, vectors)) return false;
        // An empty list is not recorded, so the id is absent from the result. If the same id had
        // vectors earlier in the record, those stay.
        if (count != 0) lists.emplace_back(id, std::move(vectors));
    }
    return true;
}

// Versions 2 to 5: the vector table, the index tag and per id an index list.
bool NQFaceRecordReadIndexed(const sNQFaceRecordReading& in, uint32_t version, const std::vector<uint32_t>& ids,
                             tNQFaceRecordLists& lists) {
    uint16_t count = 0;
    std::vector<Vector3f> table;
    if (!in.Half("vector table count", count) || !in.Vectors("vector table", count, table)) return false;
    if (!in.Tag("index tag", kNQFaceRecordIndexTag)) return false;
    std::vector<uint16_t> indices;
    for (uint32_t id : ids) {
        uint16_t length = 0;
        if (!in.Half("index count", length) || !in.Fits("indices", length, sizeof(uint16_t))) return false;
        // Only the count is stored for an empty list, so the stream already stands at the next
        // id's count.
        if (length == 0) continue;
        // Versions 3 to 5 store (difference, texture coordinate) pairs.
        if (version >= kNQFaceRecordFirstPairVersion && length % 2 != 0) return in.Fail("odd index count", length, 0);
        indices.resize(length);
        if (!in.stream->ReadUint16Array(indices.data(), length)) return in.Fail("indices", length, 0);
        // Every index is checked here with a reason for the caller, which is why the result of
        // NQExpandIndexedVectors below can be ignored.
        for (uint16_t index : indices)
            if (index >= table.size()) return in.Fail("index", index, table.size());
        std::vector<Vector3f> vectors;
        NQExpandIndexedVectors(indices, vectors, table);
        lists.emplace_back(id, std::move(vectors));
    }
    return true;
}

// Keeps each id's last list, in the order of last mention (what adding them one after
// the other gives), without searching the id order for every repeat.
void NQFaceRecordStore(tNQFaceRecordLists& lists, cNQFaceResource* out) {
    // Maps each id to the position of its last list. For ids A, B, A the map holds A at 2 and B at
    // 1, so position 0 is skipped and the resource receives B, then A. The kept lists are moved
    // out, leaving the input unusable afterwards.
    std::unordered_map<uint32_t, size_t> last;
    for (size_t i = 0; i < lists.size(); ++i) last[lists[i].first] = i;
    for (size_t i = 0; i < lists.size(); ++i)
        if (last[lists[i].first] == i) out->AppendNew(lists[i].first, std::move(lists[i].second));
}

bool NQFaceRecordReadBody(const sNQFaceRecordReading& in, uint32_t version, tNQFaceRecordLists& lists) {
    uint32_t count = 0;
    if (!in.Word("id count", count) || !in.Fits("ids", count, sizeof(uint32_t))) return false;
    std::vector<uint32_t> ids(count);
    if (count != 0 && !in.stream->ReadUint32Array(ids.data(), count)) return in.Fail("ids", count, 0);
    // The low byte of an id is its age code. All ids are checked before any vector is read.
    for (uint32_t id : ids)
        if (!NQFaceRecordAgeIsValid(id & 0xFF)) return in.Fail("age code", id & 0xFF, kNQFaceRecordFoldedAge);
    if (!in.Tag("vector tag", kNQFaceRecordVectorTag)) return false;
    const bool read = version == kNQFaceRecordFirstVersion ? NQFaceRecordReadAbsolute(in, ids, lists)
                                                           : NQFaceRecordReadIndexed(in, version, ids, lists);
    return read && in.Tag("end tag", kNQFaceRecordEndTag);
}

}  // namespace

bool NQFaceRecordAgeIsValid(uint32_t ageCode) {
    return ageCode <= kNQFaceRecordLastAge || ageCode == kNQFaceRecordFoldedAge;
}

bool NQReadFaceRecord(cIKRDBRecordStream* stream, uint32_t* version, cNQFaceResource* out, cKRString* reason) {
    if (!stream || !version || !out) return false;
    // Cleared before the first read so that each later failure leaves it empty. A null argument
    // returns earlier, without clearing and without a reason.
    out->Clear();
    const sNQFaceRecordReading in{stream, reason};
    // The caller's version is set even when the range check below then refuses it.
    if (!in.Word("version", *version)) return false;
    if (*version < kNQFaceRecordFirstVersion || *version > kNQFaceRecordVersion)
        return in.Fail("version", *version, kNQFaceRecordVersion);
    tNQFaceRecordLists lists;
    if (!NQFaceRecordReadBody(in, *version, lists)) return false;
    NQFaceRecordStore(lists, out);
    return true;
}

bool NQExpandIndexedVectors(const std::vector<uint16_t>& indices, std::vector<Vector3f>& out,
                            const std::vector<Vector3f>& table) {
    // Clearing comes before the table is read, so out and table must be different vectors.
    out.clear();
    out.reserve(indices.size());
    for (uint16_t index : indices) {
        if (index >= table.size()) {
            out.clear();
            return false;
        }
        out.push_back(table[index]);
    }
    return true;
}

// The table may already hold vectors, which are matched and kept. With an empty table and vectors
// p, q, p, where p and q differ, the indices become 0, 1, 0 and the table p, q. The table grows
// inside the loop, so it must not be the same object as the input.
void NQAppendUniqueVectors(const std::vector<Vector3f>& vectors, std::vector<uint32_t>& indices,
                           std::vector<Vector3f>& table) {
    indices.clear();
    for (const Vector3f& vector : vectors) {
        size_t at = 0;
        while (at < table.size() && !NQFaceSameVector(table[at], vector)) ++at;
        if (at == table.size()) table.push_back(vector);
        indices.push_back(uint32_t(at));
    }
}

bool NQWriteFaceRecord(cIKRDBRecordStream* stream, cINQFaceResource* stored, cKRString* reason) {
    if (!stream || !stored) return false;
    const std::vector<uint32_t>& ids = stored->GetIds();
    std::vector<Vector3f> table;
    cNQFaceVectorGrid grid;
    std::vector<std::vector<uint16_t>> lists(ids.size());
    size_t total = 0;
    // Counts repeats too, so the sum is an upper bound on the distinct vectors the grid will take.
    for (uint32_t id : ids)
        if (const cINQFaceResource::tVectors* vectors = stored->Find(id)) total += vectors->size();
    grid.Reserve(total);
    // Everything is gathered and checked before the first byte is written.
    for (size_t i = 0; i < ids.size(); ++i) {
        const cINQFaceResource::tVectors* vectors = stored->Find(ids[i]);
        // The id keeps its empty list and is written with count 0, so lists and ids stay aligned.
        if (!vectors) continue;
        if (vectors->size() > kNQFaceRecordMaxVectors) {
            NQFaceRecordWhy(reason, "vectors of one id", vectors->size(), kNQFaceRecordMaxVectors);
            return false;
        }
        for (const Vector3f& vector : *vectors) {
            // The grid hands back table positions, so the comparison looks each candidate up in
            // the table.
            uint32_t at = grid.FindFirst(vector, [&](uint32_t n) { return NQFaceSameVector(table[n], vector); });
            if (at == cNQFaceVectorGrid::kNone) {
                at = uint32_t(table.size());
                // Positions 0 to 65534 are allowed, giving at most 65535 entries. One more would
                // make the 16-bit table count wrap to 0. This also makes the narrowing of the
                // position below lossless.
                if (at >= kNQFaceRecordMaxVectors) {
                    NQFaceRecordWhy(reason, "distinct vectors", uint64_t(at) + 1, kNQFaceRecordMaxVectors);
                    return false;
                }
                table.push_back(vector);
                grid.Insert(vector, at);
            }
            lists[i].push_back(uint16_t(at));
        }
    }
    // Each step runs only while ok holds, so nothing follows a failed write, though bytes written
    // before it remain in the stream.
    bool ok = stream->WriteUint32(kNQFaceRecordVersion) && stream->WriteUint32(uint32_t(ids.size()));
    if (ok && !ids.empty()) ok = stream->WriteUint32Array(ids.data(), uint32_t(ids.size()));
    ok = ok && stream->WriteUint32(kNQFaceRecordVectorTag) && stream->WriteUint16(uint16_t(table.size()));
    if (ok && !table.empty()) ok = stream->WriteFloatArray(&table.data()->x, uint32_t(table.size() * 3));
    ok = ok && stream->WriteUint32(kNQFaceRecordIndexTag);
    for (const std::vector<uint16_t>& list : lists) {
        ok = ok && stream->WriteUint16(uint16_t(list.size()));
        if (ok && !list.empty()) ok = stream->WriteUint16Array(list.data(), uint32_t(list.size()));
    }
    ok = ok && stream->WriteUint32(kNQFaceRecordEndTag);
    if (!ok) NQFaceRecordWhy(reason, "written bytes", 0, 0);
    return ok;
}
