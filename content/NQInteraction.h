#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class cIKRIStream;
class cIKROStream;

// How one motive is advertised to one age row.
struct sNQMotiveEntry {
    int16_t personality = 0;
    int16_t min = 0;
    int16_t range = 0;
};

// Carries an interaction table's format version to the interaction readers through the
// stream's user-data slot.
class cNQTableVersionHolder final : public cKRUnknownOfMT<cIKRUnknown> {
public:
    static constexpr uint32_t kIID = 0x1B5A2045;
    explicit cNQTableVersionHolder(int32_t version) : mVersion(version) {}
    bool QueryInterface(uint32_t iid, void** out) override;
    int32_t GetVersion() const { return mVersion; }

private:
    ~cNQTableVersionHolder() override = default;
    int32_t mVersion;
};

// One interaction of an interaction table: the behavior functions that test and perform
// it, who may use it, how it is advertised per age row and motive, and its flags.
class cNQInteraction final : public cKRUnknownOfMT<cIKRUnknown> {
public:
    static constexpr uint32_t kIID = 0x1B5A2044;
    static constexpr int32_t kRowCount = 7;
    static constexpr int32_t kWrittenVersion = 79;
    // Motives a row may hold in a record: far beyond the game's, small enough to allocate.
    static constexpr int64_t kMaxMotives = 1024;

    // Flag bits; bits 4 and 6 are set when children and adults may NOT use it.
    enum eFlag : uint32_t {
        kVisitors = 0, kCanJoin = 1, kRunImmediate = 2, kNotChildren = 4, kNotAdults = 6, kDebugOnly = 7,
        kAutoFirstSelect = 8, kToddlers = 9, kElders = 10, kTeens = 11, kAllowSubQueue = 14, kTypeSubQueue = 15,
        kBabies = 16, kParentalControl = 17, kAffectsOwnership = 18, kResetMotiveDecay = 19, kAllowOnSelf = 20,
        kOverrideDisable = 21,
    };

    explicit cNQInteraction(int32_t motiveCount) { Reset(motiveCount); }

    bool QueryInterface(uint32_t iid, void** out) override;

    // The current layout.
    bool Write(cIKROStream* stream) const;
    // The layout of the version held in the stream's user data (the current one without).
    bool Read(cIKRIStream* stream);
    void Reset(int32_t motiveCount);
    void CopyFrom(const cNQInteraction& other);
    int32_t GetIndex() const { return mIndex; }
    void SetIndex(int32_t index) { mIndex = index; }
    bool GetFlag(eFlag bit) const { return (mFlags >> bit) & 1u; }
    void SetFlag(eFlag bit, bool on) { mFlags = on ? (mFlags | (1u << bit)) : (mFlags & ~(1u << bit)); }
    bool GetAvailableToChildren() const { return !GetFlag(kNotChildren); }
    void SetAvailableToChildren(bool on) { SetFlag(kNotChildren, !on); }
    bool GetAvailableToAdults() const { return !GetFlag(kNotAdults); }
    void SetAvailableToAdults(bool on) { SetFlag(kNotAdults, !on); }
    // Non-zero when any availability bit (bits 4 and 6 inverted) allows use.
    uint32_t IsAvailableToAny() const { return (mFlags ^ 0x50u) & 0x13E51u; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    int16_t GetUIDisplayType() const { return mUIDisplayType; }
    void SetUIDisplayType(int16_t value) { mUIDisplayType = value; }
    int32_t GetJoinIndex() const { return mJoinIndex; }
    void SetJoinIndex(int32_t value) { mJoinIndex = value; }
    bool IsAutonomyThresholdAtLeast100() const { return mAutonomyThreshold >= 100; }
    int32_t GetFacialAnimType() const { return mFacialAnimType; }
    void SetFacialAnimType(int32_t value) { mFacialAnimType = value; }
    int32_t GetIconTableIndex() const { return mIconTableIndex; }
    void SetIconTableIndex(int32_t value) { mIconTableIndex = value; }
    int32_t GetIconGUID() const { return mIconGUID; }
    void SetIconGUID(int32_t value) { mIconGUID = value; }
    // With fallback, an empty row answers row 0's count.
    int32_t GetRowCount(int32_t row, bool fallback) const;
    bool IsMotiveAdvertised(uint32_t motive, int32_t row) const;
    // Null beyond the row (with fallback an empty row uses row 0).
    const sNQMotiveEntry* GetMotiveEntry(uint32_t motive, int32_t row, bool fallback) const;
    void EnsureMotive(int32_t motive, int32_t row);
    void SetMotiveEntry(int32_t motive, const sNQMotiveEntry& entry, int32_t row);
    void CopyRow(std::vector<sNQMotiveEntry>& out, int32_t row) const { out = mRows[size_t(row)]; }
    void SetPair(uint32_t position, int32_t a, int16_t b);
    bool HasPair(int32_t a, int32_t b, uint32_t position) const;
    void ClearPairs() { mPairs.clear(); }
    int16_t GetActionTree() const { return mActionTree; }
    void SetActionTree(int16_t tree) { mActionTree = tree; }
    int16_t GetCheckTree() const { return mCheckTree; }
    void SetCheckTree(int16_t tree) { mCheckTree = tree; }
    int32_t GetAttenuation() const { return mAttenuation; }
    void SetAttenuation(int32_t value) { mAttenuation = value; }
    float GetMemIterativeMult() const { return mMemIterativeMult; }
    void SetMemIterativeMult(float value) { mMemIterativeMult = value; }
    // No tuning-constants service is present, so every mode answers the default.
    float GetAttenuationValue(bool variant) const;
    void SetCustomAttenuation(float value) {
        mAttenuation = 0;
        mCustomAttenuation = value;
    }
    float GetCustomAttenuation() const { return mCustomAttenuation; }
    int32_t GetAutonomyThreshold() const { return mAutonomyThreshold; }
    void SetAutonomyThreshold(int32_t value) { mAutonomyThreshold = value; }
    const cKRString& GetNameRef() const { return mName; }
    void SetName(const cKRString& name) { mName = name; }
    // Tab-separated text; returns the next line number.
    int32_t Dump(cIKROStream* stream, int32_t line) const;

private:
    ~cNQInteraction() override = default;

    int16_t mCheckTree = 0, mActionTree = 0, mUIDisplayType = 0;
    std::array<int32_t, kRowCount> mMotiveCounts{};
    std::array<std::vector<sNQMotiveEntry>, kRowCount> mRows;
    int32_t mAttenuation = 3;
    float mCustomAttenuation = 0.0f;
    uint32_t mFlags = 0;
    int32_t mIndex = 0;
    int32_t mAutonomyThreshold = 50;
    int32_t mJoinIndex = -1;
    int32_t mFacialAnimType = 2;
    float mMemIterativeMult = 0.5f;
    cKRString mName;
    int32_t mIconTableIndex = 1;
    int32_t mIconGUID = 0;
    std::vector<std::pair<int32_t, int16_t>> mPairs;
};

// The interaction answers its interface id (kIID) with the whole class: the interface's name.
using cINQInteraction = cNQInteraction;
