#include "properties/KRPropertySetBinarySerializer.h"

#include "properties/KRPropertySetIO.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/files/KRStream.h"

#include <memory>

template <class Keys>
bool cKRPropertySetBinarySerializer<Keys>::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRPropertySetSerializer::kIID) return false;
    return KRAnswerInterface<cIKRPropertySetSerializer>(this, out);
}

template <class Keys>
bool cKRPropertySetBinarySerializer<Keys>::Fail(const cKRString& problem) {
    mProblem = problem;
    KRLogPropertySetProblem(Name(), problem);
    return false;
}

template <class Keys>
bool cKRPropertySetBinarySerializer<Keys>::ReadProperty(cKRAnyValueReader& in, typename Keys::tSet& set) {
    uint32_t typeId = 0;
    typename Keys::tKey key{};
    if (!in.ReadUint32("property type", typeId)) return false;
    if (!KRHasStreamForm(typeId)) {
        cKRString problem;
        problem.Sprintf("property type 0x%08x is none of the six kinds", unsigned(typeId));
        return Fail(problem);
    }
    if (!Keys::ReadKey(in, key)) return false;
    if (typeId != AnyStringSet::kTypeId) {
        std::unique_ptr<AnyValue> value = in.ReadScalar(typeId);
        if (!value) return false;
        Keys::Set(set, key, *value);
        return true;
    }
    // A set is stored empty first and filled in place, member by member.
    Keys::Set(set, key, AnyStringSet());
    AnyValue* stored = Keys::Get(set, key);
    if (stored && stored->GetTypeId() == AnyStringSet::kTypeId)
        return in.ReadMembers(static_cast<AnyStringSet&>(*stored));
    AnyStringSet ignored;  // the key holds another kind: the members are read past
    return in.ReadMembers(ignored);
}

template <class Keys>
bool cKRPropertySetBinarySerializer<Keys>::Read(cIKRIStream* in, cIKRUnknown* setObject) {
    mProblem.Clear();
    cKRAutoRef<typename Keys::tSet> set = KRQuerySet<Keys>(setObject);
    if (!in || !set) return Fail(cKRString("no stream or no set of this kind"));
    cKRAnyValueReader reader(*in);
    uint32_t tag = 0, count = 0;
    uint16_t version = 0;
    cKRString problem;
    if (!reader.ReadUint32("tag", tag)) return Fail(reader.Problem());
    if (tag != Keys::kTag) {
        problem.Sprintf("tag 0x%08x is not 0x%08x", unsigned(tag), unsigned(Keys::kTag));
        return Fail(problem);
    }
    if (!reader.ReadUint16("version", version)) return Fail(reader.Problem());
    if (version > kKRPropertySetVersion) {
        problem.Sprintf("version %u is above %u", unsigned(version), unsigned(kKRPropertySetVersion));
        return Fail(problem);
    }
    if (!reader.ReadUint32("property count", count) || !reader.CheckCount("property count", count, kMinPropertyBytes))
        return Fail(reader.Problem());
    for (uint32_t i = 0; i < count; ++i) {
        if (ReadProperty(reader, *set)) continue;
        if (!reader.Problem().IsEmpty() && mProblem.IsEmpty()) Fail(reader.Problem());
        return false;
    }
    return true;
}

template <class Keys>
bool cKRPropertySetBinarySerializer<Keys>::Write(cIKROStream* out, cIKRUnknown* setObject, bool) {
    mProblem.Clear();
    cKRAutoRef<typename Keys::tSet> set = KRQuerySet<Keys>(setObject);
    if (!out || !set) return Fail(cKRString("no stream or no set of this kind"));
    typename Keys::tKey key{};
    AnyValue* value = nullptr;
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
    bool written = built.WriteUint32(Keys::kTag) && built.WriteUint16(kKRPropertySetVersion) &&
                   built.WriteUint32(set->Count());
    for (bool more = written && Keys::First(*set, key, value); more && written; more = Keys::Next(*set, key, value))
        written = built.WriteUint32(value->GetTypeId()) && Keys::WriteKey(built, key) && KRWriteAnyValue(built, *value);
    if (!written) return Fail(cKRString("the set does not fit in memory"));
    cKRString problem;
    if (!KRWriteStoredSet(*out, bytes->GetData(), bytes->GetSize(), problem)) return Fail(problem);
    return true;
}

template class cKRPropertySetBinarySerializer<sKRPropertyNameKeys>;
template class cKRPropertySetBinarySerializer<sKRPropertyIdKeys>;
