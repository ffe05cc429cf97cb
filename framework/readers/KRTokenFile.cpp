/*
 * Holds arrays of typed values under numeric ids and moves them between memory and a record
 * stream, in a text or a binary form. Loading attaches the stream, picks the token stream by the
 * format tag and reads values until the end marker. Writing starts with BeginText or BeginBinary,
 * gathers values through the setters, and reaches the stream only in Close. The getters and
 * setters address a value by its complete header, not by its id alone. A loaded file can be
 * changed in memory, but Close does not write it back.
 */
#include "framework/readers/KRTokenFile.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/files/KRDBRecord.h"

namespace {

constexpr const char* kLogGroup = "TokenFile";

}  // namespace

// Destroying a file that was begun for writing saves it, through Close.
cKRTokenFile::~cKRTokenFile() { Close(); }

bool cKRTokenFile::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRTokenFile::kIID) return false;
    return KRAnswerInterface<cIKRTokenFile>(this, out);
}

// One stream at a time: an open file must be closed before it can be loaded or begun again. The
// stream is held until Close.
bool cKRTokenFile::Attach(cIKRDBRecordStream* stream) {
    if (mOpen || !stream) return false;
    mStream = stream;
    return true;
}

bool cKRTokenFile::Load(cIKRDBRecordStream* stream) {
    if (!Attach(stream)) return false;
    uint32_t tag = 0;
    // An unreadable tag goes on as 0 instead of returning here, so that LoadForm reports the
    // problem and lets go of the stream.
    if (!mStream->ReadUint32(tag)) tag = 0;
    return LoadForm(tag);
}

// The caller supplies the tag, and the stream is not read for one; its position must already be at
// the first value.
bool cKRTokenFile::LoadAs(cIKRDBRecordStream* stream, uint32_t tag) {
    if (!Attach(stream)) return false;
    return LoadForm(tag);
}

bool cKRTokenFile::LoadForm(uint32_t tag) {
    // Cleared first, so that after a successful load no problem from an earlier one remains.
    mProblem.Clear();
    const bool text = tag == kKRTokenFileTextTag;
    if (!text && tag != kKRTokenFileBinaryTag) {
        mProblem.Sprintf("format tag 0x%08x is neither TKT1 nor TKB1", tag);
        // mWriting is false throughout a load, so Close only detaches the stream and drops the
        // values; it writes nothing.
        Close();
        return false;
    }
    // The text stream is used through the binary stream's type, so one loop reads both forms.
    std::unique_ptr<cKRTokenBinaryStream> tokens =
        text ? std::make_unique<cKRTokenTextStream>(*mStream) : std::make_unique<cKRTokenBinaryStream>(*mStream);
    for (;;) {
        sKRTokenHeader header;
        if (!tokens->ReadHeader(header)) {
            mProblem = tokens->Problem().IsEmpty() ? cKRString("value header unreadable") : tokens->Problem();
            break;
        }
        // The only successful way out. The marker's header is enough, and the element that
        // WriteAll puts after it is left unread.
        if (header.id == kEndMarkerId) {
            mOpen = true;
            mText = text;
            mTag = tag;
            mWriting = false;
            return true;
        }
        // Every element takes some bytes: a count the rest of the record cannot hold is
        // refused before the value is made.
        const uint64_t least = uint64_t(header.count) * tokens->MinElementBytes(header.type);
        // The product is 64 bits wide, so a large count cannot wrap to a small one. With elements
        // of at least 4 bytes, a count of 1000 needs 4000 bytes and is refused when 3999 remain.
        if (least > tokens->Remaining()) {
            mProblem.Sprintf("value %u: %u elements of type %u need at least %llu bytes, %u remain", header.id,
                             header.count, header.type, static_cast<unsigned long long>(least), tokens->Remaining());
            break;
        }
        cKRTokenValue* value = CreateValue(header);
        if (!value) {
            mProblem.Sprintf("value %u: type %u, count %u refused (type 1-12, count 1-65535, no repeats)", header.id,
                             header.type, header.count);
            break;
        }
        // The value is in mValues already, so a failure part way leaves a half-read one there,
        // which the Close below removes.
        if (!value->Read(*tokens)) {
            mProblem.Sprintf("value %u: %s", header.id,
                             tokens->Problem().IsEmpty() ? "elements unreadable" : tokens->Problem().CStr());
            break;
        }
    }
    // Every failure in the loop ends here. Close leaves mProblem alone, so the caller can still
    // learn the reason.
    Close();
    return false;
}

// Nothing is written yet, not even the tag: the stream is first touched when Close saves the
// values.
bool cKRTokenFile::Begin(cIKRDBRecordStream* stream, bool text) {
    if (!Attach(stream)) return false;
    mOpen = true;
    mWriting = true;
    mText = text;
    mTag = text ? kKRTokenFileTextTag : kKRTokenFileBinaryTag;
    return true;
}

bool cKRTokenFile::BeginText(cIKRDBRecordStream* stream) { return Begin(stream, true); }
bool cKRTokenFile::BeginBinary(cIKRDBRecordStream* stream) { return Begin(stream, false); }

// Works only while a stream is attached, that is, until Close; out is left as it was on failure.
bool cKRTokenFile::GetRecordKey(cKRResKey& out) {
    if (!mStream) return false;
    cIKRDBRecord* record = mStream->GetRecord();
    const cKRResKey* key = record ? record->GetKey() : nullptr;
    if (!key) return false;
    out = *key;
    return true;
}

// Saving has to come before the stream is let go and the values are dropped. A second call finds
// no stream and writes nothing, so an explicit Close followed by the destructor saves once.
void cKRTokenFile::Close() {
    if (mStream && mWriting) {
        // The tag goes first because Load reads it before it can choose between the two forms.
        bool saved = mStream->WriteUint32(mTag);
        if (saved) {
            std::unique_ptr<cKRTokenBinaryStream> tokens = mText ? std::make_unique<cKRTokenTextStream>(*mStream)
                                                                 : std::make_unique<cKRTokenBinaryStream>(*mStream);
            saved = WriteAll(*tokens);
        }
        // The close has no caller to answer (it runs at the last Release): say so in the log.
        if (!saved)
            cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "saving a token file to its record failed\n");
    }
    mStream.Reset();
    mValues.clear();
    mOpen = false;
    mWriting = false;
}

// Each value is its header followed by its elements. The first failure stops the writing, and what
// was written up to then stays in the stream.
bool cKRTokenFile::WriteAll(cKRTokenBinaryStream& stream) {
    for (const auto& [id, value] : mValues)
        if (!stream.WriteHeader(value->Name(), value->Header()) || !value->Write(stream)) return false;
    const cKRString endName(kEndMarkerName);
    // The end marker has the form of an ordinary value, one unsigned 32-bit element of 0, and is
    // told apart by its id.
    return stream.WriteHeader(endName, {kEndMarkerId, kKRTokenUint32, 1}) && stream.WriteUInt32(0);
}

// The whole header must match: a value stored with a count of 4 is not found by a header that has
// the same id and a count of 5.
cKRTokenValue* cKRTokenFile::Find(const sKRTokenHeader& header) {
    auto found = mValues.find(header.id);
    if (found == mValues.end() || !(found->second->Header() == header)) return nullptr;
    return found->second.get();
}

// Makes a value for an id that is free or is held under a different header, which it replaces. An
// equal header is refused, and that is how LoadForm detects repeats.
cKRTokenValue* cKRTokenFile::CreateValue(const sKRTokenHeader& header) {
    if (header.count == 0) return nullptr;
    auto found = mValues.find(header.id);
    if (found != mValues.end()) {
        if (found->second->Header() == header) return nullptr;
        mValues.erase(found);
    }
    std::unique_ptr<cKRTokenValue> value = cKRTokenValue::Create(header);
    if (!value) return nullptr;
    // Taken before the move empties the unique_ptr; it stays valid as long as the map keeps the
    // value.
    cKRTokenValue* made = value.get();
    mValues.emplace(header.id, std::move(value));
    return made;
}

// A setter called with another type or count for a known id starts that value over: going from a
// count of 4 to 8 drops the four old elements and makes a new value of eight.
cKRTokenValue* cKRTokenFile::FindOrCreate(const sKRTokenHeader& header) {
    cKRTokenValue* value = Find(header);
    return value ? value : CreateValue(header);
}

// Does not create the value, so the name can be given only after a setter or a load has made it.
// WriteAll passes it on with the header.
bool cKRTokenFile::SetValueName(const sKRTokenHeader& header, const cKRString& name) {
    cKRTokenValue* value = Find(header);
    if (!value) return false;
    value->SetName(name);
    return true;
}

// The getters go through a temporary so that a failure leaves out unchanged.
namespace {

// A null value, which is what Find gives for an unknown header, counts as a failed read, so the
// callers need no check of their own.
template <class Value, class Out, class Getter>
bool GetThrough(cKRTokenValue* value, Out& out, uint32_t index, Getter getter) {
    Value held{};
    if (!value || !(value->*getter)(held, index)) return false;
    out = Out(held);
    return true;
}

}  // namespace

bool cKRTokenFile::GetUInt8(const sKRTokenHeader& h, uint8_t& out, uint32_t i) {
    return GetThrough<uint8_t>(Find(h), out, i, &cKRTokenValue::Get8);
}
// Signed 8, 16 and 64-bit values travel as unsigned ones of the same width: SetInt8 passes -2 on
// as 254, and the conversion in GetThrough turns 254 back into -2.
bool cKRTokenFile::GetInt8(const sKRTokenHeader& h, int8_t& out, uint32_t i) {
    return GetThrough<uint8_t>(Find(h), out, i, &cKRTokenValue::Get8);
}
bool cKRTokenFile::GetUInt16(const sKRTokenHeader& h, uint16_t& out, uint32_t i) {
    return GetThrough<uint16_t>(Find(h), out, i, &cKRTokenValue::Get16);
}
bool cKRTokenFile::GetInt16(const sKRTokenHeader& h, int16_t& out, uint32_t i) {
    return GetThrough<uint16_t>(Find(h), out, i, &cKRTokenValue::Get16);
}
bool cKRTokenFile::GetUInt32(const sKRTokenHeader& h, uint32_t& out, uint32_t i) {
    return GetThrough<uint32_t>(Find(h), out, i, &cKRTokenValue::GetUInt32);
}
bool cKRTokenFile::GetInt32(const sKRTokenHeader& h, int32_t& out, uint32_t i) {
    return GetThrough<int32_t>(Find(h), out, i, &cKRTokenValue::GetInt32);
}
bool cKRTokenFile::GetInt64(const sKRTokenHeader& h, int64_t& out, uint32_t i) {
    return GetThrough<uint64_t>(Find(h), out, i, &cKRTokenValue::Get64);
}
bool cKRTokenFile::GetUInt64(const sKRTokenHeader& h, uint64_t& out, uint32_t i) {
    return GetThrough<uint64_t>(Find(h), out, i, &cKRTokenValue::Get64);
}
bool cKRTokenFile::GetFloat(const sKRTokenHeader& h, float& out, uint32_t i) {
    return GetThrough<float>(Find(h), out, i, &cKRTokenValue::GetFloat);
}
bool cKRTokenFile::GetDouble(const sKRTokenHeader& h, double& out, uint32_t i) {
    return GetThrough<double>(Find(h), out, i, &cKRTokenValue::GetDouble);
}
// GetString and GetKey hand out straight to the value instead of going through GetThrough, so
// after a failed read its content is up to cKRTokenValue.
bool cKRTokenFile::GetString(const sKRTokenHeader& h, cKRString& out, uint32_t i) {
    cKRTokenValue* value = Find(h);
    return value && value->GetString(out, i);
}
bool cKRTokenFile::GetKey(const sKRTokenHeader& h, cKRResKey& out, uint32_t i) {
    cKRTokenValue* value = Find(h);
    return value && value->GetKey(out, i);
}

// As in all the setters, the value is found or made before the index is used, so a call refused
// for its index can still leave a new value behind.
bool cKRTokenFile::SetUInt8(const sKRTokenHeader& h, uint8_t in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->Set8(in, i);
}
bool cKRTokenFile::SetInt8(const sKRTokenHeader& h, int8_t in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->Set8(uint8_t(in), i);
}
bool cKRTokenFile::SetUInt16(const sKRTokenHeader& h, uint16_t in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->Set16(in, i);
}
bool cKRTokenFile::SetInt16(const sKRTokenHeader& h, int16_t in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->Set16(uint16_t(in), i);
}
bool cKRTokenFile::SetUInt32(const sKRTokenHeader& h, uint32_t in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->SetUInt32(in, i);
}
bool cKRTokenFile::SetInt32(const sKRTokenHeader& h, int32_t in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->SetInt32(in, i);
}
bool cKRTokenFile::SetInt64(const sKRTokenHeader& h, int64_t in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->Set64(uint64_t(in), i);
}
bool cKRTokenFile::SetUInt64(const sKRTokenHeader& h, uint64_t in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->Set64(in, i);
}
bool cKRTokenFile::SetFloat(const sKRTokenHeader& h, float in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->SetFloat(in, i);
}
bool cKRTokenFile::SetDouble(const sKRTokenHeader& h, double in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->SetDouble(in, i);
}
// Like the other setters, this does not compare its own type with h.type; the value decides
// whether it takes the element, and its answer is returned.
bool cKRTokenFile::SetString(const sKRTokenHeader& h, const cKRString& in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->SetString(in, i);
}
bool cKRTokenFile::SetKey(const sKRTokenHeader& h, const cKRResKey& in, uint32_t i) {
    cKRTokenValue* value = FindOrCreate(h);
    return value && value->SetKey(in, i);
}
