#pragma once
#include "framework/com/KRSTLAllocator.h"
#include "framework/com/KRUnknown.h"

#include <cstdint>
#include <vector>

// The face-mesh settings builder's class, made by class id through the character
// components' director, and its settings interface.
inline constexpr uint32_t kNQFaceGeometryBuilderCLSID = 0x2b70b86e;

// One item of a region's vertex list, stored unchanged.
struct sNQFaceVertexItem {
    uint32_t words[3] = {0, 0, 0};
    bool operator==(const sNQFaceVertexItem&) const = default;
};
using tNQFaceVertexList = std::vector<sNQFaceVertexItem, cKRSTLAllocator<sNQFaceVertexItem>>;
using tNQFaceRegionLists = std::vector<tNQFaceVertexList, cKRSTLAllocator<tNQFaceVertexList>>;

// References are taken and dropped through the builder's other interfaces.
class cINQFaceGeometryBuilder : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0b70b850;
    static constexpr uint32_t kRegionCount = 6;
    static constexpr uint32_t kSideCount = 2;

    // Replaces the lists of the (region, side) record with copies; no record, no change.
    virtual void SetRegionLists(const tNQFaceRegionLists& lists, uint32_t side, uint32_t region) = 0;
    // The record's lists; null when no record matches.
    virtual const tNQFaceRegionLists* GetRegionLists(uint32_t side, uint32_t region) = 0;
    virtual void SetValueA(uint32_t value) = 0;
    virtual void SetValueB(uint32_t value) = 0;
    // Each setting is clamped to its range; the stored value is answered.
    virtual uint8_t SetSettingA(uint8_t value) = 0;  // 1 to 5
    virtual uint8_t SetSettingB(uint8_t value) = 0;  // 0 to 6
    virtual uint8_t SetSettingC(uint8_t value) = 0;  // 0 to 3
    virtual uint8_t GetSettingA() = 0;
    virtual uint8_t GetSettingB() = 0;
    virtual uint8_t GetSettingC() = 0;
    virtual uint32_t GetValueA() = 0;
};
