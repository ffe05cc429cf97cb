#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>
#include <limits>

class cIKRIStream;
class cIKROStream;
class cNQAreaRecord;

// Record type of area placements.
inline constexpr uint32_t kNQAreaPlacementType = 0x0BF999E7;

// A placed area: the area itself, where it lies, how it is turned, a description and a
// priority. The area's name and description also live in the string set
// {'STR#', group | 0x8000, instance}.
class cNQAreaPlacement final : public cKRPersistResource {
public:
    static constexpr uint32_t kIID = 0x6BF97E03;
    static constexpr uint32_t kIIDSerializable = 0xE4FDA3D4;
    static constexpr uint16_t kWrittenVersion = 13;

    struct sRect {
        int64_t left = 0, top = 0, right = 0, bottom = 0;
    };

    cNQAreaPlacement();

    bool QueryInterface(uint32_t iid, void** out) override;

    // Holds one reference to area; null is refused.
    void SetArea(cNQAreaRecord* area);
    cNQAreaRecord* GetArea() const { return mArea.Get(); }
    // A copy with a copy of the area, with one reference.
    cNQAreaPlacement* Clone() const;
    void SetName(const cIKRString& name) { mName.AssignChars(name.Data(), name.Length()); }
    void SetNameChars(const char* name) { mName = name; }
    const cKRString& GetNameRef() const { return mName; }
    void SetLocation(uint32_t x, uint32_t y) {
        mX = x;
        mY = y;
    }
    void GetLocation(uint32_t& x, uint32_t& y) const {
        x = mX;
        y = mY;
    }
    // The area's size, width and height swapped when the relative rotation is odd.
    void GetSize(uint32_t& width, uint32_t& height) const;
    void GetRect(sRect& rect) const;
    // GetRect narrowed by one cell on each side whose area side flag is set.
    void GetInnerRect(sRect& rect) const;
    void SetLevel(float level) { mLevel = level; }
    // The stored level: no terrain service is present to answer for an unset one.
    float GetLevel() const { return mLevel; }
    void SetNumber(int32_t number) { mNumber = number; }
    int32_t GetNumber() const { return mNumber; }
    const cKRString& GetAreaName() const;
    void SetRotation(uint8_t rotation) { mRotation = rotation; }
    uint8_t GetRotation() const { return mRotation; }
    uint8_t GetRelativeRotation() const;
    void SetDescription(const cIKRString& text) { mDescription.AssignChars(text.Data(), text.Length()); }
    const cKRString& GetDescriptionRef() const { return mDescription; }
    uint8_t GetPriority() const { return mPriority; }
    // The priority becomes value when value is 0 or above the current one.
    void RaisePriority(uint8_t value);
    uint32_t GetAreaValue() const;

    // Area name and description into the string set, in the current language and 0.
    bool SaveTexts(int32_t group, uint32_t instance);
    // False when there is no string set; non-empty texts replace the area's.
    bool LoadTexts(int32_t group, uint32_t instance);
    bool GetTextSet(int32_t group, uint32_t instance, uint32_t iid, void** out);

    bool Write(cIKROStream* stream);
    // Versions 0-13; false only when the area fails to read.
    bool Read(cIKRIStream* stream);

private:
    ~cNQAreaPlacement() override = default;

    cKRAutoRef<cNQAreaRecord> mArea;
    cKRString mName;
    uint32_t mX = 0, mY = 0;
    float mLevel = std::numeric_limits<float>::lowest();
    int32_t mNumber = -1;
    uint8_t mRotation = 0;
    cKRString mDescription;
    uint8_t mPriority = 0;
};
