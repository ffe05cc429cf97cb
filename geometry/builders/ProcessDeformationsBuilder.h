#pragma once
#include "geometry/builders/BoneInfluences.h"
#include "geometry/builders/GeometryBuilder.h"

#include <cstdint>
#include <vector>

// Prepares a container for skinning and morphing on the device: raw bone weights become
// at most four influences per vertex, skinned groups are split into pieces under the bone
// limit (see GeometryBonePaletteSplit), raw morph deltas become at most four delta slots;
// then the raw elements are removed. Reads the four "geom" properties at every build.
class cProcessDeformationsBuilder final : public cGeometryBuilder {
public:
    static constexpr uint32_t kCLSID = 0x5ce7e026;
    static constexpr uint32_t kOwnIID = 0x7ce7e022;
    static constexpr char kClassName[] = "cProcessDeformationsBuilder";
    static constexpr uint32_t kVersion = 1;

    cProcessDeformationsBuilder() = default;
    static cIKRUnknown* Create();

    // Its own id answers the builder interface; the rest goes to the base.
    bool QueryInterface(uint32_t iid, void** out) override;

    void BuildGeometry(cIGeometryDataContainer* container) override;
    const char* GetName() override { return "ProcessDeformationsBuilder"; }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override { return WriteHeaders(serializer); }

private:
    ~cProcessDeformationsBuilder() override = default;

    void SplitSkinnedGroups(cIGeometryDataContainer* container, const sDeformationSettings& settings);

    // What the last build's influence step made of each list.
    std::vector<sSkinnedList> mSkinnedLists;
};
