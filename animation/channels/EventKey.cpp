/*
 * Implements an event key holding a time in milliseconds, an event id and a parameter text of
 * entries separated by line feeds. Single parameters are read and replaced inside that text, so no
 * separate table has to be kept in step with it. Read and Write must use the same field order:
 * class header, time, id, text.
 */
#include "animation/channels/EventKey.h"

#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/persist/SGKeyValueText.h"

namespace {

constexpr char kLineFeed = '\n';

}  // namespace

cIKRUnknown* cEventKey::Create() { return static_cast<cIEventKey*>(new cEventKey); }

cIEventKey* cEventKey::FromPacked(int32_t milliseconds, int32_t id, const char* parameters) {
    auto* key = new cEventKey;
    key->mTime = static_cast<float>(milliseconds);
    key->mEventId = id;
    key->SetParameters(parameters);
    // The caller receives this reference and must release it, unlike the result of Create, which
    // starts at count 0.
    key->AddRef();
    return key;
}

bool cEventKey::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIEventKey::kIID)
        return KRAnswerInterface<cIEventKey>(this, out);
    return false;
}

cIEventKey* cEventKey::CloneKey() {
    auto* key = new cEventKey;
    key->mTime = mTime;
    key->mEventId = mEventId;
    key->mParameters = mParameters;
    // As with FromPacked, the caller owns one reference; the copy has its own text, so later edits
    // do not reach the original.
    key->AddRef();
    return key;
}

void cEventKey::SetParameterValue(const char* key, const char* value) {
    // The edit is made on a copy, which then replaces the stored text.
    cKRString text(mParameters);
    SetDelimitedKeyValue(text, key, value, kLineFeed);
    mParameters.assign(text.Data(), text.Length());
}

void cEventKey::GetParameterValue(const char* key, cKRString& out) {
    GetDelimitedKeyValue(mParameters.c_str(), key, out, kLineFeed);
}

bool cEventKey::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    cKRString text;
    if (!serializer->ReadClassHeader(&header)) return false;
    const float time = serializer->ReadFloat32();
    const int32_t id = serializer->ReadSint32();
    if (!serializer->ReadString(text)) return false;
    // The fields are assigned only after the text has been read, so a failed read leaves the key
    // unchanged.
    mTime = time;
    mEventId = id;
    mParameters.assign(text.CStr());
    return true;
}

void cEventKey::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cEventKey::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    return serializer->WriteClassHeader(header) && serializer->WriteFloat32(mTime) &&
           serializer->WriteSint32(mEventId) && serializer->WriteCString(mParameters.c_str());
}
