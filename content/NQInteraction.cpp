/*
 * Serializes, queries and dumps one interaction: two tree numbers, flags, tuning values and seven
 * rows of motive entries. The row vectors hold the entries and mMotiveCounts mirrors their sizes,
 * so code that resizes a row has to set its count too. Read takes the format version from a holder
 * in the stream's user-data slot and gates the newer fields on it. Write ignores versions and
 * produces the newest layout, so both must keep the same field order. Lookups can fall back from
 * an empty row to row 0, the only row that older records fill.
 */
#include "content/NQInteraction.h"

#include "content/NQRecordFields.h"
#include "framework/files/KRStream.h"

namespace {

// The first format versions that hold each field.
constexpr int32_t kPerRowCountsVersion = 68;
constexpr int32_t kUIDisplayTypeVersion = 69;
constexpr int32_t kFacialAnimTypeVersion = 70;
constexpr int32_t kMemIterativeMultVersion = 74;
constexpr int32_t kIconVersion = 76;
constexpr int32_t kOldFacialAnimType = 3;
constexpr float kDefaultAttenuationValue = 0.02f;

// Motives the dump leaves out, and those never advertised.
bool IsHiddenInDump(size_t motive) { return motive <= 2 || motive == 4 || (motive >= 10 && motive <= 12); }
// Motive 4 is the one difference from the dump's list: it can be advertised, yet it gets no
// column.
bool IsNeverAdvertised(uint32_t motive) { return motive <= 2 || (motive >= 10 && motive <= 12); }

// QueryInterface adds a reference on success, so the holder is released once its number is copied
// out. Without a holder the stream is taken to carry layout 79, the one Write produces.
int32_t HeldVersion(cIKRIStream* stream) {
    cIKRUnknown* data = stream->GetUserData();
    cNQTableVersionHolder* holder = nullptr;
    if (data && data->QueryInterface(cNQTableVersionHolder::kIID, reinterpret_cast<void**>(&holder))) {
        const int32_t version = holder->GetVersion();
        holder->Release();
        return version;
    }
    return cNQInteraction::kWrittenVersion;
}

void Text(cIKROStream* stream, const char* text) { stream->WriteCString(text); }
void Bool(cIKROStream* stream, bool value) { stream->WriteCString(value ? "true" : "false"); }

}  // namespace

bool cNQTableVersionHolder::QueryInterface(uint32_t iid, void** out) {
    if (iid != kIID && iid != 1) return false;
    *out = this;
    AddRef();
    return true;
}

bool cNQInteraction::QueryInterface(uint32_t iid, void** out) {
    if (iid != kIID && iid != 1 && iid != 0xE4FDA3D4 && iid != 0xFB5A203A) return false;
    *out = this;
    AddRef();
    return true;
}

// Zero flags do not close the interaction to everyone: bits 4 and 6 are inverted, so children and
// adults may use it, and IsAvailableToAny gives (0 ^ 0x50) & 0x13E51 = 0x50.
void cNQInteraction::Reset(int32_t motiveCount) {
    mJoinIndex = -1;
    mFlags = 0;
    mCheckTree = mActionTree = 0;
    mAutonomyThreshold = 50;
    mMemIterativeMult = 0.5f;
    mAttenuation = 3;
    mIconGUID = 0;
    mIconTableIndex = 1;
    const int32_t count = motiveCount < 0 ? 0 : motiveCount;
    for (int32_t row = 0; row < kRowCount; ++row) {
        mRows[size_t(row)].resize(size_t(count));
        mMotiveCounts[size_t(row)] = count;
    }
}

// The vectors are copied by value, so the two interactions share no rows or pairs afterwards. The
// reference count is not copied. A new member has to be added to this list by hand.
void cNQInteraction::CopyFrom(const cNQInteraction& other) {
    if (&other == this) return;
    mCheckTree = other.mCheckTree;
    mActionTree = other.mActionTree;
    mUIDisplayType = other.mUIDisplayType;
    mMotiveCounts = other.mMotiveCounts;
    mRows = other.mRows;
    mAttenuation = other.mAttenuation;
    mCustomAttenuation = other.mCustomAttenuation;
    mFlags = other.mFlags;
    mIndex = other.mIndex;
    mAutonomyThreshold = other.mAutonomyThreshold;
    mJoinIndex = other.mJoinIndex;
    mFacialAnimType = other.mFacialAnimType;
    mMemIterativeMult = other.mMemIterativeMult;
    mName = other.mName;
    mIconTableIndex = other.mIconTableIndex;
    mIconGUID = other.mIconGUID;
    mPairs = other.mPairs;
}

// Single reads go unchecked; the stream's failure state is asked before each row and at the end.
bool cNQInteraction::Read(cIKRIStream* stream) {
    const int32_t version = HeldVersion(stream);
    stream->ReadInt16(mActionTree);
    stream->ReadInt16(mCheckTree);
    if (version >= kPerRowCountsVersion) {
        for (int32_t& count : mMotiveCounts) stream->ReadInt32(count);
    } else {
        // Before version 68 a record has one count and one row. It becomes row 0 and the other six
        // stay empty, which is the case the fallback lookups serve.
        int32_t count = 0;
        stream->ReadInt32(count);
        mMotiveCounts.fill(0);
        mMotiveCounts[0] = count;
    }
    stream->ReadUint32(mFlags);
    stream->ReadInt32(mIndex);
    stream->ReadInt32(mAttenuation);
    stream->ReadFloat(mCustomAttenuation);
    stream->ReadInt32(mAutonomyThreshold);
    stream->ReadInt32(mJoinIndex);
    if (version >= kPerRowCountsVersion) {
        // Defaults go in before the version checks, so a reused object does not keep these two
        // values from its previous record. Version 68 ends with display type 0 and animation type
        // 3; version 69 reads the first and still gets 3 for the second.
        mUIDisplayType = 0;
        if (version >= kUIDisplayTypeVersion) stream->ReadInt16(mUIDisplayType);
        mFacialAnimType = kOldFacialAnimType;
        if (version >= kFacialAnimTypeVersion) stream->ReadInt32(mFacialAnimType);
        if (version >= kMemIterativeMultVersion) stream->ReadFloat(mMemIterativeMult);
        if (version >= kIconVersion) {
            stream->ReadInt32(mIconGUID);
            stream->ReadInt32(mIconTableIndex);
        }
    }
    for (int32_t row = 0; row < kRowCount; ++row) {
        auto& entries = mRows[size_t(row)];
        entries.clear();
        const int32_t count = mMotiveCounts[size_t(row)];
        // After a failure the count may be meaningless, so no row is sized from it; the loop still
        // empties the remaining rows.
        if (stream->HasFailed()) continue;
        // An entry takes 6 bytes, three 16-bit values, so a row of 1024 motives needs 6144. A
        // refused count drops all rows and counts together, which keeps them in step.
        if (!NQCheckRecordCount(stream, "interaction", "motive count", count, kMaxMotives, 6)) {
            mMotiveCounts.fill(0);
            for (auto& other : mRows) other.clear();
            return false;
        }
        entries.resize(size_t(count));
        for (sNQMotiveEntry& entry : entries) {
            stream->ReadInt16(entry.min);
            stream->ReadInt16(entry.range);
            stream->ReadInt16(entry.personality);
        }
    }
    return !stream->HasFailed();
}

bool cNQInteraction::Write(cIKROStream* stream) const {
    stream->WriteInt16(mActionTree);
    stream->WriteInt16(mCheckTree);
    // Counts come from the vectors, so they agree with the entries written below.
    for (const auto& row : mRows) stream->WriteInt32(int32_t(row.size()));
    stream->WriteUint32(mFlags);
    stream->WriteInt32(mIndex);
    stream->WriteInt32(mAttenuation);
    stream->WriteFloat(mCustomAttenuation);
    stream->WriteInt32(mAutonomyThreshold);
    stream->WriteInt32(mJoinIndex);
    stream->WriteInt16(mUIDisplayType);
    stream->WriteInt32(mFacialAnimType);
    stream->WriteFloat(mMemIterativeMult);
    stream->WriteInt32(mIconGUID);
    stream->WriteInt32(mIconTableIndex);
    for (const auto& row : mRows) {
        for (const sNQMotiveEntry& entry : row) {
            stream->WriteInt16(entry.min);
            stream->WriteInt16(entry.range);
            stream->WriteInt16(entry.personality);
        }
    }
    return !stream->HasFailed();
}

// The row must lie in 0 to 6, since it indexes a fixed array unchecked. If row 0 holds 16 and row
// 1 none, row 1 answers 16 with fallback and 0 without.
int32_t cNQInteraction::GetRowCount(int32_t row, bool fallback) const {
    const int32_t count = mMotiveCounts[size_t(row)];
    return fallback && count == 0 ? mMotiveCounts[0] : count;
}

// Fallback applies to an empty row only: motive 9 in a row of 8 entries gives null even if row 0
// has it. The pointer leads into the row's vector and must not be used after that row is resized
// or read again.
const sNQMotiveEntry* cNQInteraction::GetMotiveEntry(uint32_t motive, int32_t row, bool fallback) const {
    const std::vector<sNQMotiveEntry>* entries = &mRows[size_t(row)];
    if (fallback && entries->empty()) entries = &mRows[0];
    return motive < entries->size() ? &(*entries)[motive] : nullptr;
}

// Looks at the row itself, without fallback. A positive range is enough whatever the minimum, so
// min -10 with range 20 is advertised; with range 0 the minimum decides, and a negative range
// never counts.
bool cNQInteraction::IsMotiveAdvertised(uint32_t motive, int32_t row) const {
    const auto& entries = mRows[size_t(row)];
    if (entries.empty() || IsNeverAdvertised(motive) || motive >= entries.size()) return false;
    const sNQMotiveEntry& entry = entries[motive];
    return entry.range > 0 || (entry.range == 0 && entry.min > 0);
}

// Rows only grow here. Motive 7 in an empty row makes 8 zeroed entries and a count of 8.
void cNQInteraction::EnsureMotive(int32_t motive, int32_t row) {
    if (motive < 0) return;
    auto& entries = mRows[size_t(row)];
    if (entries.size() < size_t(motive) + 1) {
        entries.resize(size_t(motive) + 1);
        mMotiveCounts[size_t(row)] = motive + 1;
    }
}

void cNQInteraction::SetMotiveEntry(int32_t motive, const sNQMotiveEntry& entry, int32_t row) {
    // Tested here too because EnsureMotive merely returns on a negative motive, and the index
    // below would then be far out of range.
    if (motive < 0) return;
    EnsureMotive(motive, row);
    mRows[size_t(row)][size_t(motive)] = entry;
}

void cNQInteraction::SetPair(uint32_t position, int32_t a, int16_t b) {
    if (position >= mPairs.size()) mPairs.resize(size_t(position) + 1);
    mPairs[position] = {a, b};
}

// The stored second value has 16 bits, so a b outside that range never matches.
bool cNQInteraction::HasPair(int32_t a, int32_t b, uint32_t position) const {
    return position < mPairs.size() && mPairs[position].first == a && mPairs[position].second == b;
}

float cNQInteraction::GetAttenuationValue(bool) const { return kDefaultAttenuationValue; }

int32_t cNQInteraction::Dump(cIKROStream* s, int32_t line) const {
    Text(s, "Index\t"); s->WriteInt32(mIndex);
    Text(s, "\tName\t"); s->WriteString(mName);
    Text(s, "\tCheck Tree\t"); s->WriteInt16(mCheckTree);
    Text(s, "\tAction Tree\t"); s->WriteInt16(mActionTree);
    Text(s, "\n");
    Text(s, "Attenuation\t"); s->WriteInt32(mAttenuation);
    Text(s, "\tCustom Attenuation\t"); s->WriteFloat(mCustomAttenuation);
    Text(s, "\tAutonomy Threshold\t"); s->WriteInt32(mAutonomyThreshold);
    Text(s, "\tMem Iterative Mult\t"); s->WriteFloat(mMemIterativeMult);
    Text(s, "\tFacial Anim Type\t"); s->WriteInt32(mFacialAnimType);
    Text(s, "\tAffects Ownership\t"); Bool(s, GetFlag(kAffectsOwnership));
    Text(s, "\n");
    Text(s, "UI Display type\t"); s->WriteInt16(mUIDisplayType);
    Text(s, "\tCan Join\t"); Bool(s, GetFlag(kCanJoin));
    Text(s, "\tJoin Index\t"); s->WriteInt32(mJoinIndex);
    Text(s, "\tIcon table Index\t"); s->WriteInt32(mIconTableIndex);
    Text(s, "\tIcon GUID\t"); s->WriteInt32(mIconGUID);
    Text(s, "\n");

    struct sFlagLine {
        const char* left;
        int leftBit;  // -1: no left column; the children and adults bits are inverted
        const char* right;
        eFlag rightBit;
    };
    static constexpr sFlagLine kLines[] = {
        {"Visitors\t", kVisitors, "\t\tAllow SubQueue\t", kAllowSubQueue},
        {"Teens\t", kTeens, "\t\tType SubQueue\t", kTypeSubQueue},
        {"Elders\t", kElders, "\t\tAllow On Self\t", kAllowOnSelf},
        {"Toddlers\t", kToddlers, "\t\tOverride Disable\t", kOverrideDisable},
        {"Children\t", kNotChildren, "\t\tReset Motive Decay\t", kResetMotiveDecay},
        {"Adults\t", kNotAdults, "\t\tParental Control\t", kParentalControl},
        {"Babies\t", kBabies, "\t\tRun Immediate\t", kRunImmediate},
        {"\t", -1, "\t\tDebug Only\t", kDebugOnly},
        {"\t", -1, "\t\tAuto First Select\t", kAutoFirstSelect},
    };
    Text(s, "Avail to:\t\t\tFlags\n");
    for (const sFlagLine& flagLine : kLines) {
        Text(s, flagLine.left);
        if (flagLine.leftBit >= 0) {
            // For the two negative bits the answer is flipped: with bit 4 set, true != true prints
            // Children as false.
            const bool inverted = flagLine.leftBit == kNotChildren || flagLine.leftBit == kNotAdults;
            Bool(s, GetFlag(eFlag(flagLine.leftBit)) != inverted);
        }
        Text(s, flagLine.right);
        Bool(s, GetFlag(flagLine.rightBit));
        Text(s, "\n");
    }
    Text(s, "Ad Values\tMood\t\t\tEnergy\t\t\tComfort\t\t\tHunger\t\t\tHygiene\t\t\tBladder\t\t\tEnvironment\t\t\tSocial\t\t\tFun\n");
    // Nine heading groups fit a 16-entry row, where motives 0-2, 4 and 10-12 are hidden and 9
    // remain.
    for (int i = 0; i < 9; ++i) Text(s, "\tMin\tRange\tPersonality");
    Text(s, "\t\n");

    static constexpr const char* kRowLabels[] = {"Adult\t", "Child\t", "Toddler\t", "Teen\t", "Elder\t"};
    int32_t printed = 0;
    for (int32_t row = 0; row < 5; ++row) {
        if (mMotiveCounts[size_t(row)] == 0) continue;
        Text(s, kRowLabels[row]);
        const auto& entries = mRows[size_t(row)];
        for (size_t motive = 0; motive < entries.size(); ++motive) {
            if (IsHiddenInDump(motive)) continue;
            s->WriteInt16(entries[motive].min);
            Text(s, "\t");
            s->WriteInt16(entries[motive].range);
            Text(s, "\t");
            s->WriteInt16(entries[motive].personality);
            Text(s, "\t");
        }
        Text(s, "\n");
        ++printed;
    }
    Text(s, "\n");
    // The 16 counts the fixed line breaks: three for the fields, one flag heading, nine flag
    // lines, two ad headings and the closing blank line. Each printed row adds one. A line added
    // above must raise it, or later line numbers drift.
    return line + 16 + printed;
}
