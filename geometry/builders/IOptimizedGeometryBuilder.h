#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// The optimized-geometry builder's class, made by class id, and its own interface: how far
// marked triangle groups are reordered for the vertex cache.
inline constexpr uint32_t kOptimizedGeometryBuilderCLSID = 0x4d87df09;

class cIOptimizedGeometryBuilder : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4d87defa;

    // 0 keeps the order, 1 reorders triangles, 2 (and above) triangles and vertices.
    virtual void SetOptimizationLevel(int32_t level) = 0;
    virtual int32_t GetOptimizationLevel() = 0;
};
