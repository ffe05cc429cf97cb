#pragma once
#include "geometry/builders/GeometryBuilder.h"
#include "geometry/builders/IOptimizedGeometryBuilder.h"

#include <cstdint>
#include <vector>

// Rewrites the vertex data of every drawn element list as one value per vertex, in the
// order the geometry node lays its two vertex streams out, and reorders the triangles
// (and, at level 2, the vertices) of triangle groups whose flags word is -1 for the
// device's vertex cache. The whole rewrite is worked out before the container changes: a
// failure leaves the container as it was.
class cOptimizedGeometryBuilder final : public cGeometryBuilder, public cIOptimizedGeometryBuilder {
public:
    static constexpr uint32_t kCLSID = kOptimizedGeometryBuilderCLSID;
    static constexpr char kClassName[] = "cOptimizedGeometryBuilder";
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kDefaultLevel = 2;

    cOptimizedGeometryBuilder() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cGeometryBuilder::AddRef(); }
    uint32_t Release() override { return cGeometryBuilder::Release(); }

    void SetOptimizationLevel(int32_t level) override { mLevel = level; }
    int32_t GetOptimizationLevel() override { return mLevel; }

    void BuildGeometry(cIGeometryDataContainer* container) override;
    const char* GetName() override { return "OptimizedGeometryBuilder"; }

    // The level is stored as its low 16 bits and read back with sign extension.
    // Where each element list's vertices start in the streams the build lays out
    // (kNotPlaced for a list that is not drawn); empty when the layout fails.
    static constexpr uint32_t kNotPlaced = 0xFFFFFFFFu;
    static std::vector<uint32_t> ListBaseVertices(cIGeometryDataContainer* container);

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

private:
    ~cOptimizedGeometryBuilder() override = default;

    int32_t mLevel = kDefaultLevel;
};
