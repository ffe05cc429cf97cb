#pragma once
#include "geometry/builders/GeometryBuilder.h"
#include "geometry/builders/GroupNameLess.h"
#include "scenegraph/api/ITangentSpaceBuilder.h"

#include <cstdint>

// Gives the element lists of the named triangle-list groups a "tangent" element: per vertex
// the unit tangent, orthogonal to the normal, of the area-weighted texture frames of the
// triangles around it. Groups without positions, normals or texture coordinates are
// skipped; a vertex without a usable frame gets a tangent built from its normal alone.
class cTangentSpaceBuilder final : public cGeometryBuilder, public cITangentSpaceBuilder {
public:
    static constexpr uint32_t kCLSID = kTangentSpaceBuilderCLSID;
    static constexpr char kClassName[] = "cTangentSpaceBuilder";
    static constexpr uint32_t kVersion = 2;

    cTangentSpaceBuilder() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cGeometryBuilder::AddRef(); }
    uint32_t Release() override { return cGeometryBuilder::Release(); }

    void AddGroupName(const char* name) override { mNames.insert(name ? name : ""); }

    void BuildGeometry(cIGeometryDataContainer* container) override;
    const char* GetName() override { return "TangentSpaceBuilder"; }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

private:
    ~cTangentSpaceBuilder() override = default;

    tGroupNameSet mNames;
};
