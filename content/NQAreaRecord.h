#pragma once
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>
#include <vector>

class cIKRIStream;
class cIKROStream;

// Record type of area records.
inline constexpr uint32_t kNQAreaRecordType = 0x6C589723;

// A rectangular area of width x height cells: a name, a description, a flag per side, an
// orientation, a flag word and one value per cell corner.
class cNQAreaRecord final : public cKRPersistResource {
public:
    static constexpr uint32_t kIID = 0x6C58971C;
    static constexpr uint32_t kIIDSerializable = 0xE4FDA3D4;
    static constexpr uint16_t kWrittenVersion = 6;
    // Corner values a record may hold: far beyond any lot, small enough to allocate.
    static constexpr int64_t kMaxCornerValues = 1 << 20;

    cNQAreaRecord() = default;

    bool QueryInterface(uint32_t iid, void** out) override;

    // A new area with every member copied, with one reference.
    cNQAreaRecord* Clone() const;
    void SetSize(uint32_t width, uint32_t height) {
        mWidth = width;
        mHeight = height;
    }
    void GetSize(uint32_t& width, uint32_t& height) const {
        width = mWidth;
        height = mHeight;
    }
    // The size less one for each side with its flag set (sides 0 and 2 narrow the width).
    void GetInnerSize(uint32_t& width, uint32_t& height) const;
    void SetValue(uint32_t value) { mValue = uint8_t(value); }
    uint32_t GetValue() const { return mValue; }
    void SetOrientation(uint8_t orientation) { mOrientation = orientation; }
    uint8_t GetOrientation() const { return mOrientation; }
    void SetSideFlag(int32_t side, bool set);
    bool GetSideFlag(int32_t side) const;
    // False unless values holds exactly (width + 1) x (height + 1) values.
    bool SetCornerValues(const std::vector<float>& values);
    // False when there are none or their number does not match the size.
    bool GetCornerValues(std::vector<float>& out) const;
    void SetName(const cIKRString& name) { mName.AssignChars(name.Data(), name.Length()); }
    void SetNameChars(const char* name) { mName = name; }
    const cKRString& GetNameRef() const { return mName; }
    void SetDescription(const cIKRString& text) { mDescription.AssignChars(text.Data(), text.Length()); }
    const cKRString& GetDescriptionRef() const { return mDescription; }
    void SetFlagBits(uint32_t mask) { mFlagWord |= mask; }
    void ClearFlagBits(uint32_t mask) { mFlagWord &= ~mask; }
    bool HasFlagBits(uint32_t mask) const { return (mFlagWord & mask) == mask; }
    uint32_t GetFlagWord() const { return mFlagWord; }

    bool Write(cIKROStream* stream);
    // Versions 0-6; false only when a corner count is refused or the stream fails.
    bool Read(cIKRIStream* stream);
    uint32_t GetRecordType() const { return kNQAreaRecordType; }

private:
    ~cNQAreaRecord() override = default;

    uint64_t CornerCount() const { return (uint64_t(mWidth) + 1) * (uint64_t(mHeight) + 1); }

    uint32_t mWidth = 0, mHeight = 0;
    uint8_t mValue = 0;
    uint8_t mSideFlags = 0;
    uint8_t mOrientation = 0;
    cKRString mName, mDescription;
    uint32_t mFlagWord = 0;
    std::vector<float> mCorners;
};
