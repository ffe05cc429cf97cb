/*
 * Copies, edits and stores a rectangular area of cells with optional values at the cell corners.
 * Write puts out the newest layout, and Read follows the same field order, skipping the fields
 * that an older version lacks. The corner count is matched against the size only in the corner
 * setter and getter, so after a resize, or after reading a record whose count does not fit, the
 * values stay held and are still written but are not handed out.
 */
#include "content/NQAreaRecord.h"

#include "content/NQRecordFields.h"
#include "framework/files/KRStream.h"

namespace {
// The first layout versions that hold each later field.
constexpr uint16_t kCornersVersion = 4;
constexpr uint16_t kFlagWordVersion = 5;
constexpr uint16_t kTextsVersion = 6;
constexpr int32_t kSideCount = 4;
}  // namespace

bool cNQAreaRecord::QueryInterface(uint32_t iid, void** out) {
    if (iid == kIID || iid == kIIDSerializable) {
        *out = this;
        AddRef();
        return true;
    }
    return cKRPersistResource::QueryInterface(iid, out);
}

cNQAreaRecord* cNQAreaRecord::Clone() const {
    auto* copy = new cNQAreaRecord;
    // This is the reference that the caller receives and must release.
    copy->AddRef();
    copy->mWidth = mWidth;
    copy->mHeight = mHeight;
    copy->mValue = mValue;
    copy->mSideFlags = mSideFlags;
    copy->mOrientation = mOrientation;
    copy->mName = mName;
    copy->mDescription = mDescription;
    copy->mFlagWord = mFlagWord;
    copy->mCorners = mCorners;
    copy->SetKey(Key());
    return copy;
}

void cNQAreaRecord::GetInnerSize(uint32_t& width, uint32_t& height) const {
    // A 5 x 4 area with the flags of sides 0, 1 and 2 set gives 3 x 3: both width sides count, but
    // only one height side.
    width = mWidth - (GetSideFlag(0) ? 1 : 0) - (GetSideFlag(2) ? 1 : 0);
    height = mHeight - (GetSideFlag(1) ? 1 : 0) - (GetSideFlag(3) ? 1 : 0);
}

void cNQAreaRecord::SetSideFlag(int32_t side, bool set) {
    if (side < 0 || side >= kSideCount) return;
    if (set) {
        mSideFlags = uint8_t(mSideFlags | (1u << side));
    } else {
        // Clearing side 2 in flags 0b1110 masks with ~0b0100 and leaves 0b1010.
        mSideFlags = uint8_t(mSideFlags & ~(1u << side));
    }
}

bool cNQAreaRecord::GetSideFlag(int32_t side) const {
    // The range tests come first, so the shift is only evaluated for sides 0 to 3.
    return side >= 0 && side < kSideCount && (mSideFlags >> side) & 1u;
}

bool cNQAreaRecord::SetCornerValues(const std::vector<float>& values) {
    // Neighbouring cells share corners, so a 2 x 3 area needs 3 x 4 = 12 values.
    if (values.size() != CornerCount()) return false;
    mCorners = values;
    return true;
}

bool cNQAreaRecord::GetCornerValues(std::vector<float>& out) const {
    if (mCorners.empty() || mCorners.size() != CornerCount()) return false;
    out = mCorners;
    return true;
}

bool cNQAreaRecord::Write(cIKROStream* stream) {
    if (!stream) return false;
    stream->WriteUint16(kWrittenVersion);
    stream->WriteUint32(mWidth);
    stream->WriteUint32(mHeight);
    stream->WriteUint8(mValue);
    stream->WriteUint8(mSideFlags);
    stream->WriteUint8(mOrientation);
    stream->WriteUint32(mFlagWord);
    stream->WriteString(mName);
    stream->WriteString(mDescription);
    stream->WriteUint32(uint32_t(mCorners.size()));
    for (float value : mCorners) stream->WriteFloat(value);
    return !stream->HasFailed();
}

bool cNQAreaRecord::Read(cIKRIStream* stream) {
    if (!stream) return false;
    uint16_t version = 0;
    stream->ReadUint16(version);
    stream->ReadUint32(mWidth);
    stream->ReadUint32(mHeight);
    stream->ReadUint8(mValue);
    stream->ReadUint8(mSideFlags);
    stream->ReadUint8(mOrientation);
    mFlagWord = 0;
    if (version >= kFlagWordVersion) stream->ReadUint32(mFlagWord);
    if (version >= kTextsVersion) {
        stream->ReadString(mName);
        stream->ReadString(mDescription);
    }
    mCorners.clear();
    // Corners lie last in the stream although they are older than the flag word and the texts: in
    // a version 4 record the count directly follows the orientation byte.
    if (version >= kCornersVersion) {
        uint32_t count = 0;
        stream->ReadUint32(count);
        // The count is checked before the resize, so a damaged one cannot ask for a huge
        // allocation; 4 is the stored size of one float.
        if (stream->HasFailed() || !NQCheckRecordCount(stream, "area", "corner count", count, kMaxCornerValues, 4))
            return false;
        mCorners.resize(count);
        for (float& value : mCorners) stream->ReadFloat(value);
    }
    return !stream->HasFailed();
}
