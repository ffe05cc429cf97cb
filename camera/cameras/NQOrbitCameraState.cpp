/*
 * Turns the orbit camera's saved views into a versioned byte stream and back. Reading skips the
 * reserved block, takes the version byte and then follows either the record layout or the older
 * single-pose layout. Fields pass through one small reader, and the chained conditions stop at the
 * first failure, whose field name is handed to the caller. Writing produces the newest layout
 * only. The stream carries no field tags, so the order of reads and writes must stay in step.
 */
#include "camera/cameras/NQOrbitCameraState.h"

#include "framework/files/KRStream.h"

#include <cmath>

namespace {

// Shared by the reader's skip and the writer's zero block; changing it would shift every field
// after it in existing states.
constexpr uint32_t kNQOrbitStateReservedBytes = 64;

// Reads the stream field by field and remembers the first that failed.
class cNQOrbitStateReader {
public:
    explicit cNQOrbitStateReader(cIKRIStream& stream) : mStream(stream) {}

    bool Byte(uint8_t* value, const char* field) { return Check(mStream.ReadUint8(*value), field); }
    // Any non-zero byte counts as true, though the writer puts out only 0 or 1. On failure *value
    // keeps what it had.
    bool Flag(bool* value, const char* field) {
        uint8_t byte = 0;
        if (!Byte(&byte, field)) return false;
        *value = byte != 0;
        return true;
    }
    bool Int(int32_t* value, const char* field) { return Check(mStream.ReadInt32(*value), field); }
    bool Word(uint32_t* value, const char* field) { return Check(mStream.ReadUint32(*value), field); }
    // NaN and infinity are reported like a short stream, which keeps them out of the camera's
    // arithmetic.
    bool Float(float* value, const char* field) {
        return Check(mStream.ReadFloat(*value), field) && Check(std::isfinite(*value), field);
    }
    bool Point(Vector3f* value, const char* field) {
        return Float(&value->x, field) && Float(&value->y, field) && Float(&value->z, field);
    }
    bool Skip(uint32_t count, const char* field) { return Check(mStream.Skip(count), field); }
    const char* Failed() const { return mFailed; }

private:
    // Keeps the first failing name; later failures do not replace it. The name is stored as a bare
    // pointer, so pass string literals.
    bool Check(bool ok, const char* field) {
        if (!ok && !mFailed) mFailed = field;
        return ok;
    }

    cIKRIStream& mStream;
    const char* mFailed = nullptr;
};

// An absent view is its presence byte alone, so nothing more may be read for it.
bool ReadOrbitRecord(cNQOrbitStateReader& in, uint8_t version, sNQOrbitSavedView* view) {
    if (!in.Flag(&view->present, "present")) return false;
    if (!view->present) return true;
    if (!in.Int(&view->zoomIndex, "zoomIndex") || !in.Flag(&view->zoomIsFree, "zoomIsFree") ||
        !in.Float(&view->zoomDistance, "zoomDistance") || !in.Int(&view->headingIndex, "headingIndex") ||
        !in.Flag(&view->headingIsFree, "headingIsFree") || !in.Float(&view->heading, "heading") ||
        !in.Float(&view->pitchBlend, "pitchBlend") || !in.Point(&view->centre, "centre"))
        return false;
    // Version 3 records end at the centre, and the carried words keep their initial values.
    // Versions above 4 are read like version 4.
    if (version < sNQOrbitState::kVersion) return true;
    return in.Int(&view->carried[0], "carried word 1") && in.Int(&view->carried[1], "carried word 2");
}

bool ReadOrbitRecords(cNQOrbitStateReader& in, sNQOrbitState* out) {
    uint8_t count = 0;
    if (!in.Byte(&count, "count")) return false;
    // A larger count is cut to the number of slots: 9 becomes 7, and the last two records stay
    // unread in the stream.
    out->count = count < kNQOrbitSavedViewCount ? count : uint32_t(kNQOrbitSavedViewCount);
    for (uint32_t i = 0; i < out->count; ++i)
        if (!ReadOrbitRecord(in, out->version, &out->views[i])) return false;
    return true;
}

bool ReadOrbitOldLayout(cNQOrbitStateReader& in, sNQOrbitState* out) {
    if (!in.Word(&out->zoomIndex, "zoomIndex") || !in.Word(&out->headingIndex, "headingIndex") ||
        !in.Point(&out->centre, "centre"))
        return false;
    // Only version 2 has a blend after the centre. Versions 0 and 1 end here, successfully.
    out->hasPitchBlend = out->version == sNQOrbitState::kPitchBlendVersion;
    return !out->hasPitchBlend || in.Float(&out->pitchBlend, "pitchBlend");
}

}  // namespace

// Pass a fresh state, since fields that the layout lacks are not reset here. failedField may be
// null; after a success it receives null.
bool NQReadOrbitState(cIKRIStream& stream, sNQOrbitState* out, const char** failedField) {
    cNQOrbitStateReader in(stream);
    bool ok = in.Skip(kNQOrbitStateReservedBytes, "reserved bytes") && in.Byte(&out->version, "version");
    if (ok)
        ok = out->version >= sNQOrbitState::kFirstRecordVersion ? ReadOrbitRecords(in, out)
                                                                 : ReadOrbitOldLayout(in, out);
    if (failedField) *failedField = in.Failed();
    return ok;
}

// Writes all seven slots, present or not. The header takes 66 bytes, an absent view 1 and a
// present one 43, so seven absent views make 73 bytes.
bool NQWriteOrbitState(cIKROStream& stream, const NQOrbitSavedViews& views) {
    const uint8_t reserved[kNQOrbitStateReservedBytes] = {};
    bool ok = stream.WriteBytes(reserved, kNQOrbitStateReservedBytes) && stream.WriteUint8(sNQOrbitState::kVersion) &&
              stream.WriteUint8(uint8_t(kNQOrbitSavedViewCount));
    for (const sNQOrbitSavedView& view : views) {
        // After a failed write, ok stays false and the remaining rounds of the loop write nothing.
        ok = ok && stream.WriteUint8(view.present ? 1 : 0);
        if (!ok || !view.present) continue;
        ok = stream.WriteInt32(view.zoomIndex) && stream.WriteUint8(view.zoomIsFree ? 1 : 0) &&
             stream.WriteFloat(view.zoomDistance) && stream.WriteInt32(view.headingIndex) &&
             stream.WriteUint8(view.headingIsFree ? 1 : 0) && stream.WriteFloat(view.heading) &&
             stream.WriteFloat(view.pitchBlend) && stream.WriteFloat(view.centre.x) &&
             stream.WriteFloat(view.centre.y) && stream.WriteFloat(view.centre.z) &&
             stream.WriteInt32(view.carried[0]) && stream.WriteInt32(view.carried[1]);
    }
    return ok;
}
