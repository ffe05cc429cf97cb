#pragma once
#include "geometry/builders/GeometryBuilder.h"

#include <cstdint>

// The compactor's own interface.
class cICompactorBuilder : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1cdda073;

    // Whether the vertices a group used (from its smallest index up to, not including, its
    // largest) are numbered afresh for the next group of the same list.
    virtual void SetSeparateGroupVertices(bool separate) = 0;
};

// Keeps of every element list only the vertices its groups use, numbered in the order the
// groups first use them: rewrites the lists' class index arrays and vertex counts and the
// groups' vertex indices. Per-vertex (class kind 3) values follow their vertices into the
// new order. Indices past a list's vertices are skipped.
class cCompactorBuilder final : public cGeometryBuilder, public cICompactorBuilder {
public:
    static constexpr uint32_t kCLSID = 0xdcdda078;
    static constexpr char kClassName[] = "cCompactorBuilder";
    static constexpr uint32_t kVersion = 1;

    cCompactorBuilder() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cGeometryBuilder::AddRef(); }
    uint32_t Release() override { return cGeometryBuilder::Release(); }

    void SetSeparateGroupVertices(bool separate) override { mSeparateGroupVertices = separate; }
    void BuildGeometry(cIGeometryDataContainer* container) override;
    const char* GetName() override { return "CompactorBuilder"; }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override { return WriteHeaders(serializer); }

private:
    ~cCompactorBuilder() override = default;

    bool mSeparateGroupVertices = true;
};
