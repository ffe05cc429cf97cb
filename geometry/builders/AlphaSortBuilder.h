#pragma once
#include "geometry/builders/GeometryBuilder.h"
#include "geometry/builders/GroupNameLess.h"
#include "geometry/builders/IAlphaSortBuilder.h"

#include <cstdint>
#include <map>
#include <string>

// Orders the triangles of named triangle-list groups so that a triangle lying in front of
// another comes after it, the same order from every view, and stores the entry's flags
// value in each such group (the display list orders blended parts by it).
class cAlphaSortBuilder final : public cGeometryBuilder, public cIAlphaSortBuilder {
public:
    static constexpr uint32_t kCLSID = kAlphaSortBuilderCLSID;
    static constexpr char kClassName[] = "cAlphaSortBuilder";
    static constexpr uint32_t kVersion = 1;
    // Ordering compares every pair of a group's triangles: a larger group keeps its order.
    static constexpr uint32_t kMaxTriangles = 8192;

    using tSortTable = std::map<std::string, int32_t, sGroupNameLess>;

    cAlphaSortBuilder() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cGeometryBuilder::AddRef(); }
    uint32_t Release() override { return cGeometryBuilder::Release(); }

    void SetGroupFlags(const char* groupName, int32_t flags) override { mTable[groupName ? groupName : ""] = flags; }
    const tSortTable& GetTable() const { return mTable; }

    void BuildGeometry(cIGeometryDataContainer* container) override;
    const char* GetName() override { return "AlphaSortBuilder"; }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

private:
    ~cAlphaSortBuilder() override = default;

    tSortTable mTable;
};
