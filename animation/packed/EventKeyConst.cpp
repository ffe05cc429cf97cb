/*
 * Reads one event key in place: time and id are fields of its record, and the parameter text lies
 * at a separate offset given when the view was made. CloneKey hands the same three values on to
 * build a separate key.
 */
#include "animation/packed/EventKeyConst.h"

#include "animation/channels/EventKey.h"
#include "animation/packed/AnimBlobBytes.h"
#include "animation/packed/AnimBlobViews.h"
#include "scenegraph/persist/SGKeyValueText.h"

namespace {

constexpr uint32_t kEventKeyTimeAt = 4;
constexpr uint32_t kEventKeyEventIdAt = 6;
constexpr char kEventKeyLineFeed = '\n';

}  // namespace

bool cEventKeyConst::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIEventKey::kIID)
        return KRAnswerInterface<cIEventKey>(this, out);
    return false;
}

void cEventKeyConst::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

cIEventKey* cEventKeyConst::CloneKey() {
    // The time is passed as the raw 16-bit number, without GetTime's conversion to float.
    return cEventKey::FromPacked(LoadBlobU16(Record() + kEventKeyTimeAt), GetEventId(), GetParameters());
}

// Whole milliseconds from 0 to 65535, which a float holds exactly.
float cEventKeyConst::GetTime() { return float(LoadBlobU16(Record() + kEventKeyTimeAt)); }

// The cast restores the sign: a stored 0xffff reads as -1.
int32_t cEventKeyConst::GetEventId() { return int16_t(LoadBlobU16(Record() + kEventKeyEventIdAt)); }

const char* cEventKeyConst::GetParameters() { return reinterpret_cast<const char*>(Views().Blob() + mText); }

void cEventKeyConst::GetParameterValue(const char* key, cKRString& out) {
    GetDelimitedKeyValue(GetParameters(), key, out, kEventKeyLineFeed);
}
