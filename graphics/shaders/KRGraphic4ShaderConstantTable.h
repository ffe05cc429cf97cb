#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nKRGraphic4 {

// Sampler registers one sampler record holds at most.
inline constexpr uint32_t kMaxSamplerRegisters = 16;

struct sShaderConstant {
    const char* name = nullptr;  // owned by the table
    int32_t registerSet = 0;     // 0 bool, 1 integer, 2 float
    int32_t registerIndex = 0;
    int32_t registerCount = 0;
    int32_t type = 0;  // 0 void, 1 bool, 2 integer, 3 float
    int32_t kind = 0;  // 0 scalar, 1 vector, 2 matrix, 3 structure
    int32_t vectorColumns = 0;
    int32_t matrixRows = 0;
    int32_t matrixColumns = 0;
    int32_t structMembers = 0;
    int32_t elements = 0;
};

struct sShaderSampler {
    const char* name = nullptr;  // owned by the table
    int32_t count = 0;
    const int32_t* registers = nullptr;  // count used; owned by the table
};

// A program's uniform constants and samplers by name, read once from its tokens.
class cIShaderConstantTable : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2c38f4b6;

    virtual uint32_t GetConstantCount() = 0;
    // A miss gives a record whose name is null.
    virtual void FindConstant(sShaderConstant* out, const char* name) = 0;
    // An index at or beyond the count gives the miss record.
    virtual void GetConstant(sShaderConstant* out, uint32_t index) = 0;
    virtual uint32_t GetSamplerCount() = 0;
    virtual void FindSampler(sShaderSampler* out, const char* name) = 0;
    virtual void GetSampler(sShaderSampler* out, uint32_t index) = 0;

protected:
    ~cIShaderConstantTable() override = default;
};

class cShaderConstantTable final : public cKRUnknownOf<cIShaderConstantTable> {
public:
    // The table of the tokens, with one reference; a malformed table throws
    // nBQGraphic4::cD3DException.
    static cShaderConstantTable* Create(const uint32_t* tokens, size_t count);

    bool QueryInterface(uint32_t iid, void** out) override;

    uint32_t GetConstantCount() override { return static_cast<uint32_t>(mConstants.size()); }
    void FindConstant(sShaderConstant* out, const char* name) override;
    void GetConstant(sShaderConstant* out, uint32_t index) override;
    uint32_t GetSamplerCount() override { return static_cast<uint32_t>(mSamplers.size()); }
    void FindSampler(sShaderSampler* out, const char* name) override;
    void GetSampler(sShaderSampler* out, uint32_t index) override;

private:
    struct sConstantEntry {
        std::string name;
        sShaderConstant record;
    };
    struct sSamplerEntry {
        std::string name;
        int32_t count = 0;
        std::array<int32_t, kMaxSamplerRegisters> registers{};
    };

    cShaderConstantTable() = default;
    ~cShaderConstantTable() override = default;

    std::vector<sConstantEntry> mConstants;  // sorted by name, byte order
    std::vector<sSamplerEntry> mSamplers;
};

}  // namespace nKRGraphic4
