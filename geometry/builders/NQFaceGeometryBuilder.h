/*
 * Declares a builder that acts as a store: callers reach it through its own interface to set and
 * read values, while its build step does nothing. Reference counting and the remaining builder
 * behaviour come from the geometry builder base. The data lives in plain members and a fixed array
 * of records.
 */
#pragma once
#include "geometry/builders/GeometryBuilder.h"
#include "geometry/builders/INQFaceGeometryBuilder.h"

#include <array>
#include <cstdint>

// Holds the settings of a face mesh: three small settings, two values and twelve region
// records of vertex lists. It stands in a builder chain like any builder but changes no
// container, and its block in a record is empty.
class cNQFaceGeometryBuilder final : public cGeometryBuilder, public cINQFaceGeometryBuilder {
public:
    static constexpr uint32_t kCLSID = kNQFaceGeometryBuilderCLSID;
    static constexpr char kClassName[] = "cNQFaceGeometryBuilder";
    static constexpr uint32_t kVersion = 2;

    cNQFaceGeometryBuilder();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Both counting methods forward to the same base, so references taken through either interface
    // share one count.
    uint32_t AddRef() override { return cGeometryBuilder::AddRef(); }
    uint32_t Release() override { return cGeometryBuilder::Release(); }

    // Side comes before region here, and both are plain integers, so swapped arguments still
    // compile.
    void SetRegionLists(const tNQFaceRegionLists& lists, uint32_t side, uint32_t region) override;
    const tNQFaceRegionLists* GetRegionLists(uint32_t side, uint32_t region) override;
    // The two values are kept as given, without the limits that the settings have.
    void SetValueA(uint32_t value) override { mValueA = value; }
    void SetValueB(uint32_t value) override { mValueB = value; }
    uint8_t SetSettingA(uint8_t value) override;
    uint8_t SetSettingB(uint8_t value) override;
    uint8_t SetSettingC(uint8_t value) override;
    uint8_t GetSettingA() override { return mSettingA; }
    uint8_t GetSettingB() override { return mSettingB; }
    uint8_t GetSettingC() override { return mSettingC; }
    uint32_t GetValueA() override { return mValueA; }

    void BuildGeometry(cIGeometryDataContainer*) override {}
    const char* GetName() override { return "FaceGeometryBuilder"; }
    const char* GetNameSuffix() { return "_fcbd"; }
    const char* GetTypeCode() { return "5fc"; }

    // Read consumes nothing because Write emits nothing; the two must change together or later
    // data in the record would be misread.
    bool Read(cIKRPersistInputSerializer*) override { return true; }
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer*) override { return true; }

private:
    // Being private, it rules out stack objects and outside deletes.
    ~cNQFaceGeometryBuilder() override = default;

    // The constructor sets region and side once as the search key; afterwards only the lists
    // change.
    struct sRegionRecord {
        uint32_t region = 0;
        uint32_t side = 0;
        tNQFaceRegionLists lists;
    };
    static constexpr uint32_t kRecordCount = kRegionCount * kSideCount;

    // Starts at 1, the lowest value its setter accepts.
    uint8_t mSettingA = 1;
    uint8_t mSettingB = 0;
    uint8_t mSettingC = 0;
    uint32_t mValueA = 0;
    uint32_t mValueB = 0;
    std::array<sRegionRecord, kRecordCount> mRecords;
};
