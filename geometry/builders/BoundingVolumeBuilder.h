#pragma once
#include "geometry/builders/GeometryBuilder.h"
#include "geometry/builders/GroupNameLess.h"

#include <cstdint>

// The bounding-volume builder's own interface.
class cIBoundingVolumeBuilder : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3cfeceb2;

    // Names compare without regard to case; a name already present is not added again.
    virtual void AddGroupName(const char* name) = 0;
    // When set, only groups whose names were added are used.
    virtual void SetListedGroupsOnly(bool listedOnly) = 0;
    virtual bool HasGroupName(const char* name) = 0;
};

// Gives a container its picking and collision shapes: triangle-tree volumes over its
// triangle-list groups, one for the whole mesh, or, when raw bone weights are present, one
// per bone in that bone's space holding the triangles whose vertices that bone dominates.
// A mesh vertex is a position class entry, so list vertices sharing a position are one.
class cBoundingVolumeBuilder final : public cGeometryBuilder, public cIBoundingVolumeBuilder {
public:
    static constexpr uint32_t kCLSID = 0x1cfeceb8;
    static constexpr char kClassName[] = "cBoundingVolumeBuilder";
    static constexpr uint32_t kVersion = 2;

    cBoundingVolumeBuilder() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cGeometryBuilder::AddRef(); }
    uint32_t Release() override { return cGeometryBuilder::Release(); }

    void AddGroupName(const char* name) override { mNames.insert(name ? name : ""); }
    void SetListedGroupsOnly(bool listedOnly) override { mListedOnly = listedOnly; }
    bool HasGroupName(const char* name) override { return mNames.count(name ? name : "") != 0; }

    // Weights past the first weight element's count and bones past the container's bone
    // count are ignored, as are triangles naming a position that is not there.
    void BuildGeometry(cIGeometryDataContainer* container) override;
    const char* GetName() override { return "BoundingVolumeBuilder"; }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

private:
    ~cBoundingVolumeBuilder() override = default;

    tGroupNameSet mNames;
    bool mListedOnly = false;
};
