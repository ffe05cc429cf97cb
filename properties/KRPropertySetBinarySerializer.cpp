/*
 * Reads and writes property sets in a tagged binary form, for sets keyed by name and sets keyed by
 * id. Read takes the rest of a record into memory when it can and otherwise reads from the stream;
 * ReadSet parses either source, checking the header and calling ReadProperty, which stores
 * straight into the caller's set. Write checks every property, builds the whole form in memory and
 * only then passes it to the output. Failures go through Fail, which keeps the reason in mProblem
 * until the next Read or Write.
 */
#include "properties/KRPropertySetBinarySerializer.h"

#include "properties/KRPropertySetIO.h"
#include "properties/KRPropertySetValueReaders.h"
#include "framework/files/KRDBRecord.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/files/KRStream.h"
#include "framework/files/KRStreamBinary.h"

#include <string_view>

template <class Keys>
bool cKRPropertySetBinarySerializer<Keys>::QueryInterface(uint32_t iid, void** out) {
    // For any other id the caller's pointer is left as it was.
    if (iid != cIKRUnknown::kIID && iid != cIKRPropertySetSerializer::kIID) return false;
    return KRAnswerInterface<cIKRPropertySetSerializer>(this, out);
}

// Returns false so that a caller can record the reason and leave in one statement. Name comes from
// the concrete class, so the log tells which serializer failed.
template <class Keys>
bool cKRPropertySetBinarySerializer<Keys>::Fail(const cKRString& problem) {
    mProblem = problem;
    KRLogPropertySetProblem(Name(), problem);
    return false;
}

// Expects a type id that KRHasStreamForm accepted and that is not AnyStringSet; the default case
// relies on this to mean AnyString. On a short read nothing is stored, and the reason stays in the
// reader for ReadSet to report.
template <class Keys>
template <class tReader>
bool cKRPropertySetBinarySerializer<Keys>::ReadScalar(tReader& in, uint32_t typeId, typename Keys::tSet& set,
                                                     typename Keys::tKeyView key, sScratch& scratch) {
    uint32_t word = 0;
    switch (typeId) {
        case AnyUint32::kTypeId:
            if (!in.ReadUint32("AnyUint32 value", word)) return false;
            Keys::Set(set, key, AnyUint32(word));
            return true;
        case AnySint32::kTypeId:
            if (!in.ReadUint32("AnySint32 value", word)) return false;
            // The same four bytes read as signed: 0xFFFFFFFF becomes -1.
            Keys::Set(set, key, AnySint32(int32_t(word)));
            return true;
        case AnyFloat32::kTypeId: {
            float value = 0;
            if (!in.ReadFloat("AnyFloat32 value", value)) return false;
            Keys::Set(set, key, AnyFloat32(value));
            return true;
        }
        case AnyBoolean::kTypeId: {
            uint8_t value = 0;
            if (!in.ReadUint8("AnyBoolean value", value)) return false;
            // Any byte but 0 counts as true, so a stored 2 reads as true.
            Keys::Set(set, key, AnyBoolean(value != 0));
            return true;
        }
        default: {  // AnyString: the other kinds with a stream form are handled above or by the caller
            std::string_view text;
            // The text may lie in scratch.value, which the next string read overwrites, so it is
            // stored right away.
            if (!in.ReadCountedBytes("AnyString length", scratch.value, text)) return false;
            Keys::Set(set, key, AnyString(text));
            return true;
        }
    }
}

template <class Keys>
template <class tReader>
bool cKRPropertySetBinarySerializer<Keys>::ReadMembers(tReader& in, AnyStringSet& members, sScratch& scratch) {
    uint32_t count = 0;
    if (!in.ReadUint32("AnyStringSet member count", count)) return false;
    // Each member takes at least its 4-byte length.
    if (!in.CheckCount("AnyStringSet member count", count, 4)) return false;
    std::string_view member;
    for (uint32_t i = 0; i < count; ++i) {
        if (!in.ReadCountedBytes("AnyStringSet member length", scratch.value, member)) return false;
        members.Add(member);
    }
    return true;
}

template <class Keys>
template <class tReader>
bool cKRPropertySetBinarySerializer<Keys>::ReadProperty(tReader& in, typename Keys::tSet& set, sScratch& scratch) {
    uint32_t typeId = 0;
    typename Keys::tKeyView key{};
    if (!in.ReadUint32("property type", typeId)) return false;
    // Checked before the key is read. A value's length is known only from its kind, so past an
    // unknown one the next property could not be found and reading has to stop.
    if (!KRHasStreamForm(typeId)) {
        cKRString problem;
        problem.Sprintf("property type 0x%08x is none of the six kinds", unsigned(typeId));
        return Fail(problem);
    }
    // A name may lie in scratch.key. Values use the other scratch string, so the key is still
    // whole when the value is stored under it.
    if (!Keys::ReadKey(in, scratch.key, key)) return false;
    if (typeId != AnyStringSet::kTypeId) return ReadScalar(in, typeId, set, key, scratch);
    // A set is stored empty first and filled in place, member by member.
    Keys::Set(set, key, AnyStringSet());
    // Looked up again because the members must go into the object the set holds, not the temporary
    // passed to Set. If that object is of another kind, the members are still consumed; otherwise
    // the next type id would be read from the middle of this value.
    AnyValue* stored = Keys::Get(set, key);
    if (stored && stored->GetTypeId() == AnyStringSet::kTypeId)
        return ReadMembers(in, static_cast<AnyStringSet&>(*stored), scratch);
    AnyStringSet ignored;  // the key holds another kind: the members are read past
    return ReadMembers(in, ignored, scratch);
}

template <class Keys>
template <class tReader>
bool cKRPropertySetBinarySerializer<Keys>::ReadSet(tReader& reader, typename Keys::tSet& set) {
    uint32_t tag = 0, count = 0;
    uint16_t version = 0;
    cKRString problem;
    if (!reader.ReadUint32("tag", tag)) return Fail(reader.Problem());
    // Keeps a set keyed by name from being parsed as one keyed by id, whose keys are laid out
    // differently.
    if (tag != Keys::kTag) {
        problem.Sprintf("tag 0x%08x is not 0x%08x", unsigned(tag), unsigned(Keys::kTag));
        return Fail(problem);
    }
    if (!reader.ReadUint16("version", version)) return Fail(reader.Problem());
    // Versions 0, 1 and 2 all go through the same parsing below; 3 is refused.
    if (version > kKRPropertySetVersion) {
        problem.Sprintf("version %u is above %u", unsigned(version), unsigned(kKRPropertySetVersion));
        return Fail(problem);
    }
    // Tests the count before the loop trusts it. The smallest value is the single byte of an
    // AnyBoolean, which is where the last byte of kMinPropertyBytes comes from.
    if (!reader.ReadUint32("property count", count) || !reader.CheckCount("property count", count, kMinPropertyBytes))
        return Fail(reader.Problem());
    sScratch scratch;
    for (uint32_t i = 0; i < count; ++i) {
        if (ReadProperty(reader, set, scratch)) continue;
        // An unknown kind has already called Fail, while a short read has only left its reason in
        // the reader. Testing mProblem keeps the first reason and logs it once.
        if (!reader.Problem().IsEmpty() && mProblem.IsEmpty()) Fail(reader.Problem());
        return false;
    }
    return true;
}

template <class Keys>
bool cKRPropertySetBinarySerializer<Keys>::ReadRestOfRecord(cIKRIStream& in, std::vector<uint8_t>& bytes,
                                                           bool& littleEndian) {
    auto* binary = dynamic_cast<cKRBinaryIStream*>(&in);
    cKRAutoRef<cIKRDBRecord> record;
    if (!binary || !in.QueryInterface(cIKRDBRecord::kIID, record.ReceiveVoid())) return false;
    const uint64_t left = binary->GetBytesRemaining();
    // With the record at 20 of 100 bytes, the stream must report 80 left, as 20 + 80 = 100. If it
    // reports 60, the two disagree and the memory path is not taken. The sum is made in 64 bits so
    // that it cannot wrap.
    const uint32_t start = record->GetPosition();
    // A record that says otherwise than its stream is read through the stream.
    if (left == 0 || left == cKRBinaryIStream::kUnknownRemaining || uint64_t(start) + left != record->GetSize())
        return false;
    bytes.resize(size_t(left));
    if (in.ReadBytes(bytes.data(), uint32_t(left))) {
        // The bytes are copied as stored, so the order the stream would have applied has to travel
        // with them to the bytes reader.
        littleEndian = binary->IsNativeOrder();
        return true;
    }
    // A record cut since it was opened: read through the stream from where it was, which
    // tells where the set ends.
    record->SeekAbsolute(start);
    return false;
}

// A record's set is read from memory: a record stream hands each number over through
// several calls, a set from memory costs one read of the record.
template <class Keys>
bool cKRPropertySetBinarySerializer<Keys>::Read(cIKRIStream* in, cIKRUnknown* setObject) {
    // Cleared first so that LastProblem speaks of this call alone.
    mProblem.Clear();
    cKRAutoRef<typename Keys::tSet> set = KRQuerySet<Keys>(setObject);
    if (!in || !set) return Fail(cKRString("no stream or no set of this kind"));
    std::vector<uint8_t> bytes;
    bool littleEndian = true;
    if (!ReadRestOfRecord(*in, bytes, littleEndian)) {
        cKRPropertySetStreamReader reader(*in);
        return ReadSet(reader, *set);
    }
    cKRPropertySetBytesReader reader(bytes.data(), bytes.size(), littleEndian);
    const bool read = ReadSet(reader, *set);
    // The stream stands after what the set took, as a read through it leaves it.
    if (reader.Position() < bytes.size()) {
        cKRAutoRef<cIKRDBRecord> record;
        in->QueryInterface(cIKRDBRecord::kIID, record.ReceiveVoid());
        // With a 100-byte record read from 20, bytes holds 80. If the set took 50, the position
        // becomes 100 - (80 - 50) = 70, which is 20 + 50. This also runs after a failed read,
        // leaving the stream where parsing stopped. The query needs no check, as ReadRestOfRecord
        // has just made the same one with success.
        record->SeekAbsolute(record->GetSize() - uint32_t(bytes.size() - reader.Position()));
    }
    return read;
}

// The last argument is ignored: the output is binary either way.
template <class Keys>
bool cKRPropertySetBinarySerializer<Keys>::Write(cIKROStream* out, cIKRUnknown* setObject, bool) {
    mProblem.Clear();
    cKRAutoRef<typename Keys::tSet> set = KRQuerySet<Keys>(setObject);
    if (!out || !set) return Fail(cKRString("no stream or no set of this kind"));
    typename Keys::tKey key{};
    AnyValue* value = nullptr;
    // A full pass before any byte is built, so one property without a stored form refuses the
    // whole set rather than being left out of it.
    for (bool more = Keys::First(*set, key, value); more; more = Keys::Next(*set, key, value)) {
        if (KRHasStreamForm(value->GetTypeId())) continue;
        cKRString text, problem;
        Keys::KeyText(key, text);
        problem.Sprintf("property %s: kind 0x%08x (%s) has no stored form", text.CStr(),
                        unsigned(value->GetTypeId()), value->GetTypeName());
        return Fail(problem);
    }
    cKRAutoRef<cKRMemoryStream> bytes(new cKRMemoryStream);
    cIKROStream& built = *bytes->GetOStream();
    // The header takes 4 + 2 + 4 = 10 bytes, and for an empty set it is all there is. Count must
    // match the properties the loop writes, because ReadSet reads exactly that many.
    bool written = built.WriteUint32(Keys::kTag) && built.WriteUint16(kKRPropertySetVersion) &&
                   built.WriteUint32(set->Count());
    // Type id, key, value is the order ReadProperty expects; change the two together.
    for (bool more = written && Keys::First(*set, key, value); more && written; more = Keys::Next(*set, key, value))
        written = built.WriteUint32(value->GetTypeId()) && Keys::WriteKey(built, key) && KRWriteAnyValue(built, *value);
    if (!written) return Fail(cKRString("the set does not fit in memory"));
    cKRString problem;
    if (!KRWriteStoredSet(*out, bytes->GetData(), bytes->GetSize(), problem)) return Fail(problem);
    return true;
}

// The member bodies are in this source file, so a further kind of key needs its own line here or
// its users will not link.
template class cKRPropertySetBinarySerializer<sKRPropertyNameKeys>;
template class cKRPropertySetBinarySerializer<sKRPropertyIdKeys>;
