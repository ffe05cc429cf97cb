#pragma once
#include "animation/paths/IAnimKeyedPoint.h"
#include "animation/paths/IAnimKeyedPointList.h"
#include "animation/paths/IAnimPointStrategy.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <vector>

// A keyed point path, created by class id: its points in path order (each created by class
// id and owned by the list), the strategy that makes them a curve, and whether the
// strategy's segment data matches the points.
class cAnimKeyedPointList final : public cKRUnknownOfMT<cIAnimKeyedPointList> {
public:
    static constexpr uint32_t kCLSID = 0x1c1d06ad;

    // A new empty path (count 0) without strategy, answered through its list interface.
    static cIKRUnknown* Create() { return static_cast<cIAnimKeyedPointList*>(new cAnimKeyedPointList); }

    bool QueryInterface(uint32_t iid, void** out) override;

    void AddPoint(const Vector3f& position, int32_t type, int32_t userValue) override;
    void InsertPoint(const Vector3f& position, int32_t index, int32_t type, int32_t userValue) override;
    void RemovePoint(int32_t index) override;
    void RemoveAllPoints() override;
    void SetPointPosition(int32_t index, const Vector3f& position) override;
    void SetStrategy(cIAnimPointStrategy* strategy) override;
    bool Validate() override;
    cIAnimKeyedPoint* GetPoint(int32_t index) override;
    void GetPointPosition(Vector3f* out, int32_t index) override;
    float GetPointStartKey(int32_t index) override;
    float GetPointKey(int32_t index) override;
    int32_t FindPointBeyond(const Vector3f& position, float radius, bool fromEnd) override;
    int32_t IndexOfPoint(cIAnimKeyedPoint* point) override;
    int32_t FindSegment(float key, int32_t from) override;
    int32_t FindPointAt(const Vector3f& position, int32_t from) override;
    int32_t GetPointCount() override { return int32_t(mPoints.size()); }
    void GetChordPosition(Vector3f* out, float key, bool skip) override;
    void GetPosition(Vector3f* out, float key) override;
    void GetTangent(Vector3f* out, float key) override;
    float GetHeading(float key) override;
    float GetLength() override;
    cIAnimPointStrategy* GetStrategy() override { return mStrategy.Get(); }
    bool IsValid() override { return mValid; }

private:
    cAnimKeyedPointList() = default;
    ~cAnimKeyedPointList() override;

    // The position of the point at index (the origin outside the points).
    Vector3f PointPosition(int32_t index);
    bool IsSkipped(int32_t index);
    // The chord's start index after passing skipped points; false when only skipped points
    // remain around the key.
    bool ChordStart(float key, int32_t& index);

    std::vector<cKRAutoRef<cIAnimKeyedPoint>> mPoints;
    cKRAutoRef<cIAnimPointStrategy> mStrategy;
    bool mValid = false;
};
