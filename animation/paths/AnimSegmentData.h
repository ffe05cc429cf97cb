/*
 * Records where one segment lies on its path and how distance along it maps to the curve
 * parameter. A strategy's Build sets the start key, clears the table and appends entries from
 * start to end; evaluation later converts lengths through that table. Entries are neither sorted
 * nor checked here, so the builder has to append them in rising order.
 */
#pragma once
#include "animation/paths/AnimSegmentTable.h"
#include "animation/paths/IAnimSegmentData.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <vector>

// The common part of the two segment data classes: owner point, start key and table.
// Interface is cIAnimPointTag or cIAnimSplinePointData.
template <class Interface>
class cAnimSegmentData : public cKRUnknownOfMT<Interface> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        if (iid == cIKRUnknown::kIID || iid == cIAnimSegmentData::kIID || iid == Interface::kIID)
            return KRAnswerInterface<Interface>(this, out);
        return false;
    }

    void SetOwner(cIAnimKeyedPoint* point) override { mOwner = point; }
    void SetStartKey(float key) override { mStartKey = key; }
    void ClearTable() override { mTable.clear(); }
    void AddTableEntry(float length, float parameter) override { mTable.push_back({length, parameter}); }
    cIAnimKeyedPoint* GetOwner() override { return mOwner; }
    float GetStartKey() override { return mStartKey; }
    // Relies on the last entry being the segment's end. A single entry, as on the last point of a
    // linear path, counts as length 0.
    float GetSegmentLength() override { return mTable.size() < 2 ? 0.0f : mTable.back().length; }
    float LengthAtParameter(float parameter) override { return AnimTableLengthAtParameter(mTable, parameter); }
    float ParameterAtLength(float length) override { return AnimTableParameterAtLength(mTable, length); }
    uint32_t GetTableEntryCount() override { return uint32_t(mTable.size()); }
    bool GetTableEntry(uint32_t index, float* length, float* parameter) override {
        if (index >= mTable.size()) return false;
        if (length) *length = mTable[index].length;
        if (parameter) *parameter = mTable[index].parameter;
        return true;
    }

protected:
    cAnimSegmentData() = default;
    virtual ~cAnimSegmentData() = default;

private:
    // A plain pointer that holds no reference, so this link does not keep the point alive.
    cIAnimKeyedPoint* mOwner = nullptr;
    // Measured along the whole path, while table lengths restart at 0 in each segment.
    float mStartKey = 0.0f;
    std::vector<sAnimTableEntry> mTable;
};
